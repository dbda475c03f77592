"""dump, load, dumps, loads and pickle of value objects: round trips, file objects, errors, fuzz."""

import copy
import io
import os
import pickle
import random
import struct
import subprocess
import sys

import pytest

import _velmoracpp as vm

# One script per form and type worth a round trip; nulls ride along inside the vectors.
VALUES = [
    "NULL",
    "true",
    "'a'",
    "short(-7)",
    "42",
    "int(NULL)",
    "-9000000000l",
    "2024.02.29",
    "2024.02M",
    "13:30:00.001",
    "13:30m",
    "13:30:01",
    "2024.02.29T13:30:01",
    "2024.02.29T13:30:01.123",
    "13:30:01.123456789",
    "2024.02.29T13:30:01.123456789",
    "datehour(2024.02.29T13:00:00)",
    "1.5f",
    "-2.25",
    "double(NULL)",
    '"text with \\"quotes\\" and ünïcode"',
    '""',
    "`sym",
    "blob(\"\\x00bytes\")",
    "uuid('5d212a78-cc48-e3b1-4235-b4d91473ee87')",
    "ipaddr('192.168.1.13')",
    "int128('e1671797c52e15f763380b45e841ec32')",
    "decimal32('3.14', 2)",
    "decimal64('-12345.678', 3)",
    "decimal128('1.000000000000000001', 18)",
    "duration('3d')",
    "true false NULL",
    "1 NULL 3",
    "short(1 2 NULL)",
    "1l NULL 3l",
    "1.5 NULL 2.5",
    "float(1.5 NULL)",
    "2024.01.01 NULL",
    '["a", "", NULL]',
    "`a`b`a`c",
    "int([])",
    "decimal64(['1.5', NULL], 2)",
    "[[1, 2], [3], []]",
    "(1, 'a', [2.5, 3.5], (`x, NULL))",
    "1:3",
    "matrix(1 2 3, 4 5 6)",
    "matrix(double(1 NULL), 3.5 4.5)",
    "set(1 2 3)",
    "set(`a`b)",
    'dict(["a", "b"], 1 2, true)',
    "dict(1 2, 1.5 2.5)",
    "dict(`a`b, (1, 'x'))",
    "table(1 2 3 as id, `a`b`c as sym, 1.5 NULL 3.5 as price, [\"x\", \"y\", \"z\"] as s)",
    "table(1:0, [`a, `b], [INT, STRING])",
]


def same(a, b):
    assert type(a) is type(b)
    assert (a.form, a.type) == (b.form, b.type)
    assert str(a) == str(b)


@pytest.fixture(params=VALUES)
def value(request, run):
    return run(request.param)


def test_every_path_gives_the_same_value_and_bytes(value):
    data = vm.dumps(value)
    same(vm.loads(data), value)

    f = io.BytesIO()
    assert vm.dump(value, f) is None
    assert f.getvalue() == data
    f.seek(0)
    same(vm.load(f), value)

    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        same(pickle.loads(pickle.dumps(value, protocol)), value)
    same(copy.deepcopy(value), value)


def test_flag_holds_form_and_type(run):
    data = vm.dumps(run("1 2 3"))
    flag = struct.unpack("<H", data[:2])[0]
    assert flag >> 8 == 1  # VECTOR
    assert flag & 0xFF == 4  # INT


def test_copy_owns_its_value(run):
    v = run("1 2 3")
    c = copy.copy(v)
    c[0] = 100
    assert v.to_list() == [1, 2, 3]
    assert c.to_list() == [100, 2, 3]


def test_large_values_are_written_whole(run, tmp_path):
    # Far more than one 2048-byte stream buffer: the last partial buffer must reach the file.
    for script in ["1..100001", 'string(1..20001) + "-x"', "table(1..5000 as a, string(1..5000) as b)"]:
        v = run(script)
        f = io.BytesIO()
        vm.dump(v, f)
        assert f.getvalue() == vm.dumps(v)
        f.seek(0)
        same(vm.load(f), v)
        with open(tmp_path / "value.bin", "wb") as disk:
            vm.dump(v, disk)
        with open(tmp_path / "value.bin", "rb") as disk:
            same(vm.load(disk), v)


