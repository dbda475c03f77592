"""Meta code from Python: the builders of MetaCodeContextImpl, MetaCode operators and eval."""

import operator

import pytest

import _velmoracpp as vm


class Holder:
    """What a connection wrapper looks like to MetaCode.eval: a __vr_connection__ attribute."""

    def __init__(self, connection):
        self.__vr_connection__ = connection


@pytest.fixture
def conn(engine):
    connection = vm.DefaultSessionConnectionImpl.create()
    connection.sql("x = 7; t1 = table(1 2 3 as id, 10 20 30 as v); t2 = table(2 3 4 as id, 200 300 400 as w)")
    return connection


@pytest.fixture
def ctx(conn):
    """A meta-code context over conn (made while conn is current)."""
    with conn:
        return vm.MetaCodeContextImpl.create()


def plain(value):
    return value.to_list() if isinstance(value, vm.Vector) else value.to_python()


def frame(table):
    return table.to_pandas().reset_index(drop=True)


# (builder over the context, the typed script that makes the same meta code)
BUILDER_CASES = [
    ("parse", lambda c: c.parse("x + 1"), 'parseExpr("x + 1")'),
    ("col", lambda c: c.col("v"), 'sqlCol("v")'),
    ("col qualified", lambda c: c.col("v", qualifier="t1"), 'sqlCol("v", , , "t1")'),
    ("col qualified by bytes", lambda c: c.col("v", qualifier=b"t1"), 'sqlCol("v", , , "t1")'),
    ("col_alias", lambda c: c.col_alias(c.col("v"), "w"), 'sqlColAlias(sqlCol("v"), "w")'),
    ("call", lambda c: c.call(c.parse("add").eval(), c.parse("x"), 2), 'makeCall(add, parseExpr("x"), 2l)'),
    ("const", lambda c: c.const(5), "<5l>"),
    ("const vector", lambda c: c.const([1, 2]), "<1l 2l>"),
    (
        "casewhen",
        lambda c: c.casewhen([c.parse("x > 10"), c.parse("x > 5")], [c.const(1), c.const(2)], c.const(0)),
        'parseExpr("case when x > 10 then 1l when x > 5 then 2l else 0l end")',
    ),
    ("tablejoiner", lambda c: c.tablejoiner("lj", c.parse("t1"), c.parse("t2"), "id"), 'parseExpr("lj(t1, t2, \\"id\\")")'),
]


@pytest.mark.parametrize("build, script", [c[1:] for c in BUILDER_CASES], ids=[c[0] for c in BUILDER_CASES])
def test_builders_match_the_typed_script(conn, ctx, build, script):
    built = build(ctx)
    typed = conn.sql(script)
    assert isinstance(built, vm.MetaCode)
    assert str(built) == str(typed)
    assert str(built).startswith("< ") and str(built).endswith(" >")


@pytest.mark.parametrize(
    "build, script",
    [
        (lambda c: c.parse("x * 3"), "x * 3"),
        (lambda c: c.var("x") + 1, "x + 1"),
        (lambda c: c.call(c.parse("add").eval(), c.parse("x"), 2), "add(x, 2)"),
        (lambda c: c.casewhen([c.parse("x > 10"), c.parse("x > 5")], [c.const(1), c.const(2)], c.const(0)), "2l"),
        (lambda c: c.const([1, 2]), "[1l, 2l]"),
    ],
)
def test_built_code_evaluates_like_the_typed_script(conn, ctx, build, script):
    built = build(ctx)
    assert plain(built.eval(Holder(conn))) == plain(conn.sql(script))


def test_query_from_built_pieces_matches_the_typed_query(conn, ctx):
    select = [ctx.col("id"), ctx.col_alias(ctx.col("v") * 2, "vv")]
    where = ctx.col("id") > 1
    built = conn.sql("eval(sql(s, t1, w))", vars={"s": select, "w": where})
    typed = conn.sql("select id, v * 2l as vv from t1 where id > 1")
    assert frame(built).equals(frame(typed))


