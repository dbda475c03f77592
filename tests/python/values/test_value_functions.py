"""The module's create_* and convert_* value functions."""

import numpy as np
import pytest

import _velmoracpp as vm

# Conversions that wait for the numpy, nested-sequence and table paths of the conversion layer.


def test_create_vector_of_nulls(engine):
    nulls = vm.create_vector(vm.INT, 3, 0, None)
    assert type(nulls) is vm.Vector and nulls.type == vm.INT
    assert nulls.to_list() == [None, None, None]


@pytest.mark.parametrize(
    ("type_", "fill", "expected"),
    [
        pytest.param(vm.INT, 7, [7, 7, 7], id="int"),
        pytest.param("DOUBLE", 2, [2.0, 2.0, 2.0], id="type-name-converts-fill"),
        pytest.param(vm.STRING, "x", ["x", "x", "x"], id="string"),
    ],
)
def test_create_vector_filled(engine, type_, fill, expected):
    filled = vm.create_vector(type_, 3, 10, fill)
    assert filled.to_list() == expected
    assert vm.Session().call("hasNull", filled).to_python() is False


def test_create_vector_needs_a_type(engine):
    with pytest.raises(vm.DataError, match="^Vector creation requires a specific type.$"):
        vm.create_vector(None, 3, 3, None)


def test_create_vector_parameters_are_positional_and_typed(engine):
    with pytest.raises(TypeError):
        vm.create_vector(type=vm.INT, size=1, capacity=1, fill=None)
    with pytest.raises(TypeError):
        vm.create_vector(vm.INT, 1.5, 1, None)


@pytest.mark.parametrize(
    ("size", "capacity", "fill", "expected"),
    [
        pytest.param(3, 3, 7, [7, 7, 7], id="filled"),
        pytest.param(0, 5, 1, [], id="empty"),
        pytest.param(-2, 5, 1, [], id="negative-size-appends-nothing"),
    ],
)
def test_create_any_vector(engine, size, capacity, fill, expected):
    values = vm.create_any_vector(size, capacity, fill)
    assert type(values) is vm.AnyVector
    assert [item.to_python() for item in values.to_list()] == expected


def test_create_any_vector_without_fill_keeps_the_engine_elements(engine):
    values = vm.create_any_vector(2, 2, None)
    assert len(values) == 2
    assert all(isinstance(item, vm.Void) for item in values.to_list())


def test_create_matrix(engine):
    grid = vm.create_matrix(vm.DOUBLE, 2, 3, 0, 1.5)
    assert type(grid) is vm.Matrix
    assert grid.to_list() == [[1.5, 1.5]] * 3
    empty = vm.create_matrix(vm.INT, 2, 2, 0, None)
    assert empty.to_list() == [[None, None], [None, None]]
    with pytest.raises(vm.DataError, match="^Matrix creation requires a specific type.$"):
        vm.create_matrix(None, 1, 1, 0, None)


def test_create_set_and_dictionaries(engine):
    empty_set = vm.create_set(vm.INT, 4)
    assert type(empty_set) is vm.Set and len(empty_set) == 0 and empty_set.type == vm.INT
    mapping = vm.create_dictionary(vm.STRING, vm.INT, True)
    assert len(mapping) == 0
    assert repr(mapping).endswith("key_type=STRING, val_type=INT)")
    with pytest.raises(vm.DataError, match="^Cannot create a Dictionary with keys or values of unknown type.$"):
        vm.create_dictionary(None, vm.INT, True)
    paired = vm.create_dictionary_with_key_and_val(["a", "b"], [1, 2], vm.STRING, vm.INT, True)
    assert paired.to_dict() == {"a": 1, "b": 2}


def test_create_pair(engine):
    pair = vm.create_pair(vm.Int(1), vm.Int(2))
    assert type(pair) is vm.Pair and pair.to_list() == [1, 2]
    with pytest.raises(TypeError):
        vm.create_pair(1, 2)


