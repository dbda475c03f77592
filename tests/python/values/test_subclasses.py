"""Python subclasses of Constant, Scalar, Vector and Session overriding operations by name."""

import pytest

import _velmoracpp as vm


def pure(name):
    return f'^Tried to call pure virtual function "{name}"$'


class Text(vm.Constant):
    def OperatorStr(self):
        return "text"


class Arithmetic(vm.Constant):
    def OperatorAdd(self, other):
        return ("add", other)

    def OperatorSubR(self, other):
        return ("rsub", other)

    def OperatorEQ(self, other):
        return NotImplemented

    def OperatorNeg(self):
        return "negated"

    def OperatorBool(self):
        return 0

    def OperatorInt(self):
        return 3.7

    def isNull(self):
        return True

    def getDataForm(self):
        return "any object"


def test_constant_forwards_by_operation_name():
    value = Arithmetic()
    assert value + 5 == ("add", 5)
    assert 5 - value == ("rsub", 5)
    assert -value == "negated"
    assert bool(value) is False
    assert int(value) == 3
    assert value.is_null() is True
    assert value.form == "any object"
    # NotImplemented from the override lets Python fall back to identity.
    assert (value == 1) is False


@pytest.mark.parametrize(
    ("action", "operation"),
    [
        pytest.param(repr, "VelmoraConstant::OperatorRepr", id="repr"),
        pytest.param(lambda v: v + 1, "VelmoraConstant::OperatorAdd", id="add"),
        pytest.param(lambda v: 1 + v, "VelmoraConstant::OperatorAddR", id="radd"),
        pytest.param(lambda v: v.is_null(), "VelmoraConstant::isNull", id="is-null"),
        pytest.param(lambda v: v.type, "VelmoraConstant::getDataType", id="type"),
        pytest.param(bool, "VelmoraConstant::OperatorBool", id="bool"),
        pytest.param(abs, "VelmoraConstant::OperatorAbs", id="abs"),
    ],
)
def test_missing_constant_override_raises(action, operation):
    with pytest.raises(RuntimeError, match=pure(operation)):
        action(Text())


def test_constant_keeps_the_base_indexing_and_membership():
    assert str(Text()) == "text"
    with pytest.raises(vm.InterfaceError, match="^Invalid Reference of Object.$"):
        1 in Text()
    with pytest.raises(vm.InterfaceError):
        len(Text())


def test_plain_constant_forwards_its_string_to_python():
    with pytest.raises(RuntimeError, match=pure("VelmoraConstant::OperatorStr")):
        str(vm.Constant())


def test_override_results_are_converted():
    class BadText(vm.Constant):
        def OperatorStr(self):
            return 5

        def isNull(self):
            return "yes"

    with pytest.raises(RuntimeError, match="Unable to cast Python instance of type <class 'int'>"):
        str(BadText())
    with pytest.raises(RuntimeError, match="Unable to cast Python instance of type <class 'str'>"):
        BadText().is_null()


def test_errors_inside_an_override_propagate():
    class Failing(vm.Constant):
        def OperatorMul(self, other):
            raise KeyError("inside")

    with pytest.raises(KeyError, match="inside"):
        Failing() * 2


class Number(vm.Scalar):
    def OperatorStr(self):
        return "n"

    def OperatorRepr(self):
        return "Number()"

    def getDataType(self):
        return vm.LONG

    def toPython(self):
        return 42


def test_scalar_forwards_its_four_operations():
    value = Number()
    assert (str(value), repr(value), value.type, value.to_python()) == ("n", "Number()", vm.LONG, 42)
    # The form is Scalar's own and reads no value.
    assert value.form == vm.SCALAR


@pytest.mark.parametrize(
    ("action", "operation"),
    [
        pytest.param(str, "VelmoraConstant::OperatorStr", id="str"),
        pytest.param(repr, "VelmoraConstant::OperatorRepr", id="repr"),
        pytest.param(lambda v: v.type, "VelmoraScalar::getDataType", id="type"),
        pytest.param(lambda v: v.to_python(), "VelmoraScalar::toPython", id="to-python"),
    ],
)
def test_missing_scalar_override_raises(action, operation):
    class Bare(vm.Scalar):
        pass

    with pytest.raises(RuntimeError, match=pure(operation)):
        action(Bare())


def test_scalar_operations_that_read_the_value_need_one():
    with pytest.raises(vm.InterfaceError):
        Number() + 1
    with pytest.raises(vm.NotSupportedError):
        bool(Number())


def test_vector_subclass_overrides():
    class Listed(vm.Vector):
        def toNumpy(self):
            return [1, 2]

        def toList(self):
            return ["listed"]

    value = Listed()
    assert value.to_numpy() == [1, 2]
    assert value.to_list() == ["listed"]
    with pytest.raises(RuntimeError, match=pure("VelmoraVector::OperatorRepr")):
        repr(value)
    with pytest.raises(vm.InterfaceError):
        str(value)
    assert value.form == vm.VECTOR


def test_vector_subclass_without_overrides():
    class Bare(vm.Vector):
        pass

    with pytest.raises(RuntimeError, match=pure("VelmoraVector::toList")):
        Bare().to_list()
    with pytest.raises(RuntimeError, match=pure("VelmoraVector::toNumpy")):
        Bare().to_numpy()


def test_session_subclass_forwards(engine):
    class Recording(vm.Session):
        def exec(self, script, vars=None):
            return ("exec", script, vars)

        def call(self, name, args):
            return ("call", name, args)

        def vars(self, values):
            return 1

        def undef(self, name):
            self.undefined = name

    session = Recording()
    # The engine-side bodies reach the Python methods: arguments as a tuple, results converted.
    assert vm.Session.exec(session, "1 + 1") == ("exec", "1 + 1", None)
    assert vm.Session.call(session, "f", 1, 2) == ("call", "f", (1, 2))
    assert session.variable({"x": 1}) is True
    vm.Session.undef(session, "x")
    assert session.undefined == "x"


def test_session_subclass_without_overrides(engine):
    class Bare(vm.Session):
        pass

    bare = Bare()
    for action, name in (
        (lambda: bare.exec("1"), "exec"),
        (lambda: bare.call("f"), "call"),
        (lambda: bare.variable({"x": 1}), "vars"),
        (lambda: bare.undef("x"), "undef"),
    ):
        with pytest.raises(RuntimeError, match=pure(f"VelmoraSession::{name}")):
            action()
    assert vm.Session().exec("1 + 1").to_python() == 2
