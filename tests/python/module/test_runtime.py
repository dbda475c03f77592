"""Starting and stopping the engine: vl_init, vl_uninit, vl_check, vl_info, pyobjs_init."""

import queue
import textwrap
import threading

import pytest

import _velmoracpp as vm

NOT_STARTED = "Please initialize Kelvadb runtime first"


def ok(result):
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    return result.stdout.split()


def test_fresh_process_lifecycle(run_python):
    # The whole lifecycle in a process that has only imported the module.
    out = ok(
        run_python(
            f"""
            print(vm.vl_check(), vm._context_stack_depth())
            for f in (vm.get_home_dir, vm.get_working_dir, vm.get_exec_dir):
                try:
                    f()
                except vm.InterfaceError as e:
                    assert str(e) == {NOT_STARTED!r}, e
                else:
                    raise AssertionError(f.__name__)
            vm.vl_init([])
            print(vm.vl_check(), type(vm.get_home_dir()).__name__)
            vm.vl_uninit()
            print(vm.vl_check(), vm._context_stack_depth())
            """
        )
    )
    assert out == ["False", "0", "True", "str", "False", "0"]


def test_uninit_without_init_creates_no_session(run_python):
    out = ok(
        run_python(
            """
            vm.vl_uninit()
            print(vm.vl_check(), vm._context_stack_depth())
            vm.vl_init([])
            print(vm._global_exec("1 + 2").to_python())
            """
        )
    )
    assert out == ["False", "0", "3"]


def test_second_init_only_rebinds(restart_engine):
    # A real restart would give this thread a new default session without x.
    vm._global_exec("keptAcrossInit = 41")
    vm.vl_init(["ignored", "arguments"])
    assert vm.vl_check()
    assert vm._global_exec("keptAcrossInit + 1").to_python() == 42


def test_start_arguments_reach_the_engine(restart_engine, tmp_path):
    vm.vl_uninit()
    vm.vl_init(["-home", str(tmp_path), "-workDir", str(tmp_path / "work")])
    assert (vm.get_home_dir(), vm.get_working_dir()) == (str(tmp_path), str(tmp_path / "work"))
    vm.vl_uninit()


@pytest.mark.parametrize(
    "args",
    [
        pytest.param(["-noSuchOption", "1"], id="unknown-option"),
        pytest.param(["-home"], id="missing-value"),
        pytest.param(["-logLevel", "LOUD"], id="bad-value"),
    ],
)
def test_failed_start_leaves_the_engine_stopped(restart_engine, args):
    vm.vl_uninit()
    with pytest.raises(RuntimeError) as info:
        vm.vl_init(args)
    assert not isinstance(info.value, vm.Error)
    assert not vm.vl_check()
    with pytest.raises(vm.InterfaceError):
        vm.get_home_dir()
    # Nothing is left half-started: a later start works.
    vm.vl_init([])
    assert vm.vl_check()
    assert vm._global_exec("1 + 1").to_python() == 2


@pytest.mark.parametrize("cycles", [1, 3])
def test_stop_start_cycles_on_one_thread(restart_engine, cycles):
    for cycle in range(cycles):
        vm._global_exec(f"beforeStop = {cycle}")
        vm.vl_uninit()
        assert not vm.vl_check()
        assert vm._context_stack_depth() == 0
        vm.vl_init([])
        # The default context is rebuilt over a new session.
        assert vm._context_stack_depth() == 1
        with pytest.raises(RuntimeError):
            vm._global_exec("beforeStop")
        assert vm._global_exec("2 * 21").to_python() == 42


def test_stop_start_seen_from_a_long_lived_thread(restart_engine):
    """A worker thread's default session from before a restart is replaced, not reused."""
    jobs, results = queue.Queue(), queue.Queue()

    def worker():
        while (job := jobs.get()) is not None:
            try:
                results.put(("ok", job()))
            except Exception as exc:  # handed to the main thread
                results.put(("error", exc))

    thread = threading.Thread(target=worker)
    thread.start()
    try:

        def on_worker(job):
            jobs.put(job)
            status, value = results.get(timeout=60)
            if status == "error":
                raise value
            return value

        on_worker(lambda: vm._global_exec("workerVar = 7"))
        assert on_worker(lambda: vm._global_exec("workerVar").to_python()) == 7
        vm.vl_uninit()
        vm.vl_init([])
        with pytest.raises(RuntimeError):
            on_worker(lambda: vm._global_exec("workerVar"))
        assert on_worker(lambda: vm._global_exec("1 + 1").to_python()) == 2
    finally:
        jobs.put(None)
        thread.join(timeout=60)


