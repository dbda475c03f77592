"""Session: running scripts, calling functions, uploading and removing variables."""

import threading

import pytest

import _velmoracpp as vm


def plain(value):
    """The plain Python form of a result: a list for vectors, else the scalar's value."""
    return value.to_list() if hasattr(value, "to_list") else value.to_python()


@pytest.mark.parametrize(
    ("script", "expected"),
    [
        pytest.param("1 + 1", 2, id="int"),
        pytest.param("3000000000l * 2", 6000000000, id="long"),
        pytest.param("1.5 * 2", 3.0, id="double"),
        pytest.param("1 < 2", True, id="bool"),
        pytest.param('"ab" + "cd"', "abcd", id="string"),
        pytest.param("00i", None, id="int-null"),
        pytest.param("NULL", None, id="void"),
        pytest.param("x = 1..4; x * x", [1, 4, 9, 16], id="vector"),
        pytest.param("sum(1..10)", 55, id="builtin"),
    ],
)
def test_exec_results(session, script, expected):
    assert plain(session.exec(script)) == expected


def test_exec_text_form_is_the_engine_string(session):
    assert str(session.exec("1 + 1")) == "2"
    assert str(session.exec('"x"')) == "x"


@pytest.mark.parametrize(
    ("values", "script", "expected"),
    [
        pytest.param({"a": 2, "b": 5}, "a * b", 10, id="ints"),
        pytest.param({b"raw": 1.5}, "raw * 2", 3.0, id="bytes-key"),
        pytest.param({"s": "text"}, "s", "text", id="str-value"),
        pytest.param({"v": [1, 2, 3]}, "sum(v)", 6, id="list-value"),
        pytest.param({}, "40 + 2", 42, id="empty-dict"),
    ],
)
def test_exec_with_vars_defines_them_first(session, values, script, expected):
    assert session.exec(script, vars=values).to_python() == expected


def test_exec_vars_none_and_empty_dict_agree(session):
    assert session.exec("7 * 6").to_python() == session.exec("7 * 6", {}).to_python()


@pytest.mark.parametrize(
    "bad_vars",
    [
        pytest.param([("a", 1)], id="list"),
        pytest.param({1: 2}, id="int-key"),
        pytest.param("a", id="str"),
    ],
)
def test_exec_vars_must_be_a_dict_with_text_keys(session, bad_vars):
    with pytest.raises(RuntimeError):
        session.exec("1", bad_vars)


def test_exec_engine_error_is_runtime_error(session):
    with pytest.raises(RuntimeError) as info:
        session.exec("undefinedName + 1")
    assert not isinstance(info.value, vm.Error)
    assert str(info.value)


@pytest.mark.parametrize(
    ("name", "args", "expected"),
    [
        pytest.param("size", ([1, 2, 3],), 3, id="list-arg"),
        pytest.param("add", (3, 9), 12, id="two-scalars"),
        pytest.param("add", (True, 2.5), 3.5, id="bool-and-float"),
        pytest.param("sum", ([1.5, None, 2.5],), 4.0, id="null-in-list"),
        pytest.param("size", ("abc",), 1, id="string-scalar"),
        pytest.param("sum", ([2**40, 1],), 2**40 + 1, id="long-list"),
    ],
)
def test_call_converts_args_and_returns_result(session, name, args, expected):
    assert session.call(name, *args).to_python() == expected


def test_call_of_user_function_and_of_a_constant_argument(session):
    session.exec("def twice(x) { return x * 2 }")
    assert session.call("twice", 21).to_python() == 42
    vector = session.exec("1..3")
    assert plain(session.call("twice", vector)) == [2, 4, 6]


def test_call_without_output_value_returns_void(session):
    session.exec("def nothing() { }")
    assert session.call("nothing").to_python() is None


def test_failed_call_is_database_error_with_session_text(session):
    output_before = vm._session_output_id(session)
    with pytest.raises(vm.DatabaseError) as info:
        session.call("noSuchFunction", 1)
    assert type(info.value) is vm.DatabaseError
    assert str(info.value) == vm._last_error_text(session)
    assert "noSuchFunction" in str(info.value)
    assert vm._session_output_id(session) == output_before
    # The session still works and its output captures again.
    assert session.call("size", [1, 2]).to_python() == 2
    assert vm._session_output_id(session) == output_before


def test_call_argument_that_cannot_convert_is_data_error(session):
    with pytest.raises(vm.DataError):
        session.call("size", object())


@pytest.mark.parametrize(
    ("values", "script", "expected"),
    [
        pytest.param({"name": 1}, "name", 1, id="str-key"),
        pytest.param({b"x": "v"}, "x", "v", id="bytes-key"),
        pytest.param({"a": 1, b"b": 2}, "a + b", 3, id="mixed-keys"),
    ],
)
def test_variable_defines_each_entry(session, values, script, expected):
    assert session.variable(values) is True
    assert session.exec(script).to_python() == expected


@pytest.mark.parametrize(
    "bad_key",
    [pytest.param(1, id="int"), pytest.param(("a",), id="tuple"), pytest.param(None, id="none")],
)
def test_variable_with_non_text_key_uploads_nothing(session, bad_key):
    with pytest.raises(vm.ProgrammingError) as info:
        session.variable({"goodBefore": 1, bad_key: 2})
    assert str(info.value) == "non-string key in upload dictionary is not allowed."
    with pytest.raises(RuntimeError):
        session.exec("goodBefore")


def test_variable_returns_the_engine_answer(session):
    assert session.variable({}) is True
    # The engine refuses a name that is not an identifier and then defines nothing.
    assert session.variable({"fine": 1, "1bad": 2}) is False
    with pytest.raises(RuntimeError):
        session.exec("fine")


def test_undef(session):
    assert session.undef("neverDefined") is None
    session.variable({"gone": 1})
    session.undef("gone")
    with pytest.raises(RuntimeError):
        session.exec("gone")


def test_sessions_do_not_share_variables(engine):
    first, second = vm.Session(), vm.Session()
    first.variable({"onlyFirst": 1})
    assert first.exec("onlyFirst").to_python() == 1
    with pytest.raises(RuntimeError):
        second.exec("onlyFirst")


def test_session_from_connection_outlives_it(engine):
    conn = vm.DefaultSessionConnectionImpl.create()
    conn.sql("shared = 5")
    lent = conn.session()
    assert type(lent) is vm.Session
    del conn
    assert lent.exec("shared").to_python() == 5


def test_session_has_no_extra_constructor_arguments(engine):
    with pytest.raises(TypeError):
        vm.Session("host")


def test_concurrent_calls_each_get_their_own_result(engine):
    """8 threads x 200 calls (every fourth one an exec): six threads share one session."""
    shared = vm.Session()
    shared.exec("def tag(a, b) { return a * 1000 + b }")
    failures = []
    barrier = threading.Barrier(8)

    def worker(n):
        own = vm.Session()
        own.exec("def tag(a, b) { return a * 1000 + b }")
        target = own if n % 4 == 3 else shared
        barrier.wait()
        for i in range(200):
            if i % 4 == 3:
                got = target.exec(f"tag({n}, {i})").to_python()
            else:
                got = target.call("tag", n, i).to_python()
            if got != n * 1000 + i:
                failures.append((n, i, got))

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not any(t.is_alive() for t in threads), "deadlock"
    assert failures == []
