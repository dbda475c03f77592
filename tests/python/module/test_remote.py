"""Remote connections and sessions against an engine server on the loopback interface."""

import gc
import pathlib
import select
import subprocess
import threading
import time

import pandas as pd
import pytest

import _velmoracpp as vm

USER = "analyst"
PASSWORD = "pw-Xq7!c0rrect"
HOST = "127.0.0.1"


@pytest.fixture
def server(engine):
    """An in-process server with one user on a free port; stopped afterwards."""
    port = vm._start_test_server(USER, PASSWORD)
    yield port
    vm._stop_test_server(port)


@pytest.fixture
def conn(server):
    return vm.RemoteConnectionImpl.connect(HOST, server, USER, PASSWORD)


def wait_for(condition, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def column(table, name):
    return table.to_pandas()[name].tolist()


def closed_port():
    """A loopback port nothing listens on: one a stopped test server just released."""
    port = vm._start_test_server(USER, PASSWORD)
    vm._stop_test_server(port)
    return port


def test_exec_and_sql_round_trip(conn):
    remote = conn.session()
    assert remote.exec("t = table(1..6 as a, take(`x`y, 6) as b); x = 41; x + 1").to_python() == 42
    assert column(conn.sql("select a from t where b = `y"), "a") == [2, 4, 6]
    assert column(conn.sql("select a from t where a > lim and b = tag", vars={"lim": 2, "tag": "x"}), "a") == [3, 5]
    # The script ran in the server's session, not in the local one.
    with pytest.raises(RuntimeError):
        vm.Session().exec("t")


@pytest.mark.parametrize(
    ("vars", "expected"),
    [
        pytest.param(None, 10, id="none"),
        pytest.param({}, 10, id="empty-dict"),
        pytest.param({"k": 5}, 15, id="one"),
        pytest.param({"k": 5, "m": 100}, 115, id="two"),
        pytest.param({"k": 1.5, "m": True}, 12.5, id="mixed-types"),
    ],
)
def test_sql_vars_are_defined_before_the_text_runs(conn, vars, expected):
    conn.session().exec("k = 0; m = 0")
    assert conn.sql("10 + k + m", vars=vars).to_python() == expected


def test_sql_vars_carry_vectors_and_tables(conn):
    frame = pd.DataFrame({"id": [1, 2, 3], "price": [9.5, 7.25, 8.0]})
    result = conn.sql("select id from prices where price < cap and id in wanted",
                      vars={"prices": frame, "cap": 9.0, "wanted": [2, 3]})
    assert column(result, "id") == [2, 3]


def test_remote_errors_pass_through_and_the_connection_stays_usable(conn):
    with pytest.raises(RuntimeError, match="no_such_variable"):
        conn.sql("no_such_variable + 1")
    with pytest.raises(RuntimeError):
        conn.sql("1", vars={"not an identifier": 1})
    with pytest.raises(RuntimeError):
        conn.session().exec("1 +")
    assert conn.sql("1 + 2").to_python() == 3


def test_sessions_share_the_remote_session_and_outlive_the_connection(server):
    conn = vm.RemoteConnectionImpl.connect(HOST, server, USER, PASSWORD)
    first, second = conn.session(), conn.session()
    assert first is not second
    assert isinstance(first, vm.RemoteSession) and isinstance(first, vm.Session)
    first.exec("shared = 7")
    assert second.exec("shared * 2").to_python() == 14
    assert conn.sql("shared").to_python() == 7
    del conn
    gc.collect()
    assert second.exec("shared + 1").to_python() == 8
    assert vm._test_server_connections(server) == 1
    del first, second
    gc.collect()
    assert wait_for(lambda: vm._test_server_connections(server) == 0)


@pytest.mark.parametrize(
    ("action", "message"),
    [
        pytest.param(lambda c: c.__enter__(), "Unsupported __enter__ method.", id="enter"),
        pytest.param(lambda c: c.__exit__(None, None, None), "Unsupported __exit__ method.", id="exit"),
        pytest.param(lambda c: c.session().call("add", 1, 2), "Unsupported call method.", id="call"),
        pytest.param(lambda c: c.session().variable({"a": 1}), "Unsupported variable method.", id="variable"),
        pytest.param(lambda c: c.session().undef("a"), "Unsupported undef method.", id="undef"),
        pytest.param(
            lambda c: c.session().exec("1", {"a": 1}),
            "RemoteSession.exec does not support the vars parameter.",
            id="exec-vars",
        ),
        pytest.param(
            lambda c: c.session().exec("1", vars={}),
            "RemoteSession.exec does not support the vars parameter.",
            id="exec-empty-vars",
        ),
    ],
)
def test_refusals(conn, action, message):
    with pytest.raises(vm.ProgrammingError) as raised:
        action(conn)
    assert str(raised.value) == message
    assert conn.sql("1").to_python() == 1


def test_with_statement_is_refused_before_the_block_runs(conn):
    ran = []
    with pytest.raises(vm.ProgrammingError, match="Unsupported __enter__ method."):
        with conn:
            ran.append(True)
    assert ran == []
    # The context stack is untouched: local scripts still run in the default session.
    assert vm._global_exec("1 + 1").to_python() == 2


def test_the_handle_names_no_password(conn, server):
    handle = conn.__vr_constant__
    assert isinstance(handle, vm.Handle)
    assert str(handle) == f"RemoteConnection({USER}@{HOST}:{server})"
    for text in (str(handle), repr(handle), str(conn), repr(conn)):
        assert PASSWORD not in text
    with pytest.raises(AttributeError):
        conn.__vr_constant__ = None


def test_the_connection_passes_as_its_handle_to_engine_functions(conn):
    conn.session().exec("def triple(x) { return x * 3 }; 0")
    local = vm.Session()
    assert local.call("remoteRun", conn, "20 + 3").to_python() == 23
    assert local.call("remoteRun", conn, "triple", 5).to_python() == 15


@pytest.mark.parametrize(
    ("host", "port", "user", "password", "match"),
    [
        pytest.param(HOST, "server", USER, "wrong-" + PASSWORD, f"Login failed for user {USER}", id="password"),
        pytest.param(HOST, "server", USER, "", f"Login failed for user {USER}", id="empty-password"),
        pytest.param(HOST, "server", "mallory", PASSWORD, "Login failed for user mallory", id="user"),
        pytest.param(HOST, "closed", USER, PASSWORD, "Failed to connect to 127.0.0.1:", id="closed-port"),
        pytest.param(HOST, 0, USER, PASSWORD, "Failed to connect to 127.0.0.1:0", id="port-zero"),
        pytest.param(HOST, 70000, USER, PASSWORD, "Failed to connect to 127.0.0.1:70000", id="port-too-large"),
    ],
)
def test_connect_failures_are_fast_and_leave_nothing_open(server, host, port, user, password, match):
    port = {"server": server, "closed": closed_port()}.get(port, port)
    start = time.monotonic()
    with pytest.raises(RuntimeError, match=match) as raised:
        vm.RemoteConnectionImpl.connect(host, port, user, password)
    assert time.monotonic() - start < 3.0
    assert PASSWORD not in str(raised.value)
    if password:
        assert password not in str(raised.value)
    assert wait_for(lambda: vm._test_server_connections(server) == 0)


def test_connect_takes_four_positional_arguments(server):
    with pytest.raises(TypeError):
        vm.RemoteConnectionImpl.connect(HOST, server, USER)
    with pytest.raises(TypeError):
        vm.RemoteConnectionImpl.connect(HOST, str(server), USER, PASSWORD)
    with pytest.raises(TypeError):
        vm.RemoteConnectionImpl()


def test_server_shutdown_while_connected(engine):
    port = vm._start_test_server(USER, PASSWORD)
    try:
        conn = vm.RemoteConnectionImpl.connect(HOST, port, USER, PASSWORD)
        remote = conn.session()
        remote.exec("v = 1")
    finally:
        vm._stop_test_server(port)
    for call in (lambda: conn.sql("v"), lambda: remote.exec("v")):
        start = time.monotonic()
        with pytest.raises(RuntimeError, match=f"Connection to 127.0.0.1:{port} (was|is) closed"):
            call()
        assert time.monotonic() - start < 3.0
    del conn, remote
    gc.collect()


def test_concurrent_calls_on_one_connection_each_get_their_own_result(conn):
    # The interpreter lock is released while a call waits on the server, so other threads
    # run meanwhile; the handle serialises the calls themselves.
    results, errors = {}, []

    def worker(n):
        try:
            for i in range(20):
                got = conn.sql("a * 1000 + b", vars={"a": n, "b": i}).to_python()
                assert got == n * 1000 + i
            results[n] = True
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=30)
    assert not errors
    assert sorted(results) == [0, 1, 2, 3]


