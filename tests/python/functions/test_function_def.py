"""FunctionDef objects: construction, argument binding, text forms, methods and meta code."""

import gc
import inspect
import re

import pytest

import _velmoracpp as vm

DFLT = vm.Void.DFLT_VALUE


def py(value):
    return value.to_python()


def test_python_callable_with_default(engine):
    f = vm.FunctionDef(lambda x, y=2: x + y)
    assert py(f(1)) == 3
    assert py(f(1, 5)) == 6
    assert py(f(y=10, x=1)) == 11
    assert list(inspect.signature(f).parameters) == ["x", "y"]
    assert str(f) == "<lambda>"
    assert not vm.check_builtin_function(f)
    assert not vm.check_aggregate_function(f)


def test_callable_name_and_aggregation(engine):
    f = vm.FunctionDef(lambda v: v, name="ident", aggregation=True)
    assert str(f) == "ident" and repr(f) == "FunctionDef(ident)"
    assert vm.check_aggregate_function(f)
    g = vm.FunctionDef(lambda v: v, "ident2", None)
    assert str(g) == "ident2" and not vm.check_aggregate_function(g)


def test_user_function_from_code(engine):
    f = vm.FunctionDef("def (a, b = 5) { return a * 10 + b }")
    assert py(f(1)) == 15
    assert py(f(1, 2)) == 12
    assert py(f(b=3, a=2)) == 23
    # The signature only marks that b has a default: the engine supplies it.
    a, b = inspect.signature(f).parameters.values()
    assert (a.name, a.kind, a.default) == ("a", inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.empty)
    assert (b.name, b.kind) == ("b", inspect.Parameter.POSITIONAL_OR_KEYWORD)
    assert isinstance(b.default, vm.Void) and b.default is not DFLT
    assert py(f(1, b.default)) == 15


def test_signature_of_python_callable_is_its_own(engine):
    def handler(x, *rest, scale=2, **options):
        return x * scale + len(rest)

    f = vm.FunctionDef(handler, "handler")
    assert inspect.signature(f) == inspect.signature(handler)
    assert py(f(3)) == 6
    assert py(f(3, 0, 0)) == 8


@pytest.mark.parametrize(
    ("code", "state"),
    [
        pytest.param("def (x) { return x }", None, id="state-none"),
        pytest.param("def (x) { return x }", True, id="state-true"),
        pytest.param("x -> x", False, id="lambda"),
    ],
)
def test_code_forms(engine, code, state):
    f = vm.FunctionDef(code, state=state)
    assert py(f(7)) == 7


def test_code_naming_a_builtin_leaves_it_unchanged(engine):
    f = vm.FunctionDef("msum", state=False)
    assert py(f([1, 2, 3], 2)[2]) == 5
    assert vm.get_function_info("msum")["is_seq"] is True


@pytest.mark.parametrize(
    ("args", "error", "match"),
    [
        pytest.param(("1 + 2",), vm.ProgrammingError, "^Invalid user defined function code.$", id="not-a-function"),
        pytest.param((5,), TypeError, "incompatible constructor arguments", id="neither-callable-nor-text"),
        pytest.param(("def (x { x }",), RuntimeError, "Syntax Error", id="syntax-error"),
    ],
)
def test_construction_errors(engine, args, error, match):
    with pytest.raises(error, match=match):
        vm.FunctionDef(*args)


@pytest.mark.parametrize(
    ("args", "kwargs", "expected"),
    [
        pytest.param((1,), {}, 111, id="trailing-omitted"),
        pytest.param((1, DFLT), {}, 111, id="trailing-marker-dropped"),
        pytest.param((), {"y": DFLT, "x": 1}, 111, id="keyword-marker"),
        pytest.param((1, DFLT, 5), {}, 16, id="marker-in-the-middle-means-default"),
        pytest.param((1, 2, 3), {}, 6, id="all-given"),
    ],
)
def test_default_markers(engine, args, kwargs, expected):
    f = vm.FunctionDef("def (x, y = 10, z = 100) { return x + y + z }")
    assert py(f(*args, **kwargs)) == expected


def test_missing_arguments_are_named_in_sorted_order(engine):
    f = vm.FunctionDef("def (b, a) { return a - b }")
    with pytest.raises(vm.ProgrammingError, match="missing 2 required positional arguments: a, b$"):
        f()
    with pytest.raises(vm.ProgrammingError, match="missing 1 required positional arguments: a$"):
        f(b=1)
    with pytest.raises(TypeError):
        f(1, 2, 3)


def test_set_meta(engine):
    f = vm.FunctionDef("def (left, right) { return left - right }")
    P = inspect.Parameter
    sig = inspect.Signature([P("a", P.POSITIONAL_OR_KEYWORD), P("b", P.POSITIONAL_OR_KEYWORD)])
    f.set_meta(sig, {"minuend": "a"})
    assert py(f(minuend=10, b=3)) == 7
    # None keeps the map; the signature is replaced.
    f.set_meta(inspect.Signature([P("a", P.POSITIONAL_OR_KEYWORD), P("c", P.POSITIONAL_OR_KEYWORD)]), None)
    assert py(f(minuend=10, c=4)) == 6
    # The new map and signature are stored before the signature is found wanting.
    with pytest.raises(AttributeError):
        f.set_meta(None, {})
    assert py(f(9, 4, minuend=1)) == 5
    with pytest.raises(RuntimeError, match="cast"):
        f.set_meta(sig, {"a": 1})


def test_text_forms_of_functions_the_engine_returns(engine):
    f = vm._global_exec("def (x) { return x + 1 }")
    assert isinstance(f, vm.FunctionDef) and not vm.check_builtin_function(f)
    assert str(f).startswith("def") and repr(f) == "FunctionDef(" + str(f) + ")"
    assert py(f(1)) == 2
    assert f.to_python() is f


class Num(int):
    plus = vm._add
    named = vm.FunctionDef(lambda self, other: self * 100 + other)


def test_function_as_method(engine):
    assert py(Num(5).plus(2)) == 7
    assert py(Num(5).named(3)) == 503
    # Through the class the instance is None, the engine's VOID.
    assert py(Num.plus(2)) is None


def test_bound_method_keeps_its_function_alive(engine):
    f = vm.FunctionDef(lambda a, b: a - b)
    holder = type("Holder", (int,), {"minus": f})
    method = holder(10).minus
    del f, holder
    gc.collect()
    assert py(method(4)) == 6


def test_call_under_meta_code_context_builds_an_expression(engine):
    depth = vm._context_stack_depth()
    vm._push_meta_code_context()
    try:
        expr = vm._mul(vm._add(1, 2), 3)
    finally:
        vm._pop_meta_code_context()
    assert vm._context_stack_depth() == depth
    # Nothing ran: the result is quoted code of the nested call (inner calls stay code, not
    # literals), and evaluating it gives the result.
    assert isinstance(expr, vm.MetaCode)
    assert re.fullmatch(r"< mul\(add\(1\w?, 2\w?\), 3\w?\) >", str(expr))
    assert py(expr.eval()) == 9
