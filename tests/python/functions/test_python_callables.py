"""Python callables called by the engine: from scripts, from Python, from engine threads, and
what becomes of their exceptions."""

import gc
import threading
import weakref

import pytest

import _velmoracpp as vm


class Boom(Exception):
    pass


def py(value):
    return value.to_list() if hasattr(value, "to_list") else value.to_python()


@pytest.fixture
def session(engine):
    return vm.Session()


def test_engine_script_calls_python_callable(session):
    seen = []

    def double(x):
        seen.append(threading.get_ident())
        return x.to_python() * 2

    session.variable({"double": vm.FunctionDef(double, "double")})
    assert py(session.exec("each(double, 1 2 3)")) == [2, 4, 6]
    assert seen == [threading.get_ident()] * 3


def test_builtin_called_from_python_calls_back(engine):
    assert py(vm._each(vm.FunctionDef(lambda x: x + 1), [1, 2, 3])) == [2, 3, 4]


def test_callable_works_on_the_caller_heap(session):
    # Inside the callable, engine work runs in the session of the engine call.
    session.exec("base = 40")
    session.variable({"f": vm.FunctionDef(lambda x: vm._global_exec("base") + x)})
    assert py(session.exec("f(2)")) == 42


def test_callable_returning_none_gives_the_engine_void(engine):
    f = vm.FunctionDef(lambda: None)
    assert py(f()) is None
    assert py(vm._global_exec("isVoid")(f())) is True


def test_python_exception_reaches_python_caller_unchanged(engine):
    error = Boom("from the callable")

    def fail(x):
        raise error

    f = vm.FunctionDef(fail)
    depth = vm._context_stack_depth()
    for call in (lambda: f(1), lambda: vm._each(f, [1, 2])):
        with pytest.raises(Boom) as caught:
            call()
        assert caught.value is error
        assert vm._context_stack_depth() == depth


def test_python_exception_is_an_engine_error_for_the_engine(session):
    session.variable({"fail": vm.FunctionDef(lambda x: 1 / 0)})
    # The engine sees an error with the Python type and text, and may handle it itself.
    caught = session.exec("try { r = fail(1) } catch (ex) { r = ex }; r")
    assert py(caught) == "ZeroDivisionError: division by zero"
    with pytest.raises(vm.DatabaseError, match="^ZeroDivisionError: division by zero"):
        session.call("fail", 1)
    # A script that does not catch it hands the original back to Python.
    with pytest.raises(ZeroDivisionError):
        session.exec("fail(1)")


def test_engine_exception_inside_callable(engine):
    def bad(x):
        return vm._abs(x, x, x)

    with pytest.raises(RuntimeError, match="abs"):
        vm._each(vm.FunctionDef(bad), [1])


def test_result_that_cannot_be_converted(engine):
    with pytest.raises(vm.DataError):
        vm.FunctionDef(lambda: object())()


def test_python_function_cannot_be_saved(engine):
    with pytest.raises(vm.NotSupportedError, match="^unsupport serialize PythonFunctionDef.$"):
        vm._engine_serialize(vm.FunctionDef(lambda: 1))
    with pytest.raises(vm.NotSupportedError, match="^unsupport serialize PythonFunctionDef.$"):
        vm._engine_serialize([1, vm.FunctionDef(lambda: 1)])


def test_call_from_engine_thread(engine):
    seen = []

    def record(x):
        seen.append(threading.get_ident())
        return x * 3

    result = vm._call_on_engine_thread(vm.FunctionDef(record), 5)
    assert py(result) == 15
    assert len(seen) == 1 and seen[0] != threading.get_ident()


def test_exception_on_engine_thread_comes_back(engine):
    def fail():
        raise Boom("worker")

    with pytest.raises(Boom, match="worker"):
        vm._call_on_engine_thread(vm.FunctionDef(fail))


def test_concurrent_python_threads_share_a_callable(engine):
    f = vm.FunctionDef(lambda x: x + 1)
    errors = []

    def work():
        try:
            for i in range(200):
                assert py(vm._each(f, [i, i])) == [i + 1, i + 1]
        except BaseException as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


class Callable:
    def __call__(self, x):
        return x


def test_callable_is_released_with_its_last_holder(engine):
    # Held by the FunctionDef alone, then by an engine session alone.
    target = Callable()
    ref = weakref.ref(target)
    f = vm.FunctionDef(target)
    del target
    assert py(f(1)) == 1
    del f
    gc.collect()
    assert ref() is None

    target = Callable()
    ref = weakref.ref(target)
    session = vm.Session()
    session.variable({"kept": vm.FunctionDef(target)})
    del target
    gc.collect()
    assert py(session.exec("kept(5)")) == 5
    del session
    gc.collect()
    assert ref() is None


def test_release_after_interpreter_exit_is_safe(run_python):
    # The engine keeps the callable past the end of the interpreter; exit must stay clean.
    out = run_python(
        """
        vm.vl_init([])
        s = vm.Session()
        s.variable({"keep": vm.FunctionDef(lambda x: x, "keep")})
        print(s.exec("keep(4)").to_python())
        """
    )
    assert out == ["4"]
