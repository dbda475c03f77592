"""Enumerations: the 59 constants, the type and form factories, EnumInt and set_function."""

import pytest

import _velmoracpp as vm

DATA_TYPE_CODES = {
    "VOID": 0, "BOOL": 1, "CHAR": 2, "SHORT": 3, "INT": 4, "LONG": 5, "DATE": 6, "MONTH": 7, "TIME": 8,
    "MINUTE": 9, "SECOND": 10, "DATETIME": 11, "TIMESTAMP": 12, "NANOTIME": 13, "NANOTIMESTAMP": 14,
    "FLOAT": 15, "DOUBLE": 16, "SYMBOL": 17, "STRING": 18, "UUID": 19, "FUNCTIONDEF": 20, "HANDLE": 21,
    "CODE": 22, "DATASOURCE": 23, "RESOURCE": 24, "ANY": 25, "DICTIONARY": 27, "DATEHOUR": 28, "IPADDR": 30,
    "INT128": 31, "BLOB": 32, "COMPLEX": 34, "POINT": 35, "DURATION": 36, "OBJECT": 40,
}
FORMS = {"SCALAR": 0, "VECTOR": 1, "PAIR": 2, "MATRIX": 3, "SET": 4, "DICT": 5, "TABLE": 6}
FORM_NAMES = {"DICT": "DICTIONARY"}
OTHERS = [
    ("ALL", vm.EnumInt, 0), ("FIRST", vm.EnumInt, 1), ("LAST", vm.EnumInt, 2), ("NONE", vm.EnumInt, 0),
    ("VAR", vm.ObjectType, 1), ("SHARED", vm.ObjectType, 14), ("DEF", vm.ObjectType, 0),
    ("DEBUG", vm.LogLevel, 0), ("INFO", vm.LogLevel, 1), ("WARNING", vm.LogLevel, 2), ("ERROR", vm.LogLevel, 3),
    ("SEQ", vm.PartitionType, 0), ("VALUE", vm.PartitionType, 1), ("RANGE", vm.PartitionType, 2),
    ("LIST", vm.PartitionType, 3), ("COMPO", vm.PartitionType, 4), ("HASH", vm.PartitionType, 5),
]
# Repr prefixes by class.
PREFIX = {vm.EnumInt: "EnumInt", vm.DataType: "DataType", vm.DataForm: "DataForm", vm.ObjectType: "ObjectType",
          vm.LogLevel: "LogLevel", vm.PartitionType: "PartitionType"}

ALL_CONSTANTS = (
    [(name, vm.DataType, code, name) for name, code in DATA_TYPE_CODES.items()]
    + [(name, vm.DataForm, form, FORM_NAMES.get(name, name)) for name, form in FORMS.items()]
    + [(name, cls, value, name) for name, cls, value in OTHERS]
)


def test_there_are_59_constants():
    assert len(ALL_CONSTANTS) == 59


@pytest.mark.parametrize(("name", "cls", "value", "text"), ALL_CONSTANTS, ids=[c[0] for c in ALL_CONSTANTS])
def test_constant(name, cls, value, text):
    constant = getattr(vm, name)
    assert type(constant) is cls
    assert int(constant) == value
    assert constant.to_python() == value
    assert str(constant) == text
    assert repr(constant) == f"{PREFIX[cls]}({text}, val={value})"
    # Every enumeration value is an INT scalar to the engine.
    assert constant.type == vm.INT and constant.form == vm.SCALAR


@pytest.mark.parametrize(
    ("code", "scale", "value", "text"),
    [
        pytest.param(4, 5, 4, "INT", id="scale-ignored-outside-decimals"),
        pytest.param(38, 2, -2147352538, "DECIMAL64(2)", id="decimal64-packed"),
        pytest.param(38, -2147483648, -2147483610, "DECIMAL64(0)", id="decimal-without-scale-is-0"),
        pytest.param(37, 9, -2146893787, "DECIMAL32(9)", id="decimal32"),
        pytest.param(102, 2, -2147352474, "DECIMAL64(2)[]", id="decimal-array"),
        pytest.param(68, -2147483648, 68, "INT[]", id="int-array"),
        pytest.param(33, -2147483648, 33, "Unknown(33)", id="unnamed-code"),
    ],
)
def test_create_type_enum(code, scale, value, text):
    data_type = vm.create_type_enum(code, scale)
    assert type(data_type) is vm.DataType
    assert int(data_type) == value
    assert str(data_type) == text


@pytest.mark.parametrize(
    ("source", "value", "text"),
    [
        pytest.param(vm.INT, 68, "INT[]", id="int"),
        pytest.param(vm.create_type_enum(38, 2), -2147352474, "DECIMAL64(2)[]", id="decimal-keeps-scale"),
        pytest.param(vm.create_type_enum(37, -2147483648), -2147483547, "DECIMAL32(0)[]", id="decimal-no-scale"),
        pytest.param(vm.create_type_enum(68, 0), 132, "Unknown(132)", id="array-of-array-adds-64-again"),
    ],
)
def test_create_array_type_enum(source, value, text):
    array_type = vm.create_array_type_enum(source)
    assert int(array_type) == value
    assert str(array_type) == text


def test_create_array_type_enum_refuses_other_objects():
    with pytest.raises(TypeError):
        vm.create_array_type_enum(4)


def test_create_form_enum():
    form = vm.create_form_enum(3)
    assert type(form) is vm.DataForm
    assert repr(form) == "DataForm(MATRIX, val=3)"


def test_enum_int_constructor_keeps_its_class_whatever_the_kind():
    value = vm.EnumInt("SEVEN", 7, 3)
    assert type(value) is vm.EnumInt
    assert repr(value) == "EnumInt(SEVEN, val=7)"
    assert value[vm.INT] is None


def test_form_subscript_calls_the_installed_function():
    vector_form = vm.create_form_enum(1)
    assert vector_form[vm.INT] is None
    calls = []
    vector_form.set_function(lambda name, key: calls.append((name, key)) or "typed")
    assert vector_form[vm.INT] == "typed"
    assert calls[0][0] == "VECTOR" and calls[0][1] is vm.INT
    # Only that object changed; data types never call anything.
    assert vm.create_form_enum(1)[vm.INT] is None
    vm.INT.set_function(lambda name, key: "never")
    assert vm.INT[vm.LONG] is None
    vm.INT.set_function(None)


def test_form_subscript_passes_errors_of_the_function():
    form = vm.create_form_enum(2)

    def fail(name, key):
        raise KeyError(key)

    form.set_function(fail)
    with pytest.raises(KeyError):
        form["k"]


def test_constants_compare_through_the_engine():
    assert (vm.NONE == vm.ALL).to_python() is True
    assert (vm.INT == 4).to_python() is True


def test_value_type_and_form_properties(run):
    assert repr(run("1..3").type) == "DataType(INT, val=4)"
    assert repr(run("1..3").form) == "DataForm(VECTOR, val=1)"
    assert str(run("decimal64(1.5, 4)").type) == "DECIMAL64(4)"
    assert repr(vm.SHARED.type) == "DataType(INT, val=4)"
    assert repr(vm.SHARED.form) == "DataForm(SCALAR, val=0)"
