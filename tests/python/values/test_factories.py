"""Static factories of the container classes: one accepted Python type each."""

import numpy as np
import pandas as pd
import pytest

import _velmoracpp as vm



class SetSubclass(set):
    pass


@pytest.mark.parametrize(
    ("make", "cls", "expected"),
    [
        pytest.param(lambda: vm.Vector.from_list([1, 2, 3]), vm.Vector, [1, 2, 3], id="list-inferred"),
        pytest.param(lambda: vm.Vector.from_tuple((1, 2), "INT"), vm.Vector, [1, 2], id="tuple-typed"),
        pytest.param(lambda: vm.Vector.from_numpy(np.array([1.5, 2.5])), vm.Vector, [1.5, 2.5], id="ndarray"),
        pytest.param(lambda: vm.AnyVector.from_tuple((1, "a")), vm.AnyVector, None, id="any-tuple"),
        pytest.param(lambda: vm.AnyVector.from_numpy(np.array([1, 2])), vm.AnyVector, None, id="any-ndarray"),
        pytest.param(lambda: vm.ArrayVector.from_list([[1, 2], [3]]), vm.ArrayVector, [[1, 2], [3]],
                     id="array-list"),
        pytest.param(lambda: vm.Set.from_set(SetSubclass({1})), vm.Set, None, id="set-subclass"),
        pytest.param(lambda: vm.Dictionary.from_dict({"a": 1}, val_type=vm.INT), vm.Dictionary, None, id="dict"),
        pytest.param(lambda: vm.Table.from_pandas(pd.DataFrame({"a": [1, 2]})), vm.Table, None,
                     id="dataframe"),
        pytest.param(lambda: vm.Matrix.from_numpy(np.array([[1, 2], [3, 4]])), vm.Matrix, None,
                     id="matrix"),
    ],
)
def test_factories(engine, make, cls, expected):
    value = make()
    assert type(value) is cls
    if expected is not None:
        assert value.to_list() == expected


def test_inferred_and_typed_vectors(engine):
    assert vm.Vector.from_list([1, 2, 3]).type == vm.LONG
    assert vm.Vector.from_tuple((1, 2), "INT").type == vm.INT
    assert vm.AnyVector.from_list([1, "a"]).type == vm.ANY


@pytest.mark.parametrize(
    ("make", "message"),
    [
        pytest.param(lambda: vm.Vector.from_list((1, 2)), "need convert from python list.", id="from-list"),
        pytest.param(lambda: vm.Vector.from_numpy([1], "no such type"), "need convert from numpy ndarray.",
                     id="data-tested-before-type"),
        pytest.param(lambda: vm.Vector.from_tuple([1]), "need convert from python tuple.", id="from-tuple"),
        pytest.param(lambda: vm.Vector.from_numpy([1]), "need convert from numpy ndarray.", id="from-numpy"),
        pytest.param(lambda: vm.AnyVector.from_list((1,)), "need convert from python list.", id="any-list"),
        pytest.param(lambda: vm.ArrayVector.from_tuple([1]), "need convert from python tuple.", id="array-tuple"),
        pytest.param(lambda: vm.Set.from_set(frozenset()), "need convert from python set.", id="frozenset"),
        pytest.param(lambda: vm.Dictionary.from_dict([("a", 1)]), "need convert from python dict.", id="from-dict"),
        pytest.param(lambda: vm.Table.from_pandas({"a": [1]}), "need convert from pandas DataFrame.", id="pandas"),
        pytest.param(lambda: vm.Matrix.from_numpy([1]), "need convert from numpy ndarray.", id="matrix"),
    ],
)
def test_factories_refuse_other_python_types(engine, make, message):
    with pytest.raises(vm.DataError, match=f"^{message}$"):
        make()


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda: vm.Vector.from_numpy(np.zeros((2, 2))), id="vector"),
        pytest.param(lambda: vm.AnyVector.from_numpy(np.zeros((2, 2))), id="any-vector"),
    ],
)
def test_vector_factories_refuse_two_dimensions(engine, make):
    with pytest.raises(vm.DataError, match="^Cannot create a Vector from numpy.ndarray with dimension greater than 1.$"):
        make()


def test_matrix_factory_refuses_three_dimensions(engine):
    with pytest.raises(vm.DataError, match="greater than 2.$"):
        vm.Matrix.from_numpy(np.zeros((2, 2, 2)))


def test_dictionary_factory(engine):
    with pytest.raises(vm.DataError, match="^Empty Dictionary creation requires a specific type.$"):
        vm.Dictionary.from_dict({})
    # Always ordered: the keys come back in insertion order.
    assert [str(k) for k in vm.Dictionary.from_dict({"b": 1, "a": 2, "c": 3})] == ["b", "a", "c"]


def test_table_factory_applies_column_types(engine):
    table = vm.Table.from_pandas(pd.DataFrame({"a": [1], "b": [2]}), {"a": vm.INT})
    assert table.a.type == vm.INT and table.b.type == vm.LONG


def test_to_numpy(engine):
    assert vm.Vector.from_list([1, 2]).to_numpy().tolist() == [1, 2]