def test_stop_start_cycles_on_several_threads(restart_engine):
    errors = []

    def use_engine(n):
        try:
            for i in range(20):
                assert vm._global_exec(f"{n} * 100 + {i}").to_python() == n * 100 + i
        except Exception as exc:
            errors.append(exc)

    for _cycle in range(3):
        threads = [threading.Thread(target=use_engine, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=60)
        assert errors == []
        vm.vl_uninit()
        vm.vl_init([])


def test_shortcuts_refuse_a_stopped_engine(restart_engine):
    vm.vl_uninit()
    for call in (
        lambda: vm._global_exec("1"),
        lambda: vm._global_call("size", [1]),
        lambda: vm._global_vars({"x": 1}),
        lambda: vm._global_undef("x"),
        lambda: vm._global_sql("1", None),
    ):
        with pytest.raises(vm.InterfaceError, match=f"^{NOT_STARTED}$"):
            call()
    assert vm._context_stack_depth() == 0


def test_pyobjs_cache_released_by_uninit_and_rebuilt(restart_engine):
    vm.pyobjs_init()
    vm.pyobjs_init()
    assert vm._pyobjs_present()
    vm.vl_uninit()
    assert not vm._pyobjs_present()
    vm.pyobjs_init()
    assert vm._pyobjs_present()
    vm.vl_init([])
    s = vm.Session()
    assert s.variable({"fromCache": 5})
    assert s.exec("fromCache").to_python() == 5


def test_shutdown_hooks_run_only_while_the_engine_runs(restart_engine):
    before = vm._shutdown_hook_calls()
    vm.vl_uninit()
    assert vm._shutdown_hook_calls() == before + 1
    vm.vl_uninit()
    assert vm._shutdown_hook_calls() == before + 1
    vm.vl_init([])
    vm.vl_uninit()
    assert vm._shutdown_hook_calls() == before + 2


def test_variable_before_pyobjs_init_builds_the_cache(run_python):
    out = ok(
        run_python(
            """
            vm.vl_init([])
            s = vm.Session()
            print(s.variable({"early": 3}), s.exec("early").to_python())
            vm.vl_uninit()
            vm.vl_init([])
            s = vm.Session()
            print(s.variable({b"late": 4}), s.exec("late").to_python())
            """
        )
    )
    assert out == ["True", "3", "True", "4"]


@pytest.mark.parametrize(
    "args",
    [
        pytest.param(("node", 7, "alias"), id="values"),
        pytest.param(("", -1, ""), id="empty"),
    ],
)
def test_vl_info_stores_without_engine_effects(engine, args):
    assert vm.vl_info(*args) is None
    assert vm.vl_check()


@pytest.mark.parametrize(
    ("function", "args"),
    [
        pytest.param(vm.vl_init, ("not a list",), id="init-str"),
        pytest.param(vm.vl_init, ([1, 2],), id="init-ints"),
        pytest.param(vm.vl_info, ("a", "b", "c"), id="info-str-number"),
        pytest.param(vm.vl_info, ("a", 1), id="info-missing"),
    ],
)
def test_argument_types_refused_before_anything_runs(engine, function, args):
    with pytest.raises(TypeError):
        function(*args)
    assert vm.vl_check()


def test_concurrent_init_starts_once(run_python):
    out = ok(
        run_python(
            """
            import threading
            barrier = threading.Barrier(6)
            def start():
                barrier.wait()
                vm.vl_init([])
                vm._global_exec("1")
            threads = [threading.Thread(target=start) for _ in range(6)]
            for t in threads: t.start()
            for t in threads: t.join()
            print(vm.vl_check())
            vm.vl_uninit()
            print(vm.vl_check())
            """
        )
    )
    assert out == ["True", "False"]


@pytest.mark.parametrize(
    "body",
    [
        pytest.param("vm.vl_init([]); vm.Session().exec('1 + 1')", id="running-engine"),
        pytest.param(
            """
            vm.vl_init([])
            keep = vm.Session()
            conn = vm.DefaultSessionConnectionImpl.create()
            conn.__enter__()
            vm._global_exec("inside = 1")
            """,
            id="open-with-block-and-live-objects",
        ),
        pytest.param(
            """
            import threading
            vm.vl_init([])
            t = threading.Thread(target=lambda: vm._global_exec("1"))
            t.start(); t.join()
            """,
            id="after-thread-sessions",
        ),
        pytest.param("vm.vl_init([]); vm.vl_uninit()", id="already-stopped"),
    ],
)
def test_exit_with_engine_state_is_clean(run_python, body):
    result = run_python(textwrap.dedent(body) + "\nprint('done')")
    assert ok(result) == ["done"]