def test_tablejoiner_evaluates_like_the_typed_join(conn, ctx):
    typed = frame(conn.sql("lj(t1, t2, `id)"))
    by_code = ctx.tablejoiner("lj", ctx.parse("t1"), ctx.var("t2"), "id").eval(Holder(conn))
    by_value = ctx.tablejoiner("lj", conn.sql("t1"), conn.sql("t2"), "id").eval(Holder(conn))
    assert frame(by_code).equals(typed)
    assert frame(by_value).equals(typed)


def test_var_defines_a_missing_variable_once(conn, ctx):
    assert str(ctx.var("fresh")) == "< fresh >"
    assert conn.sql("fresh").is_null()
    conn.sql("fresh = 42")
    ctx.var("fresh")
    assert conn.sql("fresh").to_python() == 42


def test_builders_use_the_context_connection_without_entering(engine, conn, ctx):
    # The context was made while conn was current: its builders keep using conn's session
    # even though the default connection is current now.
    ctx.var("only_in_conn")
    assert conn.sql("only_in_conn").is_null()
    with pytest.raises(RuntimeError):
        vm.DefaultSessionConnectionImpl.create().sql("only_in_conn")


def test_table_attribute_in_a_meta_code_context(conn, ctx):
    table = conn.sql("t1")
    with ctx:
        column = table.v
    assert isinstance(column, vm.MetaCode)
    assert str(column) == "< " + table.name + ".v >"
    assert table.v.to_list() == [10, 20, 30]  # outside the context: the column itself


