"""Iteration over containers: vectors, pairs, matrices, sets, dictionaries, tables and items."""

import pytest

import _velmoracpp as vm


def plain(value):
    if isinstance(value, vm.Scalar):
        return value.to_python()
    return value.to_list()


@pytest.mark.parametrize(
    ("script", "expected"),
    [
        pytest.param("1 2 3", [1, 2, 3], id="vector"),
        pytest.param("take(1, 0)", [], id="empty-vector"),
        pytest.param("2:5", [2, 5], id="pair"),
        pytest.param("set(7 8)", [7, 8], id="set-keys"),
        pytest.param('dict(["x", "y"], 1 2, true)', ["x", "y"], id="dictionary-keys"),
        pytest.param("matrix(1 2, 3 4)", [[1, 2], [3, 4]], id="matrix-columns"),
        pytest.param("(1, 2.5)", [1, 2.5], id="any-vector"),
    ],
)
def test_container_iteration(run, script, expected):
    assert [plain(item) for item in run(script)] == expected


def test_vector_elements_are_value_objects(run):
    items = list(run("1 2 3"))
    assert [type(item) for item in items] == [vm.Int] * 3


def test_table_iteration_yields_rows(table):
    rows = list(table)
    assert len(rows) == 3
    assert all(isinstance(row, vm.Dictionary) for row in rows)
    assert plain(rows[2]["id"]) == 3


def test_iterator_is_single_pass_and_ends_for_good(run):
    iterator = iter(run("1 2"))
    assert isinstance(iterator, vm.Iterator)
    assert iter(iterator) is iterator
    assert [plain(x) for x in iterator] == [1, 2]
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(iterator)


def test_iterator_text(run):
    iterator = iter(run("1 2"))
    assert str(iterator) == repr(iterator)


def test_iterator_keeps_its_container_alive(run):
    iterator = iter(run("4 5 6"))
    assert [plain(x) for x in iterator] == [4, 5, 6]


def test_dictionary_items(dictionary):
    assert [(str(k), plain(v)) for k, v in dictionary.items()] == [("a", 1), ("b", 2)]
    item = next(iter(dictionary.items()))
    assert isinstance(item, vm.AnyVector) and len(item) == 2


def test_items_iterator_has_no_iter(dictionary):
    items_iterator = iter(dictionary.items())
    assert isinstance(items_iterator, vm.DictionaryItemsIterator)
    with pytest.raises(TypeError):
        iter(items_iterator)


def test_empty_objects_refuse_iteration(engine):
    for empty in (vm.Vector(), vm.Set(), vm.Dictionary(), vm.Table(), vm.Pair()):
        with pytest.raises(vm.InterfaceError, match="^Invalid Reference of Object.$"):
            iter(empty)


def test_items_of_an_empty_dictionary_object_raise_the_value_check(engine):
    items = vm.Dictionary().items()
    with pytest.raises(vm.InterfaceError, match="^Invalid Reference of Object.$"):
        iter(items)


def test_scalars_are_not_iterable(engine):
    with pytest.raises(TypeError):
        iter(vm.Int(1))