def test_create_array_vector(engine):
    rows = vm.create_array_vector([2, 3], [1, 2, 3], vm.INT)
    assert type(rows) is vm.ArrayVector
    assert str(rows.type) == "INT[]"
    assert rows.to_list() == [[1, 2], [3]]


def test_create_array_vector_ignores_the_type_of_a_value_object(engine):
    values = vm.Vector.from_list([1, 2, 3])
    rows = vm.create_array_vector(vm.Vector.from_list([1, 3]), values, "no such type")
    assert str(rows.type) == "LONG[]"


@pytest.mark.parametrize(
    ("data", "type_", "cls", "type_name"),
    [
        pytest.param(5, "SHORT", vm.Short, "SHORT", id="int-to-short"),
        pytest.param(None, vm.INT, vm.Int, "INT", id="none-is-typed-null"),
        pytest.param(1.5, None, vm.Double, "DOUBLE", id="inferred"),
        pytest.param(vm.Int(3), vm.LONG, vm.Long, "LONG", id="value-object-cast"),
    ],
)
def test_convert_scalar(engine, data, type_, cls, type_name):
    value = vm.convert_scalar(data, type=type_)
    assert type(value) is cls and str(value.type) == type_name


@pytest.mark.parametrize(
    ("data", "option", "type_", "cls"),
    [
        pytest.param([1, 2], 0, vm.INT, vm.Vector, id="vector"),
        pytest.param([1, "a"], 0, vm.ANY, vm.AnyVector, id="any-type-forces-any-vector"),
        pytest.param((1, "a"), 1, None, vm.AnyVector, id="any-kind"),
        pytest.param([[1, 2], [3]], 2, vm.INT, vm.ArrayVector, id="array-vector"),
    ],
)
def test_convert_vector(engine, data, option, type_, cls):
    assert type(vm.convert_vector(data, option, type=type_)) is cls


def test_convert_vector_refuses_two_dimensions(engine):
    with pytest.raises(vm.DataError, match="^Cannot create a Vector from numpy.ndarray with dimension greater than 1.$"):
        vm.convert_vector(np.array([[1, 2], [3, 4]]), 0)


@pytest.mark.parametrize(
    ("data", "type_", "message"),
    [
        pytest.param(set(), None, "^Set keyType can't be ANY.$", id="empty-without-type"),
        pytest.param({1}, vm.ANY, "^Set keyType can't be ANY.$", id="any"),
        pytest.param([1, 2], vm.INT, "^only support create Set from set.$", id="list"),
        pytest.param(frozenset({1}), vm.INT, "^only support create Set from set.$", id="frozenset"),
    ],
)
def test_convert_set_refusals(engine, data, type_, message):
    with pytest.raises(vm.DataError, match=message):
        vm.convert_set(data, type_)


def test_convert_set_and_dictionary(engine):
    assert vm.convert_set({1, 2}, vm.INT).to_set() == {1, 2}
    assert vm.convert_set(set(), vm.INT).to_set() == set()
    mapping = vm.convert_dictionary({"a": 1}, None, vm.DOUBLE, False)
    assert mapping.to_dict() == {"a": 1.0}


def test_convert_matrix_of_a_one_dimensional_array_is_one_column(engine):
    grid = vm.convert_matrix(np.array([1, 2, 3]), None)
    assert type(grid) is vm.Matrix and grid.to_list() == [[1, 2, 3]]


def test_convert_matrix_casts_to_the_hint(engine):
    grid = vm.convert_matrix(np.array([[1, 2], [3, 4]]), vm.DOUBLE)
    assert grid.type == vm.DOUBLE


def test_create_table(engine):
    rows = vm.create_table({"a": vm.INT, "b": vm.STRING}, 2, 2)
    assert list(rows.types) == ["a", "b"]
    assert rows.a.to_list() == [None, None]


def test_convert_table(engine):
    rows = vm.convert_table({"a": [1, 2]}, {"a": vm.INT})
    assert rows.a.to_list() == [1, 2]