def test_load_leaves_trailing_bytes_and_reads_from_position(run):
    v = run("`a`b")
    data = vm.dumps(v)
    same(vm.loads(data + b"trailing"), v)
    f = io.BytesIO(b"xyz" + data)
    f.seek(3)
    same(vm.load(f), v)


class Reader:
    """A file whose read answers through a function of (data, position, n)."""

    def __init__(self, data, answer):
        self.data, self.pos, self.answer = data, 0, answer

    def read(self, n):
        chunk = self.answer(self.data, self.pos, n)
        self.pos += len(chunk)
        return chunk


class RawWriter:
    """A raw file that takes at most `step` bytes per write and says how many it took."""

    def __init__(self, step):
        self.step, self.out = step, bytearray()

    def write(self, b):
        taken = bytes(b[: self.step])
        self.out += taken
        return len(taken)


def test_unusual_but_valid_files(run):
    v = run("table(1..300 as a, string(1..300) as b)")
    data = vm.dumps(v)
    readers = {
        "one byte per read": lambda d, p, n: d[p : p + 1],
        "bytearray": lambda d, p, n: bytearray(d[p : p + n]),
        "exact": lambda d, p, n: d[p : p + n],
    }
    for answer in readers.values():
        same(vm.load(Reader(data, answer)), v)

    raw = RawWriter(7)
    vm.dump(v, raw)
    assert bytes(raw.out) == data

    class NoCount:
        def __init__(self):
            self.out = bytearray()

        def write(self, b):
            self.out += b

    silent = NoCount()
    vm.dump(v, silent)
    assert bytes(silent.out) == data


def test_misbehaving_files(run):
    v = run("1..10")
    data = vm.dumps(v)

    with pytest.raises(vm.DataError):  # never copied past what was asked for
        vm.load(Reader(data, lambda d, p, n: d + b"\x00" * (n + 1)))
    with pytest.raises(TypeError):  # a text-mode file has already changed the bytes
        vm.load(Reader(data, lambda d, p, n: "abc"))
    with pytest.raises(TypeError):
        vm.load(Reader(data, lambda d, p, n: None))
    with pytest.raises(vm.DataError, match="^Failed to read flag.$"):
        vm.load(Reader(data, lambda d, p, n: b""))
    with pytest.raises(vm.DataError, match="^Failed to deserialize pybind_kelvadb Constant.$"):
        vm.load(Reader(data[:-3], lambda d, p, n: d[p : p + n]))

    class Broken:
        def read(self, n):
            raise OSError("disk gone")

        def write(self, b):
            raise OSError("disk full")

    with pytest.raises(OSError, match="disk gone"):
        vm.load(Broken())
    with pytest.raises(OSError, match="disk full"):
        vm.dump(v, Broken())
    with pytest.raises(AttributeError):
        vm.load(object())
    with pytest.raises(AttributeError):
        vm.dump(v, object())

    class Stuck:
        def write(self, b):
            return 0

    with pytest.raises(vm.DataError):
        vm.dump(v, Stuck())


@pytest.mark.parametrize(
    "data, message",
    [
        (b"", "Failed to read flag."),
        (b"\x04", "Failed to read flag."),
        (b"\x04\x00", "Failed to deserialize pybind_kelvadb Constant."),  # INT scalar, no body
        (b"\x04\x0c\x00\x00\x00\x00", "Failed to deserialize pybind_kelvadb Constant."),  # form 12
        (b"\x04\xff" + b"\x00" * 16, "Failed to deserialize pybind_kelvadb Constant."),  # form 255
        (b"\x04\x07\x00\x00\x00\x00", "Failed to deserialize pybind_kelvadb Constant."),  # form 7
        # A vector claiming 2**31 - 1 rows over 8 bytes: refused without allocating them.
        (b"\x05\x01\xff\xff\xff\x7f\x01\x00\x00\x00" + b"\x00" * 8, "Failed to deserialize pybind_kelvadb Constant."),
        # A string claiming 4 GiB - 1 bytes.
        (b"\x12\x00\xff\xff\xff\xff" + b"a" * 8, "Failed to deserialize pybind_kelvadb Constant."),
    ],
)
def test_bad_bytes(engine, data, message):
    with pytest.raises(vm.DataError) as error:
        vm.loads(data)
    assert str(error.value) == message
    with pytest.raises(vm.DataError) as error:
        vm.load(io.BytesIO(data))
    assert str(error.value) == message


