"""Text escaping, joins, topics, generated names and key lookups."""

import random

import pytest

import _velmoracpp as vm


@pytest.mark.parametrize(
    ("raw", "expected"),
    [
        pytest.param(b"plain ascii", "plain ascii", id="ascii"),
        pytest.param("é€😀".encode(), "é€😀", id="valid-2-3-4-byte"),
        pytest.param(b"ab\xc3\xa9", "abé", id="valid-2-byte-at-end"),
        pytest.param(b"ab\xc3", "ab\\xC3", id="lead-byte-at-end"),
        pytest.param(b"\xc3\x28", "\\xC3(", id="lead-then-ascii"),
        pytest.param(b"\xe9", "\\xE9", id="lone-latin1"),
        pytest.param(b"\x80abc", "\\x80abc", id="stray-continuation"),
        pytest.param(b"\xf8\xff", "\\xF8\\xFF", id="never-lead-bytes"),
        pytest.param(b"\xe2\x82", "\\xE2\\x82", id="truncated-3-byte"),
        pytest.param(b"\xc0\xaf", "\\xC0\\xAF", id="overlong-2-byte"),
        pytest.param(b"\xe0\x80\xaf", "\\xE0\\x80\\xAF", id="overlong-3-byte"),
        pytest.param(b"\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF", id="overlong-4-byte"),
        pytest.param(b"\xed\xa0\x80", "\\xED\\xA0\\x80", id="surrogate"),
        pytest.param(b"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", id="above-max-code-point"),
        pytest.param(b"\xf5\x80\x80\x80", "\\xF5\\x80\\x80\\x80", id="lead-above-f4"),
        pytest.param(b"\xf4\x8f\xbf\xbf", "\U0010ffff", id="max-code-point"),
        pytest.param(b"", "", id="empty"),
    ],
)
def test_escape_invalid_utf8(raw, expected):
    assert vm._escape_invalid_utf8(raw) == expected


def test_escape_never_yields_undecodable_text():
    # The hook hands back a str, so any byte string must come back without UnicodeDecodeError,
    # and well-formed text must come back unchanged.
    rng = random.Random(20240611)
    for _ in range(2000):
        raw = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 12)))
        escaped = vm._escape_invalid_utf8(raw)
        try:
            assert escaped == raw.decode("utf-8")
        except UnicodeDecodeError:
            assert "\\x" in escaped


@pytest.mark.parametrize(
    ("separator", "parts", "expected"),
    [
        pytest.param(", ", [], "", id="none"),
        pytest.param(", ", ["a"], "a", id="one"),
        pytest.param(", ", ["a", "b", "c"], "a, b, c", id="three"),
        pytest.param("", ["a", "", "b"], "ab", id="empty-parts"),
    ],
)
def test_join_strings(separator, parts, expected):
    assert vm._join_strings(separator, parts) == expected


@pytest.mark.parametrize(
    ("host", "table", "action", "expected"),
    [
        pytest.param("", "trades", "", "<local>/trades", id="local-no-action"),
        pytest.param("", "trades", "act", "<local>/trades/act", id="local-action"),
        pytest.param("node1", "trades", "act", "node1/trades/act", id="host-action"),
        pytest.param("node1", "trades", "", "node1/trades", id="host-no-action"),
    ],
)
def test_make_topic(host, table, action, expected):
    assert vm._make_topic(host, table, action) == expected


def test_generated_names_are_usable_variable_names(session):
    names = {vm._generate_variable_name() for _ in range(300)}
    assert all(name[0].isalpha() and name.isidentifier() for name in names)
    name = sorted(names)[0]
    session.exec(f"{name} = 17")
    assert session.exec(name).to_python() == 17


def test_get_value_by_key():
    columns = {"name": ["a", "b", "c"], "qty": [10, 20, 30]}
    assert vm._get_value_by_key(columns, "name", "missing").to_python() is None
    row = str(vm._get_value_by_key(columns, "name", "b"))
    assert "20" in row and "30" not in row
