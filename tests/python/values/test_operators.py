"""Operators of the value classes: forward and reflected forms, operand order, the two failure modes."""

import operator

import pytest

import _velmoracpp as vm


def plain(value):
    """The Python form of a result, for comparing with expectations."""
    if isinstance(value, vm.Scalar):
        return value.to_python()
    if isinstance(value, vm.Matrix):
        return value.to_list()
    if isinstance(value, vm.Vector):
        return value.to_list()
    return value


# (expression, expected Python form, expected engine type name)
VECTOR_CASES = [
    pytest.param(lambda v: v + 1, [2, 3, 4], "LONG", id="add"),
    pytest.param(lambda v: 1 + v, [2, 3, 4], "LONG", id="radd"),
    pytest.param(lambda v: v - 1, [0, 1, 2], "LONG", id="sub"),
    pytest.param(lambda v: 10 - v, [9, 8, 7], "LONG", id="rsub-keeps-order"),
    pytest.param(lambda v: v * v, [1, 4, 9], "INT", id="mul-vectors"),
    pytest.param(lambda v: 2 * v, [2, 4, 6], "LONG", id="rmul"),
    pytest.param(lambda v: v / 2, [0.5, 1.0, 1.5], "DOUBLE", id="truediv-is-ratio"),
    pytest.param(lambda v: 6 / v, [6.0, 3.0, 2.0], "DOUBLE", id="rtruediv"),
    pytest.param(lambda v: v // 2, [0, 1, 1], "LONG", id="floordiv-is-divide"),
    pytest.param(lambda v: 7 // v, [7, 3, 2], "LONG", id="rfloordiv"),
    pytest.param(lambda v: v % 2, [1, 0, 1], "LONG", id="mod"),
    pytest.param(lambda v: 7 % v, [0, 1, 1], "LONG", id="rmod"),
    pytest.param(lambda v: v ** 2, [1.0, 4.0, 9.0], "DOUBLE", id="pow"),
    pytest.param(lambda v: 2 ** v, [2.0, 4.0, 8.0], "DOUBLE", id="rpow"),
    pytest.param(lambda v: -v, [-1, -2, -3], "INT", id="neg"),
    pytest.param(lambda v: abs(-v), [1, 2, 3], "INT", id="abs"),
    pytest.param(lambda v: v < 2, [True, False, False], "BOOL", id="lt"),
    pytest.param(lambda v: v <= 2, [True, True, False], "BOOL", id="le"),
    pytest.param(lambda v: v == 2, [False, True, False], "BOOL", id="eq"),
    pytest.param(lambda v: v != 2, [True, False, True], "BOOL", id="ne"),
    pytest.param(lambda v: v > 2, [False, False, True], "BOOL", id="gt"),
    pytest.param(lambda v: 2 >= v, [True, True, False], "BOOL", id="reflected-comparison"),
    pytest.param(lambda v: v & 1, [1, 0, 1], "LONG", id="and"),
    pytest.param(lambda v: 1 & v, [1, 0, 1], "LONG", id="rand"),
    pytest.param(lambda v: v | 4, [5, 6, 7], "LONG", id="or"),
    pytest.param(lambda v: 6 | v, [7, 6, 7], "LONG", id="ror"),
    pytest.param(lambda v: v ^ 3, [2, 1, 0], "LONG", id="xor"),
    pytest.param(lambda v: 3 ^ v, [2, 1, 0], "LONG", id="rxor"),
    pytest.param(lambda v: v + vm.Int(1), [2, 3, 4], "INT", id="value-object-operand"),
    pytest.param(lambda v: v + [10, 20, 30], [11, 22, 33], None, id="list-operand"),
]


@pytest.mark.parametrize(("expression", "expected", "type_name"), VECTOR_CASES)
def test_vector_operators(run, expression, expected, type_name):
    result = expression(run("1 2 3"))
    assert plain(result) == expected
    if type_name is not None:
        assert str(result.type) == type_name


@pytest.mark.parametrize(
    ("expression", "expected"),
    [
        pytest.param(lambda: 10 - vm.Int(3), 7, id="rsub-scalar"),
        pytest.param(lambda: vm.Int(7) // 2, 3, id="floordiv"),
        pytest.param(lambda: vm.Int(-7) // 2, -4, id="floordiv-floors"),
        pytest.param(lambda: vm.Int(7) / 2, 3.5, id="truediv"),
        pytest.param(lambda: vm.Int(1) / 0, None, id="division-by-zero-is-null"),
        pytest.param(lambda: vm.Int.NULL_VALUE + 1, None, id="null-propagates"),
        pytest.param(lambda: vm.Bool(True) & False, False, id="bool-and"),
        pytest.param(lambda: vm.String("ab") + "cd", "abcd", id="string-concat"),
        pytest.param(lambda: vm.Double(1.5) * vm.Int(2), 3.0, id="promotion"),
    ],
)
def test_scalar_operators(engine, expression, expected):
    assert plain(expression()) == expected


def test_matrix_and_table_operands(matrix, table, run):
    assert plain(matrix + 1) == [[2, 3, 4], [5, 6, 7]]
    assert isinstance(matrix * matrix, vm.Matrix)
    shifted = run("table(1 2 as a, 3.5 4.5 as b)") + 1
    assert isinstance(shifted, vm.Table)
    assert shifted["b"].to_list() == [4.5, 5.5]
    assert (table.id * 2).to_list() == [2, 4, 6]


@pytest.mark.parametrize(
    ("expression", "message"),
    [
        pytest.param(lambda: vm.String("abc") - 1, "sub", id="sub"),
        pytest.param(lambda: 1 - vm.String("abc"), "sub", id="rsub"),
        pytest.param(lambda: vm.String("abc") & 1, "bitAnd", id="and"),
        pytest.param(lambda: -vm.String("abc"), "neg", id="neg"),
        pytest.param(lambda: abs(vm.String("abc")), "abs", id="abs"),
        pytest.param(lambda: vm.Date(1) * 2, "multiply", id="temporal-times-number"),
    ],
)
def test_incompatible_types_raise_not_implemented_error(engine, expression, message):
    # NotImplementedError, not TypeError: Python does not try the reflected method.
    with pytest.raises(NotImplementedError, match=message):
        expression()


def test_unconvertible_operand_gives_not_implemented(ints):
    assert ints.__add__(object()) is NotImplemented
    assert ints.__rsub__(object()) is NotImplemented
    with pytest.raises(TypeError):
        ints + object()
    # __eq__ answers NotImplemented, so Python falls back to identity.
    assert (ints == object()) is False
    assert (ints != object()) is True


def test_the_other_operand_may_answer_for_an_unconvertible_one(ints):
    class Other:
        def __radd__(self, other):
            return "other answered"

    assert ints + Other() == "other answered"


def test_comparison_results_are_engine_values(ints):
    result = ints == ints
    assert isinstance(result, vm.Vector)
    with pytest.raises(vm.NotSupportedError, match="ambigous"):
        bool(result)
    assert bool(vm.Int(1) == 1) is True


@pytest.mark.parametrize(
    "op",
    [operator.add, operator.sub, operator.lt, operator.eq, operator.and_],
    ids=lambda f: f.__name__,
)
def test_operators_on_an_empty_object_raise_the_value_check(op):
    with pytest.raises(vm.InterfaceError, match="^Invalid Reference of Object.$"):
        op(vm.Vector(), 1)


def test_unary_operators_on_an_empty_object_raise_the_value_check():
    with pytest.raises(vm.InterfaceError):
        -vm.Vector()