def test_bad_arguments(run):
    f = io.BytesIO()
    for obj in [1, "1", None, [1]]:
        with pytest.raises(TypeError, match="^Parameter obj must be a Constant.$"):
            vm.dump(obj, f)
        with pytest.raises(TypeError, match="^Parameter obj must be a Constant.$"):
            vm.dumps(obj)
    assert f.getvalue() == b""
    for data in [bytearray(vm.dumps(run("1"))), "text", memoryview(b"ab")]:
        with pytest.raises(TypeError):
            vm.loads(data)
    with pytest.raises(vm.InterfaceError):
        vm.dumps(vm.Vector())


def test_values_without_bytes_are_refused(run):
    f = io.BytesIO()
    for script in ["def f(x){ return x + 1 }; f", "(1, def(x){ return x })"]:
        v = run(script)
        with pytest.raises(vm.DataError, match="Cannot serialize"):
            vm.dumps(v)
        with pytest.raises(vm.DataError, match="Cannot serialize"):
            vm.dump(v, f)
        with pytest.raises(vm.DataError):
            pickle.dumps(v)
    assert f.getvalue() == b""


def test_works_before_the_engine_starts():
    # No session exists yet, and pickling must not make one on a stopped engine.
    script = (
        "import _velmoracpp as vm\n"
        "v = vm.loads(vm.dumps(vm.Int(5)))\n"
        "print(type(v).__name__, v, vm.vl_check())\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60, env=env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["Int", "5", "False"]


def test_fuzz_never_crashes(run):
    """Truncated, mutated and random bytes either load or raise DataError."""
    rng = random.Random(20261213)
    seeds = [vm.dumps(run(s)) for s in VALUES]
    inputs = []
    for data in seeds:
        inputs += [data[:n] for n in range(len(data))]
    while len(inputs) < 2500:
        data = bytearray(rng.choice(seeds))
        for _ in range(rng.randint(1, 4)):
            i = rng.randrange(len(data))
            op = rng.random()
            if op < 0.5:
                data[i] = rng.randrange(256)
            elif op < 0.75:
                data[i : i + 4] = struct.pack("<i", rng.choice([-1, 0, 1, 2**31 - 1, -(2**31), rng.randrange(2**31)]))
            else:
                del data[i:]
                data += rng.randbytes(rng.randint(0, 8))
                break
        inputs.append(bytes(data))
    while len(inputs) < 3000:
        # A valid flag over random bodies reaches deeper than random flags do.
        flag = struct.pack("<BB", rng.randrange(40), rng.randrange(8))
        inputs.append(flag + rng.randbytes(rng.randint(0, 64)))

    loaded = 0
    for i, data in enumerate(inputs):
        try:
            result = vm.loads(data) if i % 5 else vm.load(io.BytesIO(data))
        except vm.DataError:
            continue
        assert isinstance(result, vm.Constant)
        str(result)
        loaded += 1
    assert loaded > 0


@pytest.mark.skipif(not os.environ.get("VELMORA_LARGE_TESTS"), reason="needs about 7 GB; set VELMORA_LARGE_TESTS=1")
def test_more_than_two_gib(run):
    v = run("take(7l, 280000000)")  # 2.24e9 bytes marshalled
    data = vm.dumps(v)
    assert len(data) > 2**31
    back = vm.loads(data)
    del data
    assert len(back) == 280000000
    assert back[279999999] == 7
