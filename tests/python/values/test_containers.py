"""Container classes: wrapping by form and type, text forms, conversions, table helpers."""

import pytest

import _velmoracpp as vm


@pytest.mark.parametrize(
    ("script", "cls"),
    [
        pytest.param("1 2 3", vm.Vector, id="int-vector"),
        pytest.param("(1, `a)", vm.AnyVector, id="any-vector"),
        pytest.param("arrayVector(2 3, 1 2 3)", vm.ArrayVector, id="array-vector"),
        pytest.param("1:2", vm.Pair, id="pair"),
        pytest.param("matrix(1 2, 3 4)", vm.Matrix, id="matrix"),
        pytest.param("set(1 2)", vm.Set, id="set"),
        pytest.param("dict(`a`b, 1 2)", vm.Dictionary, id="dictionary"),
        pytest.param("table(1 2 as a)", vm.Table, id="table"),
        pytest.param("`sym", vm.Unknown, id="symbol-scalar"),
        pytest.param("NULL", vm.Void, id="void"),
    ],
)
def test_wrapping_picks_the_class(run, script, cls):
    assert type(run(script)) is cls


def test_class_tree():
    assert vm.Scalar.__bases__ == (vm.Constant,)
    assert vm.Iterator.__bases__ == (vm.Constant,)
    assert vm.EnumInt.__bases__ == (vm.Scalar,)
    for cls in (vm.DataType, vm.DataForm, vm.ObjectType, vm.LogLevel, vm.PartitionType):
        assert cls.__bases__ == (vm.EnumInt,)
    for cls in (vm.AnyVector, vm.ArrayVector, vm.Matrix):
        assert cls.__bases__ == (vm.Vector,)
    for cls in (vm.Vector, vm.Pair, vm.Set, vm.Dictionary, vm.Table, vm.Unknown):
        assert cls.__bases__ == (vm.Constant,)
    for cls in (vm.Void, vm.Int, vm.Decimal128, vm.Point, vm.Handle, vm.Resource, vm.Duration):
        assert cls.__bases__ == (vm.Scalar,)
    assert not issubclass(vm.DictionaryItems, vm.Constant)
    assert not issubclass(vm.DictionaryItemsIterator, vm.Constant)


def test_vector_texts(run):
    assert repr(run("1 2 3")) == "Vector([1,2,3], type=INT)"
    assert str(run("1 2 3")) == "[1,2,3]"
    assert repr(run("(1, `a)")) == "AnyVector(" + str(run("(1, `a)")) + ")"
    assert repr(run("arrayVector(2 3, 1 2 3)")) == "ArrayVector(" + str(run("arrayVector(2 3, 1 2 3)")) + ", type=INT[])"
    assert repr(run("decimal64(1.5 2.5, 2)")).endswith(", type=DECIMAL64(2))")
    assert repr(run("matrix(1 2, 3 4)")).startswith("Matrix(\n")
    assert repr(run("matrix(1 2, 3 4)")).endswith(", type=INT)")


@pytest.mark.parametrize(
    ("script", "prefix", "type_name"),
    [
        pytest.param("1:2", "Pair(", "INT", id="pair"),
        pytest.param("set(1 2)", "Set(", "INT", id="set"),
    ],
)
def test_pair_and_set_texts(run, script, prefix, type_name):
    value = run(script)
    assert repr(value) == f"{prefix}{value}, type={type_name})"


def test_dictionary_texts_and_type(dictionary, run):
    assert repr(dictionary) == f"Dictionary(\n{dictionary}, key_type=STRING, val_type=INT)"
    assert dictionary.type == vm.DICTIONARY
    assert run("dict(`a`b, 1.5 2.5)").type == vm.DICTIONARY


def test_table_texts(table):
    assert repr(table) == str(table)
    assert table.form == vm.TABLE


def test_unknown_answers_its_own_form_and_type(run):
    symbol = run("`abc")
    assert repr(symbol) == "Unknown(abc)"
    assert symbol.form == vm.SCALAR
    assert symbol.type == vm.SYMBOL


@pytest.mark.parametrize(
    ("cls", "form"),
    [(vm.Vector, vm.VECTOR), (vm.AnyVector, vm.VECTOR), (vm.Matrix, vm.MATRIX), (vm.Pair, vm.PAIR),
     (vm.Set, vm.SET), (vm.Dictionary, vm.DICT), (vm.Table, vm.TABLE)],
    ids=lambda c: getattr(c, "__name__", None),
)
def test_fixed_forms_answer_without_a_value(engine, cls, form):
    empty = cls()
    assert empty.form == form
    with pytest.raises(vm.InterfaceError, match="^Invalid Reference of Object.$"):
        repr(empty)


def test_dictionary_type_answers_without_a_value(engine):
    assert vm.Dictionary().type == vm.DICTIONARY
    with pytest.raises(vm.InterfaceError):
        vm.Vector().type
    with pytest.raises(vm.InterfaceError):
        vm.Unknown().form


def test_truth_and_int_of_containers_are_refused(ints):
    with pytest.raises(vm.NotSupportedError, match="^The truth value of a Constant is ambigous.$"):
        bool(ints)
    with pytest.raises(vm.NotSupportedError, match="^Conversion to python int is not supported.$"):
        int(ints)


def test_to_list(run, matrix):
    assert run("1 2 3").to_list() == [1, 2, 3]
    assert run("1:3").to_list() == [1, 3]
    any_items = run("(1, `a)").to_list()
    assert isinstance(any_items[0], vm.Int) and isinstance(any_items[1], vm.Unknown)
    assert matrix.to_list() == [[1, 2, 3], [4, 5, 6]]


def test_table_columns_as_attributes(table):
    assert isinstance(table.id, vm.Vector)
    assert table.price.to_list() == [1.5, 2.5, 3.5]


def test_unknown_table_attributes_raise_attribute_error(table):
    with pytest.raises(AttributeError, match="no attribute 'missing'"):
        table.missing
    assert not hasattr(table, "__array__")
    assert hasattr(table, "id")


def test_attribute_read_of_an_empty_table_raises_the_cast_error(engine):
    with pytest.raises(RuntimeError, match=r"^cast from type<N3kva8ConstantE> to type<N3kva5TableE> is not allowed$"):
        vm.Table().anything


def test_table_types_keep_column_order(table, run):
    assert list(table.types) == ["id", "sym", "price"]
    assert [str(t) for t in table.types.values()] == ["INT", "SYMBOL", "DOUBLE"]
    assert str(run("table(decimal32(1.5 2.5, 3) as d)").types["d"]) == "DECIMAL32(3)"


def test_table_name_rule(session):
    session.exec("rows = table(1 2 as a)")
    unnamed = session.exec("rows")
    generated = unnamed.name
    assert generated is not None
    # The generated name is a variable name the engine accepts, and it stays.
    session.exec(f"{generated} = 1")
    assert session.exec("rows").name == generated


def test_table_share(session):
    rows = session.exec("table(1 2 as a)")
    assert not rows.is_shared
    assert rows.share("shared_rows", readonly=True) is rows
    assert rows.is_shared
    assert rows.name == "shared_rows"
    seen_elsewhere = vm.Session().exec("shared_rows")
    assert seen_elsewhere.a.to_list() == [1, 2]
    assert seen_elsewhere.name == "shared_rows"

