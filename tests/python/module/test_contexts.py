"""The per-thread context stack: default sessions, with-blocks, connections, contexts."""

import contextlib
import gc
import threading

import pytest

import _velmoracpp as vm


def current_marker():
    """Which session is current: the value of `marker` there, or None when undefined."""
    try:
        return vm._global_exec("marker").to_python()
    except RuntimeError:
        return None


@pytest.fixture
def default_marker(engine):
    vm._global_vars({"marker": "default"})
    yield "default"
    vm._global_undef("marker")


def connection(marker):
    conn = vm.DefaultSessionConnectionImpl.create()
    conn.sql("marker = m", vars={"m": marker})
    return conn


def test_threads_have_their_own_default_sessions(default_marker):
    seen = {}

    def worker():
        seen["before"] = current_marker()
        vm._global_exec('marker = "thread"')
        seen["after"] = current_marker()

    t = threading.Thread(target=worker)
    t.start()
    t.join(timeout=60)
    assert seen == {"before": None, "after": "thread"}
    assert current_marker() == "default"


def test_with_binds_the_connection_itself(default_marker):
    conn = connection("a")
    with conn as target:
        assert target is conn
        assert current_marker() == "a"
    assert current_marker() == "default"


@pytest.mark.parametrize("fail_inside", [False, True], ids=["normal-exit", "exception"])
def test_nested_blocks_restore_in_reverse_order(default_marker, fail_inside):
    outer, inner = connection("outer"), connection("inner")
    seen = []
    with pytest.raises(ZeroDivisionError) if fail_inside else contextlib.nullcontext():
        with outer:
            seen.append(current_marker())
            try:
                with inner:
                    seen.append(current_marker())
                    if fail_inside:
                        1 / 0
            finally:
                seen.append(current_marker())
    seen.append(current_marker())
    assert seen == ["outer", "inner", "outer", "default"]


def test_nested_blocks_over_one_connection(default_marker):
    conn = connection("same")
    with conn:
        with conn:
            assert current_marker() == "same"
        assert current_marker() == "same"
    assert current_marker() == "default"


def test_sql_outside_with_leaves_current_context(default_marker):
    conn = connection("conn")
    assert conn.sql("marker").to_python() == "conn"
    with pytest.raises(RuntimeError):
        conn.sql("undefinedInConn + 1")
    assert current_marker() == "default"
    depth = vm._context_stack_depth()
    conn.sql("1")
    assert vm._context_stack_depth() == depth


def test_connections_have_separate_sessions(engine):
    first, second = connection("first"), connection("second")
    first.sql("onlyInFirst = 1")
    assert first.sql("onlyInFirst").to_python() == 1
    with pytest.raises(RuntimeError):
        second.sql("onlyInFirst")


def test_global_shortcuts_follow_the_current_context(default_marker):
    conn = connection("conn")
    with conn:
        assert vm._global_vars({"viaShortcut": 3}) is True
        assert vm._global_call("size", [1, 2, 3]).to_python() == 3
        assert vm._global_sql("viaShortcut", None).to_python() == 3
    assert conn.sql("viaShortcut").to_python() == 3
    assert current_marker() == "default"
    with conn:
        vm._global_undef("viaShortcut")
    with pytest.raises(RuntimeError):
        conn.sql("viaShortcut")


def test_empty_context_keeps_the_connection_current_at_creation(default_marker):
    conn = connection("conn")
    with conn:
        ctx = vm.EmptyContextImpl.create()
    assert isinstance(ctx, vm.ContextImpl)
    assert current_marker() == "default"
    del conn
    gc.collect()
    # The context keeps its connection alive after the connection object is gone.
    with ctx as target:
        assert target is ctx
        assert current_marker() == "conn"
    assert current_marker() == "default"


def test_context_dropped_while_entered_stays_usable(default_marker):
    def worker(result):
        ctx = vm.EmptyContextImpl.create()
        ctx.__enter__()
        del ctx
        gc.collect()
        result.append(vm._global_exec("1 + 1").to_python())

    result = []
    t = threading.Thread(target=worker, args=(result,))
    t.start()
    t.join(timeout=60)
    assert result == [2]


