"""The module's exception classes and the translation of binding and engine errors."""

import pytest

import _velmoracpp as vm

HIERARCHY = [
    ("Warning", Exception),
    ("Error", Exception),
    ("InterfaceError", "Error"),
    ("DatabaseError", "Error"),
    ("DataError", "DatabaseError"),
    ("OperationalError", "DatabaseError"),
    ("IntegrityError", "DatabaseError"),
    ("InternalError", "DatabaseError"),
    ("ProgrammingError", "DatabaseError"),
    ("NotSupportedError", "DatabaseError"),
]


@pytest.mark.parametrize(("name", "base"), HIERARCHY, ids=[name for name, _ in HIERARCHY])
def test_direct_base(name, base):
    cls = getattr(vm, name)
    expected = base if isinstance(base, type) else getattr(vm, base)
    assert cls.__bases__ == (expected,)
    assert cls.__module__ == "_velmoracpp"


def test_registered_in_order():
    names = [name for name, _ in HIERARCHY]
    attributes = list(vars(vm))
    assert [attributes.index(name) for name in names] == sorted(attributes.index(name) for name in names)


def test_handlers_catch_the_right_families():
    database_family = [vm.DataError, vm.OperationalError, vm.IntegrityError, vm.InternalError,
                       vm.ProgrammingError, vm.NotSupportedError]
    assert all(issubclass(cls, vm.DatabaseError) for cls in database_family)
    assert all(issubclass(cls, vm.Error) for cls in database_family + [vm.InterfaceError])
    assert not issubclass(vm.Warning, vm.Error)
    assert not issubclass(vm.InterfaceError, vm.DatabaseError)
    assert vm.Warning is not Warning and not issubclass(vm.Warning, Warning)


@pytest.mark.parametrize(
    ("raise_it", "cls", "message"),
    [
        pytest.param(
            lambda s: s.variable({1: 1}),
            vm.ProgrammingError,
            "non-string key in upload dictionary is not allowed.",
            id="programming",
        ),
        pytest.param(
            lambda s: vm._call_in_heap_context(s, lambda c: c.__enter__()),
            vm.NotSupportedError,
            "Unsupported __enter__ method.",
            id="not-supported",
        ),
        pytest.param(lambda s: vm.Session.exec(None, "1"), TypeError, None, id="binding-library-own"),
    ],
)
def test_binding_errors_arrive_as_their_class_with_exact_message(session, raise_it, cls, message):
    with pytest.raises(cls) as info:
        raise_it(session)
    assert type(info.value) is cls
    if message is not None:
        assert str(info.value) == message
        assert info.value.args == (message,)


def test_engine_error_arrives_as_runtime_error(session):
    with pytest.raises(RuntimeError) as info:
        session.exec("1 + ")
    assert type(info.value) is RuntimeError
    assert str(info.value)
