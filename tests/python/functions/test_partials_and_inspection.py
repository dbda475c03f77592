"""Partial application (create_partial) and the function inspection functions."""

import inspect

import pytest

import _velmoracpp as vm


def py(value):
    return value.to_python()


def digits(a, b, c):
    return a * 100 + b * 10 + c


@pytest.mark.parametrize(
    ("args", "kwargs", "open_params", "call", "expected"),
    [
        pytest.param((1,), {"c": 3}, ["b"], (2,), 123, id="placeholder-between"),
        pytest.param((1,), {}, ["b", "c"], (2, 3), 123, id="trailing-dropped"),
        pytest.param((), {"b": 2}, ["a", "c"], (1, 3), 123, id="keyword-in-the-middle"),
        pytest.param((1, 2, 3, 4), {}, [], (), 123, id="extra-positionals-ignored"),
        pytest.param((1,), {"nosuch": 5}, ["b", "c"], (2, 3), 123, id="unknown-keyword-ignored"),
    ],
)
def test_partial_application(engine, args, kwargs, open_params, call, expected):
    p = vm.create_partial(vm.FunctionDef(digits), *args, **kwargs)
    assert list(inspect.signature(p).parameters) == open_params
    assert not vm.check_builtin_function(p)
    assert py(p(*call)) == expected


def test_partial_keywords_are_renamed_by_the_source_map(engine):
    f = vm.FunctionDef(digits)
    f.set_meta(inspect.signature(digits), {"last": "c"})
    p = vm.create_partial(f, 1, last=3)
    assert list(inspect.signature(p).parameters) == ["b"]
    assert py(p(5)) == 153


def test_partial_of_engine_function_keeps_engine_defaults(engine):
    f = vm.FunctionDef("def (a, b, c = 7) { return a * 100 + b * 10 + c }")
    p = vm.create_partial(f, 1)
    assert py(p(2)) == 127
    assert py(p(2, 3)) == 123
    assert py(vm.create_partial(f, 1, c=5)(2)) == 125


@pytest.mark.parametrize(
    ("func", "args", "kwargs", "message"),
    [
        pytest.param(lambda a, *, k: a, (1,), {"k": 2}, "^unsupport keyword_only param.$", id="keyword-only"),
        pytest.param(lambda a, **kw: a, (1,), {}, r"^unsupport create PartialFunctionDef with \*\*kwargs.$",
                     id="var-keyword"),
    ],
)
def test_partial_refusals(engine, func, args, kwargs, message):
    with pytest.raises(vm.NotSupportedError, match=message):
        vm.create_partial(vm.FunctionDef(func), *args, **kwargs)


def test_partial_without_signature_fails_on_it(engine):
    with pytest.raises(AttributeError, match="parameters"):
        vm.create_partial(vm._add, 1)


@pytest.mark.parametrize(
    ("func", "arg_nums", "expected"),
    [
        pytest.param("_sum", -1, True, id="aggregate"),
        pytest.param("_sum", 3, True, id="aggregate-any-count"),
        pytest.param("_abs", -1, False, id="scalar"),
        pytest.param("_abs", 1, False, id="scalar-with-count"),
        pytest.param("_msum", -1, False, id="window"),
    ],
)
def test_check_aggregate_function(engine, func, arg_nums, expected):
    assert vm.check_aggregate_function(getattr(vm, func), arg_nums) is expected


@pytest.mark.parametrize(
    ("call", "message"),
    [
        pytest.param(lambda: vm.check_aggregate_function(5), "^Except FunctionDef.$", id="aggregate"),
        pytest.param(lambda: vm.check_builtin_function("abs"), "^Except FunctionDef.$", id="builtin"),
        pytest.param(lambda: vm.check_is_nothing(5), "^Except Constant.$", id="nothing"),
    ],
)
def test_inspection_argument_errors(engine, call, message):
    with pytest.raises(vm.ProgrammingError, match=message):
        call()


def test_check_builtin_function_marks(engine):
    assert vm.check_builtin_function(vm._abs)
    assert not vm.check_builtin_function(vm.FunctionDef(lambda: 1))
    assert not vm.check_builtin_function(vm.FunctionDef("def () { 1 }"))
    assert not vm.check_builtin_function(vm._global_exec("abs"))


def test_check_is_nothing(engine):
    assert vm.check_is_nothing(vm.Void.VOID_VALUE) is True
    assert vm.check_is_nothing(vm.Void.DFLT_VALUE) is False
    assert vm.check_is_nothing(vm._abs(-1)) is False


@pytest.mark.parametrize(
    ("name", "expected"),
    [
        pytest.param("sum", {"is_agg": True, "is_seq": False, "min_param": 1, "max_param": 1, "agg_count": 0},
                     id="aggregate"),
        pytest.param("msum", {"is_agg": False, "is_seq": True, "min_param": 2, "max_param": 3, "agg_count": 0},
                     id="window"),
        pytest.param("each", {"is_agg": False, "is_seq": False, "min_param": 2, "max_param": -1, "agg_count": 0},
                     id="variadic"),
        pytest.param("noSuchFunction", None, id="unknown"),
    ],
)
def test_get_function_info(engine, name, expected):
    info = vm.get_function_info(name)
    assert info == expected
    if info is not None:
        assert list(info) == ["is_agg", "is_seq", "min_param", "max_param", "agg_count"]


def test_get_function_info_ignores_callers_functions(engine):
    session = vm.Session()
    session.exec("def mine(x) { return x }")
    assert session.exec("mine(3)").to_python() == 3
    assert vm.get_function_info("mine") is None


def test_inspection_before_start(run_python):
    out = run_python(
        """
        try:
            vm.get_function_info("sum")
        except vm.InterfaceError as e:
            print(e)
        print(vm.check_builtin_function(vm._sum))
        """
    )
    assert out == ["Please initialize Kelvadb runtime first", "False"]