def test_out_of_order_exit_pops_only_its_own_context(default_marker):
    a, b = connection("a"), connection("b")
    depth = vm._context_stack_depth()
    a.__enter__()
    b.__enter__()
    a.__exit__(None, None, None)
    assert current_marker() == "b"
    b.__exit__(None, None, None)
    assert current_marker() == "default"
    # An exit without an enter removes nothing, the default context least of all.
    a.__exit__(None, None, None)
    ctx = vm.EmptyContextImpl.create()
    ctx.__exit__(None, None, None)
    assert vm._context_stack_depth() == depth
    assert current_marker() == "default"


def test_uninit_inside_a_with_block(restart_engine):
    conn = connection("conn")
    with conn:
        vm.vl_uninit()
        # Only the block's own context is left; it is still alive and leaves normally.
        assert vm._context_stack_depth() == 1
    assert vm._context_stack_depth() == 0
    vm.vl_init([])
    assert vm._context_stack_depth() == 1
    assert vm._global_exec("5 * 5").to_python() == 25


@pytest.mark.parametrize(
    "cls", [vm.ConnectionImpl, vm.BaseConnectionImpl, vm.DefaultSessionConnectionImpl, vm.ContextImpl, vm.EmptyContextImpl]
)
def test_no_constructor_from_python(cls):
    with pytest.raises(TypeError):
        cls()


def test_class_tree():
    assert issubclass(vm.BaseConnectionImpl, vm.ConnectionImpl)
    assert issubclass(vm.DefaultSessionConnectionImpl, vm.BaseConnectionImpl)
    assert issubclass(vm.EmptyContextImpl, vm.ContextImpl)
    assert not issubclass(vm.ContextImpl, vm.ConnectionImpl)


class TestHeapContext:
    """What Python code called back by the engine sees: the engine's calling heap."""

    def test_shortcuts_run_in_the_callback_session(self, session, default_marker):
        session.variable({"marker": "callback"})
        seen = vm._call_in_heap_context(session, lambda conn: (current_marker(), conn.sql("marker").to_python()))
        assert seen == ("callback", "callback")
        assert current_marker() == "default"

    @pytest.mark.parametrize(
        ("action", "message"),
        [
            pytest.param(lambda c: c.__enter__(), "Unsupported __enter__ method.", id="enter"),
            pytest.param(lambda c: c.__exit__(None, None, None), "Unsupported __exit__ method.", id="exit"),
        ],
    )
    def test_cannot_be_entered(self, session, default_marker, action, message):
        def body(conn):
            depth = vm._context_stack_depth()
            with pytest.raises(vm.NotSupportedError) as info:
                action(conn)
            assert str(info.value) == message
            assert vm._context_stack_depth() == depth

        vm._call_in_heap_context(session, body)

    def test_lent_session_outlives_the_callback_but_the_connection_does_not(self, session):
        session.variable({"lentVar": 9})
        kept = {}

        def body(conn):
            kept["session"] = conn.session()
            kept["conn"] = conn
            return kept["session"].exec("lentVar").to_python()

        assert vm._call_in_heap_context(session, body) == 9
        # The Session holds a counted reference; the callback's heap is gone.
        assert kept["session"].exec("lentVar + 1").to_python() == 10
        for action in (lambda c: c.sql("1"), lambda c: c.session()):
            with pytest.raises(vm.InterfaceError):
                action(kept["conn"])
        del session
        assert kept["session"].exec("lentVar").to_python() == 9

    def test_heap_without_session_is_interface_error(self, engine):
        def body(conn):
            for action in (lambda: conn.sql("1"), lambda: conn.session(), lambda: vm._global_exec("1")):
                with pytest.raises(vm.InterfaceError):
                    action()
            return "checked"

        assert vm._call_in_heap_context(None, body) == "checked"