# (Python operator, x = 7 on the left or right, expected value)
OPERATOR_CASES = [
    ("add", lambda x: x + 2, 9),
    ("radd", lambda x: 2 + x, 9),
    ("sub", lambda x: x - 2, 5),
    ("rsub", lambda x: 10 - x, 3),
    ("mul", lambda x: x * 3, 21),
    ("rmul", lambda x: 3 * x, 21),
    ("truediv is ratio", lambda x: x / 2, 3.5),
    ("rtruediv", lambda x: 14 / x, 2.0),
    ("floordiv is division", lambda x: x // 2, 3),
    ("rfloordiv", lambda x: 15 // x, 2),
    ("mod", lambda x: x % 4, 3),
    ("rmod", lambda x: 15 % x, 1),
    ("pow", lambda x: x**2, 49.0),
    ("rpow", lambda x: 2**x, 128.0),
    ("neg", lambda x: -x, -7),
    ("abs", lambda x: abs(-x), 7),
    ("lt", lambda x: x < 8, True),
    ("le", lambda x: x <= 6, False),
    ("eq", lambda x: x == 7, True),
    ("eq reflected", lambda x: 7 == x, True),
    ("ne", lambda x: x != 7, False),
    ("gt", lambda x: x > 7, False),
    ("gt reflected", lambda x: 8 > x, True),
    ("ge", lambda x: x >= 7, True),
    ("and", lambda x: x & 3, 3),
    ("rand", lambda x: 3 & x, 3),
    ("or", lambda x: x | 8, 15),
    ("ror", lambda x: 8 | x, 15),
    ("xor", lambda x: x ^ 1, 6),
    ("rxor", lambda x: 1 ^ x, 6),
]


@pytest.mark.parametrize("apply, expected", [c[1:] for c in OPERATOR_CASES], ids=[c[0] for c in OPERATOR_CASES])
def test_operators_build_expressions(conn, ctx, apply, expected):
    with conn:
        code = apply(ctx.var("x"))
        assert isinstance(code, vm.MetaCode)
        result = code.eval().to_python()
    assert result == expected and type(result) is type(expected)


def test_operator_text_keeps_operand_order_and_division_kinds(conn, ctx):
    x, y = ctx.parse("x"), ctx.parse("y")
    with conn:
        assert str(10 - x) == str(conn.sql('binaryExpr(10l, parseExpr("x"), sub)'))
        assert str(x - 10) == str(conn.sql('binaryExpr(parseExpr("x"), 10l, sub)'))
        assert str(x / y) == str(conn.sql('binaryExpr(parseExpr("x"), parseExpr("y"), ratio)'))
        assert str(x // y) == str(conn.sql('binaryExpr(parseExpr("x"), parseExpr("y"), div)'))
        assert str(x / y) != str(x // y)
        # Combined expressions nest without evaluating anything.
        assert ((x + 1) * (x - 1)).eval().to_python() == 48


def test_operator_with_unconvertible_operand_raises_data_error(conn, ctx):
    with pytest.raises(vm.DataError):
        ctx.parse("x") + object()
    with pytest.raises(vm.DataError):
        object() - ctx.parse("x")


def test_eval_chooses_the_session(engine, conn, ctx):
    code = ctx.parse("x + 1")
    assert code.eval(Holder(conn)).to_python() == 8
    with conn:
        assert code.eval().to_python() == 8
    other = vm.DefaultSessionConnectionImpl.create()
    other.sql("x = 100")
    assert code.eval(Holder(other)).to_python() == 101
    with pytest.raises(RuntimeError):
        code.eval()  # the default session has no x


def test_value_protocol(conn, ctx):
    five = ctx.const(5)
    assert isinstance(five, vm.Scalar)
    assert str(five) == "< 5l >"
    assert repr(five) == "MetaCode(< 5l >)"
    assert five.type == vm.CODE
    assert isinstance(conn.sql("<1 + 2>"), vm.MetaCode)
    with pytest.raises(vm.NotSupportedError, match="^Cannot convert a MetaCode to python object.$"):
        five.to_python()


CAST_ERROR = RuntimeError  # what the binding library raises for an argument of the wrong class


@pytest.mark.parametrize(
    "build, error, message",
    [
        (lambda c: c.call(None, 1), vm.ProgrammingError, "not None"),
        (lambda c: c.call(3, 1), CAST_ERROR, "Unable to cast"),
        (lambda c: c.call("add", 1), CAST_ERROR, "Unable to cast"),
        (lambda c: c.casewhen([1], [c.const(1)], c.const(0)), CAST_ERROR, "Unable to cast"),
        (lambda c: c.casewhen([vm.Int(1)], [c.const(1)], c.const(0)), vm.ProgrammingError, "conditions must be MetaCode"),
        (lambda c: c.casewhen([c.parse("x")], [vm.Int(1)], c.const(0)), vm.ProgrammingError, "values must be MetaCode"),
        (lambda c: c.casewhen([c.parse("x")], [c.const(1)], vm.Int(0)), vm.ProgrammingError, "default must be MetaCode"),
        (lambda c: c.casewhen([None], [c.const(1)], c.const(0)), vm.ProgrammingError, "not None"),
        (lambda c: c.casewhen([c.parse("x")], [c.const(1)], None), vm.ProgrammingError, "not None"),
        (lambda c: c.col("v", qualifier=3), CAST_ERROR, "Unable to cast"),
        (lambda c: c.const(object()), vm.DataError, "unsupported python type"),
        (lambda c: c.parse("1 +"), RuntimeError, "Syntax Error"),
        (lambda c: c.tablejoiner("nosuch", 1, 2, 3), RuntimeError, "^Unknown table joiner: nosuch.$"),
        (lambda c: c.tablejoiner("lj", c.parse("t1")), RuntimeError, "expects 3 or 4 arguments"),
    ],
)
def test_builder_refusals(ctx, build, error, message):
    with pytest.raises(error, match=message):
        build(ctx)


@pytest.mark.parametrize(
    "conn_arg, error, message",
    [
        (Holder(None), vm.ProgrammingError, "^Invalid Connection.$"),
        (object(), AttributeError, "__vr_connection__"),
        (Holder(5), CAST_ERROR, "Unable to cast"),
    ],
)
def test_eval_refusals(ctx, conn_arg, error, message):
    with pytest.raises(error, match=message):
        ctx.const(1).eval(conn_arg)

