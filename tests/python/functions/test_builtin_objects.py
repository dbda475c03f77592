"""The built-in function objects: module attributes, binding at vl_init, unbinding at vl_uninit."""

import inspect
import re

import pytest

import _velmoracpp as vm

from .conftest import BUILTIN_NAMES

INVALID = "Invalid Reference of Object."


def attribute(name):
    return "_" + name.replace("!", "_")


def test_published_names_are_the_attributes(engine):
    assert len(BUILTIN_NAMES) == 947
    expected = {attribute(name) for name in BUILTIN_NAMES}
    assert len(expected) == 947
    assert all(isinstance(getattr(vm, a), vm.FunctionDef) for a in expected)
    # No other "_" + name attribute stands for a function the engine knows.
    others = {a for a in vars(vm) if re.fullmatch(r"_[A-Za-z0-9]+_?", a)} - expected
    assert [a for a in others if vm.get_function_info(a[1:].rstrip("_")) is not None] == []


@pytest.mark.parametrize(
    ("attr", "engine_name"),
    [
        pytest.param("_append_", "append!", id="bang-only"),
        pytest.param("_nullFill", "nullFill", id="plain-twin"),
        pytest.param("_nullFill_", "nullFill!", id="bang-twin"),
    ],
)
def test_bang_names_map_to_trailing_underscore(engine, attr, engine_name):
    assert str(getattr(vm, attr)) == engine_name


def test_lifecycle_in_a_fresh_process(run_python):
    # Before vl_init the objects exist but hold nothing; vl_init binds the same objects.
    out = run_python(
        f"""
        f = vm._abs
        print(vm.check_builtin_function(f), vm.check_builtin_function(vm._acf), int(f.type) == 20)
        for attempt in (lambda: str(f), lambda: f(-1), lambda: vm.create_partial(f, 1),
                        lambda: vm.check_aggregate_function(f)):
            try:
                attempt()
            except vm.InterfaceError as e:
                assert str(e) == {INVALID!r}, e
            else:
                raise AssertionError("no error")
        vm.vl_uninit()  # without a start: nothing changes
        print(vm.check_builtin_function(f))
        vm.vl_init([])
        print(f is vm._abs, vm.check_builtin_function(f), vm.check_builtin_function(vm._acf))
        print(str(f), repr(f), f(-7).to_python())
        """
    )
    assert out == ["False False True", "False", "True True True", "abs FunctionDef(abs) 7"]


def test_exit_with_the_engine_running_and_signatures_held(run_python):
    # Nothing is released after the interpreter has gone, and exit stays clean.
    out = run_python(
        """
        import inspect
        vm.vl_init([])
        P = inspect.Parameter
        vm._abs.set_meta(inspect.Signature([P("x", P.POSITIONAL_OR_KEYWORD)]), {"value": "x"})
        print(vm._abs(value=-4).to_python())
        """
    )
    assert out == ["4"]


def test_every_object_is_marked_builtin(engine):
    assert all(vm.check_builtin_function(getattr(vm, attribute(n))) for n in BUILTIN_NAMES)


@pytest.mark.parametrize(
    ("func", "args", "expected"),
    [
        pytest.param(vm._abs, (-3,), 3, id="scalar"),
        pytest.param(vm._add, (1, 2), 3, id="two-arguments"),
        pytest.param(vm._sum, ([1, 2, 3],), 6, id="vector-aggregate"),
        pytest.param(vm._round, (3.14159,), 3.0, id="optional-omitted"),
        pytest.param(vm._round, (3.14159, 2), 3.14, id="optional-given"),
        pytest.param(vm._round, (3.14159, vm.Void.DFLT_VALUE), 3.0, id="optional-default-marker"),
        pytest.param(vm._substr, ("engine", 2), "gine", id="string-omitted"),
        pytest.param(vm._substr, ("engine", 2, 2), "gi", id="string-given"),
    ],
)
def test_calling_implemented_builtins(engine, func, args, expected):
    assert func(*args).to_python() == expected


def test_keywords_without_signature_are_ignored(engine):
    assert vm._round(3.14159, digits=2).to_python() == 3.0


def test_keywords_bind_through_a_signature(engine):
    # A fresh function object over the engine's round, so the shared built-in stays as it is.
    rnd = vm._global_exec("round")
    assert isinstance(rnd, vm.FunctionDef) and not vm.check_builtin_function(rnd)
    P = inspect.Parameter
    sig = inspect.Signature(
        [P("x", P.POSITIONAL_OR_KEYWORD), P("digits", P.POSITIONAL_OR_KEYWORD, default=vm.Void.DFLT_VALUE)]
    )
    rnd.set_meta(sig, {"ndigits": "digits"})
    assert rnd(x=3.14159, digits=2).to_python() == 3.14
    assert rnd(3.14159, ndigits=1).to_python() == 3.1
    assert rnd(digits=2, x=2.71828).to_python() == 2.72
    assert rnd(x=3.14159).to_python() == 3.0
    with pytest.raises(TypeError):
        rnd(3.1, nosuch=1)


def test_unimplemented_builtin_names_itself(engine):
    with pytest.raises(vm.NotSupportedError, match=r"\bacf\b.*not implemented"):
        vm._acf([1.0, 2.0], 1)
    with pytest.raises(vm.InterfaceError, match=re.escape(INVALID)):
        str(vm._acf)


def test_engine_errors_reach_python(engine):
    with pytest.raises(RuntimeError, match="abs"):
        vm._abs(1, 2, 3)


def test_second_init_rebinds_without_freeing(restart_engine):
    before = vm._abs
    vm.vl_init([])
    assert before is vm._abs
    assert vm._abs(-2).to_python() == 2


def bound_names():
    bound = set()
    for name in BUILTIN_NAMES:
        try:
            str(getattr(vm, attribute(name)))
        except vm.InterfaceError:
            continue
        bound.add(name)
    return bound


def test_stop_start_cycle_keeps_everything_callable(restart_engine):
    before = bound_names()
    assert {"abs", "sum", "each", "append!"} <= before
    rnd = vm._round
    P = inspect.Parameter
    rnd.set_meta(inspect.Signature([P("x", P.POSITIONAL_OR_KEYWORD)]), {"v": "x"})
    vm.vl_uninit()
    # The engine is gone: the objects keep their mark but no longer hold a definition.
    assert vm.check_builtin_function(rnd)
    assert bound_names() == set()
    with pytest.raises(vm.InterfaceError, match=re.escape(INVALID)):
        rnd(1.5)
    vm.vl_init([])
    assert bound_names() == before
    # The signature set before the stop is gone: keywords are ignored again.
    assert rnd(2.71828, digits=1).to_python() == 3.0
    assert vm._sum([1, 2]).to_python() == 3