def test_closing_the_last_reference_closes_the_server_connection(server):
    conns = [vm.RemoteConnectionImpl.connect(HOST, server, USER, PASSWORD) for _ in range(3)]
    assert wait_for(lambda: vm._test_server_connections(server) == 3)
    # Each connection has a session of its own on the server.
    conns[0].sql("only_here = 1")
    with pytest.raises(RuntimeError):
        conns[1].sql("only_here")
    del conns
    gc.collect()
    assert wait_for(lambda: vm._test_server_connections(server) == 0)


def server_executable():
    here = pathlib.Path(vm.__file__).resolve().parent.parent / "bin" / "velmora-server"
    if here.exists():
        return here
    pytest.skip("velmora-server is not built next to the module")


def test_against_the_server_executable(engine, tmp_path):
    executable = server_executable()
    password_file = tmp_path / "password"
    password_file.write_text(PASSWORD + "\n")
    password_file.chmod(0o600)
    process = subprocess.Popen(
        [str(executable), "--port", "0", "--user", USER, "--password-file", str(password_file)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        ready, _, _ = select.select([process.stdout], [], [], 10)
        assert ready, "velmora-server printed nothing within 10 s"
        line = process.stdout.readline()
        assert line.startswith("velmora-server listening on 127.0.0.1:"), line
        port = int(line.rsplit(":", 1)[1])
        conn = vm.RemoteConnectionImpl.connect(HOST, port, USER, PASSWORD)
        assert conn.sql("x = 2; x * 21").to_python() == 42
        with pytest.raises(RuntimeError, match=f"Login failed for user {USER}"):
            vm.RemoteConnectionImpl.connect(HOST, port, USER, "nope")
        process.terminate()
        process.wait(timeout=10)
        with pytest.raises(RuntimeError, match=f"127.0.0.1:{port}"):
            conn.sql("x")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=10)
        output = process.stdout.read() + process.stderr.read()
        process.stdout.close()
        process.stderr.close()
    assert PASSWORD not in line + output
