"""Indexing of vectors, matrices, tables and dictionaries: reads, writes, membership and copies."""

import copy

import pytest

import _velmoracpp as vm


def plain(value):
    if isinstance(value, vm.Scalar):
        return value.to_python()
    if isinstance(value, (vm.Vector, vm.Pair)):
        return value.to_list()
    return value


@pytest.mark.parametrize(
    ("key", "expected"),
    [
        pytest.param(0, 10, id="int"),
        pytest.param(4, 50, id="last"),
        pytest.param(-1, None, id="negative-int-is-null"),
        pytest.param(9, None, id="past-the-end-is-null"),
        pytest.param(slice(1, 3), [20, 30], id="slice"),
        pytest.param(slice(-2, None), [40, 50], id="slice-negative-start"),
        pytest.param(slice(None, 2), [10, 20], id="slice-open-start"),
        pytest.param(slice(None, None, 2), [10, 20, 30, 40, 50], id="step-is-dropped"),
        pytest.param(slice(4, 1), [], id="empty-slice"),
        pytest.param((1,), 20, id="one-item-tuple"),
    ],
)
def test_vector_read(run, key, expected):
    assert plain(run("10 20 30 40 50")[key]) == expected


def test_vector_read_by_positions_and_mask(run):
    values = run("10 20 30 40 50")
    assert values[run("0 2 9")].to_list() == [10, 30, None]
    assert values[[0, 2]].to_list() == [10, 30]
    assert values[run("true false true false true")].to_list() == [10, 30, 50]


@pytest.mark.parametrize(
    ("key", "fragment"),
    [
        pytest.param("x", "STRING", id="string"),
        pytest.param(1.5, "DOUBLE", id="double"),
    ],
)
def test_vector_read_refusals(run, key, fragment):
    with pytest.raises(vm.ProgrammingError, match=f"^Invalid Index for method __getitem__. .*{fragment}"):
        run("10 20 30")[key]


def test_key_conversion_errors_pass_unchanged(ints):
    with pytest.raises(vm.DataError):
        ints[object()]


@pytest.mark.parametrize(
    ("key", "expected"),
    [
        pytest.param(1, [4, 5, 6], id="column"),
        pytest.param((0, 1), 4, id="row-column"),
        pytest.param((slice(0, 2), 1), [4, 5], id="rows-of-a-column"),
    ],
)
def test_matrix_read(matrix, key, expected):
    assert plain(matrix[key]) == expected


def test_matrix_read_out_of_range(matrix):
    with pytest.raises(vm.ProgrammingError, match="^Invalid Index for method __getitem__. .*out of range"):
        matrix[5]


def test_table_read(table):
    assert table["id"].to_list() == [1, 2, 3]
    row = table[1]
    assert isinstance(row, vm.Dictionary)
    assert plain(row["id"]) == 2
    assert isinstance(table[0:2], vm.Table) and len(table[0:2]) == 2
    assert str(table[1, "sym"]) == "b"
    with pytest.raises(vm.ProgrammingError, match="no column named 'zz'"):
        table["zz"]


def test_dictionary_read(dictionary):
    assert plain(dictionary["a"]) == 1
    assert isinstance(dictionary["zz"], vm.Void)


@pytest.mark.parametrize(
    ("key", "value", "expected"),
    [
        pytest.param(1, 9, [1, 9, 3, 4], id="int"),
        pytest.param(slice(1, 3), 0, [1, 0, 0, 4], id="slice"),
        pytest.param(slice(None, None, 3), 0, [0, 0, 0, 0], id="slice-step-dropped"),
        pytest.param((2,), 8, [1, 2, 8, 4], id="tuple"),
    ],
)
def test_vector_write(run, key, value, expected):
    values = run("1 2 3 4")
    values[key] = value
    assert values.to_list() == expected


def test_vector_write_through_mask_and_positions(run):
    values = run("1 2 3 4")
    values[run("true false false true")] = 7
    assert values.to_list() == [7, 2, 3, 7]
    values[run("1 2")] = 5
    assert values.to_list() == [7, 5, 5, 7]


def test_write_is_seen_by_every_holder(session):
    session.exec("shared = 1 2 3")
    first = session.exec("shared")
    second = session.exec("shared")
    first[0] = 100
    assert plain(second[0]) == 100


def test_failed_write_changes_nothing(run):
    values = run("1 2 3")
    with pytest.raises(vm.ProgrammingError, match="^Invalid Index for method __setitem__. .*out of range"):
        values[9] = 1
    with pytest.raises(vm.ProgrammingError, match="^Invalid Index for method __setitem__. "):
        values["x"] = 1
    assert values.to_list() == [1, 2, 3]


def test_matrix_mask_write_sees_every_cell_and_stays_a_matrix(run):
    grid = run("matrix(1 2, 3 4)")
    grid[run("true false false true")] = 0
    assert isinstance(grid, vm.Matrix) and grid.form == vm.MATRIX
    assert grid.to_list() == [[0, 2], [3, 0]]
    grid[0, 1] = 9
    assert grid.to_list() == [[0, 2], [9, 0]]


def test_matrix_stays_a_matrix_when_a_mask_write_fails(run):
    grid = run("matrix(1 2, 3 4)")
    with pytest.raises(vm.ProgrammingError):
        grid[run("true true true true")] = "text"
    assert grid.form == vm.MATRIX
    assert repr(grid).startswith("Matrix(\n")


def test_table_and_dictionary_write(run):
    rows = run("table(1 2 as a)")
    rows["b"] = run("5 6")
    assert rows.b.to_list() == [5, 6]
    mapping = run("dict(STRING, INT)")
    mapping["k"] = 3
    assert plain(mapping["k"]) == 3


@pytest.mark.parametrize(
    ("item", "container", "expected"),
    [
        pytest.param(20, "10 20 30", True, id="vector-member"),
        pytest.param(3, "10 20 30", False, id="vector-non-member"),
        pytest.param("id", "table(1 as id)", True, id="table-column"),
        pytest.param("b", 'dict(["a", "b"], 1 2)', True, id="dictionary-key"),
        pytest.param(4, "set(1 2 3)", False, id="set"),
    ],
)
def test_membership(run, item, container, expected):
    assert (item in run(container)) is expected


def test_membership_result_is_an_engine_value(ints):
    # The item goes first: a vector item asks one question per element.
    answer = ints.__contains__(ints)
    assert isinstance(answer, vm.Vector)
    assert answer.to_list() == [True] * 5


def test_copies(run):
    original = run("1 2 3")
    shallow = copy.copy(original)
    deep = copy.deepcopy(original)
    original[0] = 9
    assert shallow.to_list() == [1, 2, 3]
    assert deep.to_list() == [1, 2, 3]
    assert original.__deepcopy__({"ignored": 1}).to_list() == [9, 2, 3]


def test_len_and_hash(run, table, dictionary):
    assert len(run("1..7")) == 7
    assert len(table) == 3
    assert len(dictionary) == 2
    assert hash(vm.Int(5)) == hash(vm.Int(5))
    assert isinstance(hash(run("1 2")), int)
