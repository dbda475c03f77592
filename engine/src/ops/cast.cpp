// cast and its shortcuts (asInt, asLong, ..., date, timestamp): values to another type.
//
// The target is an integer scalar: a type code, or a packed decimal value
// code | scale << 16 | 0x80000000 (negative as an INT). Numbers convert by value (floating
// to integer truncates toward zero, a decimal to an integer rounds half away from zero,
// anything out of the target's range is null); text parses (unparsable text is null);
// temporal values convert between units; a decimal that does not fit its target is an
// error. A pair of types with no meaning throws "Cannot convert X to Y".
#include <memory>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernels_inline.h"
#include "kva/core/decimal_math.h"
#include "kva/core/scalar.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/array_vector.h"
#include "kva/vector/matrix.h"
#include "kva/vector/pair.h"
#include "ops_internal.h"

namespace kva {

using namespace kernel::detail;
using kernel::CHUNK_SIZE;
using kernel::Operand;
using kernel::OperandBuffer;

namespace {

// The decoded target of a cast. has_scale is set only for a packed code; otherwise castValue picks
// the decimal scale itself.
struct Target {
    DATA_TYPE type = DT_VOID;
    int scale = 0;
    bool has_scale = false;
};

// The one error for a type pair with no conversion; both codes are printed through typeName.
[[noreturn]] void cannotConvert(int from, int to) {
    throw RuntimeException("Cannot convert " + typeName(from) + " to " + typeName(to));
}

Target decodeTarget(const ConstantSP& type) {
    if (!type || !type->isScalar() || type->getCategory() != INTEGRAL)
        throw RuntimeException("The target of cast must be an integer type code");
    // A LONG code is narrowed to int before its bits are read. For example, scale 4 packs as
    // 0x80000000 | 4 << 16 | code, which decodes to type = code and scale = 4.
    const auto bits = static_cast<std::uint32_t>(type->getType() == DT_LONG ? static_cast<int>(type->getLong())
                                                                            : type->getInt());
    Target t;
    if (bits & 0x80000000u) {
        t.type = static_cast<DATA_TYPE>(bits & 0xFFFFu);
        t.scale = static_cast<int>((bits >> 16) & 0x7FFFu);
        t.has_scale = true;
    } else {
        t.type = static_cast<DATA_TYPE>(bits);
    }
    // A code counts as unknown when its type name starts with "Unknown"; such codes are rejected
    // before any conversion.
    if (Util::getDataTypeString(t.type).rfind("Unknown", 0) == 0)
        throw RuntimeException("Unknown target type code " + std::to_string(bits) + " for cast");
    return t;
}

bool isIntegralType(DATA_TYPE t) { return t >= DT_CHAR && t <= DT_LONG; }
bool isFloatingType(DATA_TYPE t) { return t == DT_FLOAT || t == DT_DOUBLE; }
bool isLiteralType(DATA_TYPE t) { return t == DT_STRING || t == DT_SYMBOL || t == DT_BLOB; }
bool isB16Type(DATA_TYPE t) { return t == DT_UUID || t == DT_INT128 || t == DT_IPADDR; }
bool isNumberType(DATA_TYPE t) { return t == DT_BOOL || isIntegralType(t) || isFloatingType(t); }

// Only spaces and tabs are stripped; other whitespace stays and makes the text unparsable.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The whole text must be consumed and errno must stay 0. So "12abc" and values outside long long
// fail here, and parseText then tries floating point.
bool parseInteger(std::string_view text, long long& out) {
    std::string s(text);
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && end == s.c_str() + s.size();
}

bool parseFloating(std::string_view text, double& out) {
    std::string s(text);
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // Text that parses to an infinity or NaN is rejected as well, so it converts to null.
    return end == s.c_str() + s.size() && std::isfinite(out);
}

/// One text as an element of a fixed-width target, written at out (the target's store).
void parseText(std::string_view raw, const Target& t, void* out) {
    // Example: " 42 " trims to "42" and parses as an integer. "1e3" fails the integer parse and
    // becomes 1000.0 via floating point. "abc" ends as null.
    const std::string_view text = trim(raw);
    const Store store = storeOf(t.type);
    // put narrows the parsed number into the target store through convertValue, which per the
    // file's rules gives null when the value is out of range.
    auto put = [&](long long v, double d, bool is_int) {
        switch (store) {
            case Store::Char:
                *static_cast<char*>(out) = is_int ? convertValue<long long, char>(v) : convertValue<double, char>(d);
                break;
            case Store::Short:
                *static_cast<short*>(out) = is_int ? convertValue<long long, short>(v) : convertValue<double, short>(d);
                break;
            case Store::Int:
                *static_cast<int*>(out) = is_int ? convertValue<long long, int>(v) : convertValue<double, int>(d);
                break;
            case Store::Long:
                *static_cast<long long*>(out) = is_int ? v : convertValue<double, long long>(d);
                break;
            case Store::Float:
                *static_cast<float*>(out) = is_int ? convertValue<long long, float>(v) : convertValue<double, float>(d);
                break;
            case Store::Double:
                *static_cast<double*>(out) = is_int ? convertValue<long long, double>(v) : d;
                break;
            default: break;
        }
    };
    if (temporal::isTemporal(t.type)) {
        long long count;
        // Unparsable temporal text becomes LONG_NULL, which put then stores at the target's width.
        if (!temporal::parse(t.type, text.data(), text.size(), count)) count = LONG_NULL;
        put(count, 0, true);
        return;
    }
    if (isDecimalType(t.type)) {
        bool ok;
        switch (t.type) {
            case DT_DECIMAL32: ok = decimal::parse(text.data(), text.size(), t.scale, *static_cast<int*>(out)); break;
            case DT_DECIMAL64:
                ok = decimal::parse(text.data(), text.size(), t.scale, *static_cast<long long*>(out));
                break;
            default: ok = decimal::parse(text.data(), text.size(), t.scale, *static_cast<__int128*>(out)); break;
        }
        // Failed or empty decimal text gives the null of the target width, whatever parse left in
        // out.
        if (!ok || text.empty()) {
            if (t.type == DT_DECIMAL32) *static_cast<int*>(out) = INT_NULL;
            else if (t.type == DT_DECIMAL64) *static_cast<long long*>(out) = LONG_NULL;
            else *static_cast<__int128*>(out) = INT128_NULL;
        }
        return;
    }
    if (isB16Type(t.type)) {
        auto* bytes = static_cast<unsigned char*>(out);
        bool ok = false;
        if (!text.empty()) {
            if (t.type == DT_UUID) ok = Uuid::parseUuid(text.data(), text.size(), bytes);
            else if (t.type == DT_INT128) ok = Int128::parseInt128(text.data(), text.size(), bytes);
            else ok = IPAddr::parseIPAddr(text.data(), text.size(), bytes);
        }
        // Unparsable 16-byte text is all zero bytes, the value isNull16 later checks for these
        // types.
        if (!ok) std::memset(bytes, 0, 16);
        return;
    }
    // "true" and "false" match in any letter case; other text counts as true when it parses to a
    // nonzero number, and as null otherwise. For example, "0.0" gives 0 and "2" gives 1.
    if (t.type == DT_BOOL) {
        std::string lower = Util::lower(std::string(text));
        double d;
        char v = CHAR_NULL;
        if (lower == "true") v = 1;
        else if (lower == "false") v = 0;
        else if (parseFloating(text, d)) v = d != 0;
        *static_cast<char*>(out) = v;
        return;
    }
    long long v;
    double d;
    if (parseInteger(text, v)) put(v, 0, true);
    else if (parseFloating(text, d)) put(0, d, false);
    else put(LONG_NULL, 0, true);
}

template <class S>
void decimalRun(const S* src, int n, int from_scale, const Target& t, void* out) {
    for (int i = 0; i < n; ++i) {
        const bool null_in = isNullValue(src[i]);
        bool ok = true;
        switch (t.type) {
            case DT_DECIMAL32: {
                int& o = static_cast<int*>(out)[i];
                if (null_in) o = INT_NULL;
                else ok = decimal::rescale(static_cast<__int128>(src[i]), from_scale, t.scale, o);
                break;
            }
            case DT_DECIMAL64: {
                long long& o = static_cast<long long*>(out)[i];
                if (null_in) o = LONG_NULL;
                else ok = decimal::rescale(static_cast<__int128>(src[i]), from_scale, t.scale, o);
                break;
            }
            default: {
                __int128& o = static_cast<__int128*>(out)[i];
                if (null_in) o = INT128_NULL;
                else ok = decimal::rescale(static_cast<__int128>(src[i]), from_scale, t.scale, o);
                break;
            }
        }
        // Unlike integer targets, a decimal that does not fit throws instead of becoming null.
        if (!ok)
            throw RuntimeException("Decimal overflow: " + decimal::toString(static_cast<__int128>(src[i]), from_scale) +
                                   " does not fit " + typeName(t.type) + "(" + std::to_string(t.scale) + ")");
    }
}

// Doubles go to the target scale through decimal::fromDouble; nulls stay null and an overflow
// throws.
void floatingToDecimal(const double* src, int n, const Target& t, void* out) {
    for (int i = 0; i < n; ++i) {
        bool ok = true;
        const bool null_in = isNullValue(src[i]);
        switch (t.type) {
            case DT_DECIMAL32: {
                int& o = static_cast<int*>(out)[i];
                if (null_in) o = INT_NULL;
                else ok = decimal::fromDouble(src[i], t.scale, o);
                break;
            }
            case DT_DECIMAL64: {
                long long& o = static_cast<long long*>(out)[i];
                if (null_in) o = LONG_NULL;
                else ok = decimal::fromDouble(src[i], t.scale, o);
                break;
            }
            default: {
                __int128& o = static_cast<__int128*>(out)[i];
                if (null_in) o = INT128_NULL;
                else ok = decimal::fromDouble(src[i], t.scale, o);
                break;
            }
        }
        if (!ok)
            throw RuntimeException("Decimal overflow: " + Double::toString(src[i]) + " does not fit " +
                                   typeName(t.type) + "(" + std::to_string(t.scale) + ")");
    }
}

/// Decimal units to whole numbers, rounded half away from zero; too large is null.
template <class S>
void decimalToLongs(const S* src, int n, int scale, long long* out) {
    for (int i = 0; i < n; ++i) {
        long long v;
        // Example: 250 at scale 2 (2.50) gives 3, and -250 gives -3. A value whose rescale fails
        // becomes LONG_NULL.
        out[i] = isNullValue(src[i]) || !decimal::rescale(static_cast<__int128>(src[i]), scale, 0, v) ? LONG_NULL : v;
    }
}

/// Convert one chunk of numeric, temporal or decimal elements to a fixed-width target.
void convertNumbers(const Operand& src, int n, const Target& t, void* out, void* scratch) {
    const DATA_TYPE from = src.type;
    const Store to_store = storeOf(t.type);
    Side side;
    // BOOL targets accept numbers and decimals only; truthify turns every nonzero value into 1 in
    // a CHAR store.
    if (t.type == DT_BOOL) {
        if (!isNumberType(from) && !isDecimalType(from)) cannotConvert(from, t.type);
        side.store = Store::Char;
        side.truthify = true;
        const void* r = toCompute(src, side, n, scratch);
        std::memcpy(out, r, static_cast<std::size_t>(n));
        return;
    }
    if (isDecimalType(t.type)) {
        if (isDecimalType(from)) {
            switch (storeOf(from)) {
                case Store::Int: decimalRun(static_cast<const int*>(src.data), n, src.scale, t, out); break;
                case Store::Long: decimalRun(static_cast<const long long*>(src.data), n, src.scale, t, out); break;
                default: decimalRun(static_cast<const __int128*>(src.data), n, src.scale, t, out); break;
            }
        } else if (isNumberType(from) && !isFloatingType(from)) {
            side.store = Store::Long;
            const auto* v = static_cast<const long long*>(toCompute(src, side, n, scratch));
            decimalRun(v, n, 0, t, out);
        } else if (isFloatingType(from)) {
            side.store = Store::Double;
            floatingToDecimal(static_cast<const double*>(toCompute(src, side, n, scratch)), n, t, out);
        } else {
            cannotConvert(from, t.type);
        }
        return;
    }
    if (temporal::isTemporal(t.type)) {
        // temporal_to asks toCompute for a unit conversion between temporal types; plain numbers
        // are taken as counts of the target's unit unchanged.
        if (temporal::isTemporal(from)) {
            side.store = to_store;
            side.temporal_to = t.type;
        } else if (isNumberType(from) && from != DT_BOOL) {
            side.store = to_store;
        } else {
            cannotConvert(from, t.type);
        }
        std::memcpy(out, toCompute(src, side, n, scratch), static_cast<std::size_t>(n) * storeSize(to_store));
        return;
    }
    // Integral and floating targets.
    if (!isNumberType(from) && !isDecimalType(from) && !temporal::isTemporal(from)) cannotConvert(from, t.type);
    // Decimal to an integral target goes through whole LONGs, rounded, placed in scratch. A
    // separate tmp buffer is then used for toCompute because scratch already holds the LONGs being
    // read.
    if (isDecimalType(from) && to_store != Store::Float && to_store != Store::Double) {
        auto* longs = static_cast<long long*>(scratch);
        switch (storeOf(from)) {
            case Store::Int: decimalToLongs(static_cast<const int*>(src.data), n, src.scale, longs); break;
            case Store::Long: decimalToLongs(static_cast<const long long*>(src.data), n, src.scale, longs); break;
            default: decimalToLongs(static_cast<const __int128*>(src.data), n, src.scale, longs); break;
        }
        Operand whole;
        whole.type = DT_LONG;
        whole.data = longs;
        side.store = to_store;
        // Sized for n 8-byte values plus 16 spare bytes.
        std::vector<unsigned char> tmp(static_cast<std::size_t>(n) * 8 + 16);
        std::memcpy(out, toCompute(whole, side, n, tmp.data()), static_cast<std::size_t>(n) * storeSize(to_store));
        return;
    }
    // Decimal to FLOAT or DOUBLE, and every plain numeric or temporal source, convert directly
    // through toCompute.
    Operand plain_src = src;
    // Temporal counts convert as the integers they are.
    if (temporal::isTemporal(from)) plain_src.type = storeOf(from) == Store::Int ? DT_INT : DT_LONG;
    side.store = to_store;
    std::memcpy(out, toCompute(plain_src, side, n, scratch), static_cast<std::size_t>(n) * storeSize(to_store));
}

// Every element is set to null, but the flag is written only when there is at least one element.
void setNulls(Vector& v) {
    const INDEX n = v.size();
    for (INDEX i = 0; i < n; ++i) v.setNull(i);
    if (n > 0) v.writeNullFlag(true);
}

/// Elements of a scalar, vector, pair or matrix as a new vector of the target type.
VectorSP convertElements(const Constant& src, const Target& t) {
    const DATA_TYPE from = src.getType();
    const INDEX n = src.isScalar() ? 1 : src.size();
    VectorSP out(Util::createVector(t.type, n, n, true, t.scale));
    if (!out) cannotConvert(from, t.type);
    // A VOID source gives a vector of nulls of the target type.
    if (from == DT_VOID) {
        setNulls(*out);
        return out;
    }
    // An ANY target stores each element as its own scalar without converting it.
    if (t.type == DT_ANY) {
        for (INDEX i = 0; i < n; ++i) out->set(i, src.isScalar() ? src.getValue() : src.get(i));
        return out;
    }
    const bool text_target = isLiteralType(t.type);
    const bool text_source = isLiteralType(from);
    // Both sides must be text or have a fixed-width store; anything else has no conversion path.
    if (!text_target && !text_source && storeOf(from) == Store::None) cannotConvert(from, t.type);
    // Two per-thread buffers: the first receives each chunk of the source, and the second is the
    // scratch used by convertNumbers.
    thread_local std::unique_ptr<OperandBuffer[]> cast_buffers;
    if (!cast_buffers) cast_buffers = std::make_unique<OperandBuffer[]>(2);
    OperandBuffer& in_buf = cast_buffers[0];
    OperandBuffer& scratch = cast_buffers[1];
    std::vector<std::string> texts;
    bool has_null = false;
    char* base = text_target ? nullptr : static_cast<char*>(out->getDataArray());
    if (!text_target && !base) cannotConvert(from, t.type);
    const int out_size = text_target ? 0 : storeSize(storeOf(t.type));
    for (INDEX offset = 0; offset < n; offset += CHUNK_SIZE) {
        const int m = static_cast<int>(std::min<INDEX>(CHUNK_SIZE, n - offset));
        char* o = base ? base + static_cast<long long>(offset) * out_size : nullptr;
        if (text_target) {
            texts.resize(static_cast<std::size_t>(m));
            if (text_source) {
                const Operand op = readInto(src, offset, m, in_buf.bytes);
                const auto* views = static_cast<const std::string_view*>(op.data);
                for (int i = 0; i < m; ++i) texts[static_cast<std::size_t>(i)].assign(views[op.scalar ? 0 : i]);
            } else {
                // A non-text source to a text target takes each element's getString form.
                for (int i = 0; i < m; ++i)
                    texts[static_cast<std::size_t>(i)] = src.isScalar() ? src.getString() : src.getString(offset + i);
            }
            // Text chunks are stored with setString; a failing store is reported as an impossible
            // conversion.
            if (!out->setString(offset, m, texts.data())) cannotConvert(from, t.type);
            continue;
        }
        if (text_source) {
            const Operand op = readInto(src, offset, m, in_buf.bytes);
            const auto* views = static_cast<const std::string_view*>(op.data);
            for (int i = 0; i < m; ++i) parseText(views[op.scalar ? 0 : i], t, o + static_cast<long long>(i) * out_size);
        } else if (isB16Type(t.type)) {
            if (!isB16Type(from)) cannotConvert(from, t.type);
            const Operand op = readInto(src, offset, m, in_buf.bytes);
            std::memcpy(o, op.data, static_cast<std::size_t>(m) * 16);
        } else {
            // A 16-byte source cannot become a number, decimal or temporal value.
            if (isB16Type(from)) cannotConvert(from, t.type);
            const Operand op = readInto(src, offset, m, in_buf.bytes);
            convertNumbers(op, m, t, o, scratch.bytes);
        }
    }
    if (text_target) {
        out->hasNull();  // scans and makes the flag exact
    } else {
        // Nulls are found by scanning the finished cells, stopping at the first one, since the
        // converters mark nulls in the data rather than through has_null.
        if (isB16Type(t.type)) {
            const auto* cells = reinterpret_cast<const unsigned char*>(base);
            for (INDEX i = 0; i < n && !has_null; ++i) has_null = isNull16(t.type, cells + 16LL * i);
        } else {
            for (INDEX i = 0; i < n && !has_null; ++i) has_null = out->isNull(i);
        }
        out->writeNullFlag(has_null);
    }
    return out;
}

ConstantSP castValue(const ConstantSP& value, const Target& t);

// Each element of an ANY vector must itself be a scalar; it is cast on its own and appended, so
// the result is a typed vector of the target type.
ConstantSP castAnyVector(const ConstantSP& value, const Target& t) {
    const INDEX n = value->size();
    // Created empty with room for n, and filled only through append.
    VectorSP out(Util::createVector(t.type, 0, n, true, t.scale));
    if (!out) cannotConvert(DT_ANY, t.type);
    for (INDEX i = 0; i < n; ++i) {
        ConstantSP element = value->get(i);
        if (!element->isScalar()) cannotConvert(DT_ANY, t.type);
        if (!out->append(castValue(element, t))) cannotConvert(element->getType(), t.type);
    }
    return out;
}

ConstantSP castValue(const ConstantSP& value, const Target& target) {
    Target t = target;
    const DATA_TYPE from = value->getType();
    if (isDecimalType(t.type)) {
        // A decimal target without a packed scale takes the source's scale if the source is
        // decimal, else 0. checkScale then validates it.
        if (!t.has_scale) t.scale = isDecimalType(from) ? value->getTypeScale() : 0;
        decimal::checkScale(t.type, t.scale);
    }
    if (t.type == DT_VOID) cannotConvert(from, t.type);
    const DATA_FORM form = value->getForm();
    // Only scalars, vectors, pairs and matrices convert; tables, sets and dictionaries throw.
    if (form != DF_SCALAR && form != DF_VECTOR && form != DF_PAIR && form != DF_MATRIX)
        throw RuntimeException("Cannot convert a " + Util::getDataFormString(form) + " to " + typeName(t.type));
    // Array vectors convert only to array types, and array types only from FastArrayVectors. The
    // flat values are cast to the element type, which is the array code minus ARRAY_TYPE_BASE, and
    // the row ends are copied over unchanged.
    if (isArrayType(from) || isArrayType(t.type)) {
        const auto* rows = dynamic_cast<const FastArrayVector*>(value.get());
        if (!rows || !isArrayType(t.type)) cannotConvert(from, t.type);
        Target element = t;
        element.type = static_cast<DATA_TYPE>(t.type - ARRAY_TYPE_BASE);
        ConstantSP flat = castValue(rows->getFlatValues(), element);
        VectorSP ends(Util::createVector(DT_INT, 0, rows->size()));
        if (rows->size() > 0) ends->appendInt(rows->getOffsets(), rows->size());
        return new FastArrayVector(ends, flat, true);
    }
    if (from == DT_ANY && form != DF_SCALAR && t.type != DT_ANY) return castAnyVector(value, t);
    // Same type (and, for decimals, same scale) returns the value's getValue without converting.
    if (from == t.type && (!isDecimalType(from) || value->getTypeScale() == t.scale)) return value->getValue();
    VectorSP cells = convertElements(*value, t);
    // The converted cells are rewrapped in the source's form; matrices keep their shape and
    // labels.
    switch (form) {
        case DF_SCALAR: return cells->get(0);
        case DF_PAIR: return new Pair(cells);
        case DF_MATRIX: {
            auto* m = new Matrix(cells, value->columns(), value->rows());
            ConstantSP hold(m);
            if (value->getRowLabel()) m->setRowLabel(value->getRowLabel());
            if (value->getColumnLabel()) m->setColumnLabel(value->getColumnLabel());
            return hold;
        }
        default: return cells;
    }
}

ConstantSP typeCode(int code) { return new Int(code); }

ConstantSP castFirst(std::vector<ConstantSP>& args, const char* name, DATA_TYPE type) {
    // Only the first argument is used; a missing or empty one throws.
    if (args.empty() || !args[0]) throw IllegalArgumentException(name, std::string(name) + " takes a value to convert");
    return OperatorImp::cast(args[0], typeCode(type));
}

}  // namespace

ConstantSP OperatorImp::cast(const ConstantSP& value, const ConstantSP& type) {
    // Decoding runs before conversion, so a bad target code throws even for values that would need
    // no conversion.
    if (!value) throw RuntimeException("The value to cast is empty");
    return castValue(value, decodeTarget(type));
}

ConstantSP OperatorImp::asInt(Heap*, std::vector<ConstantSP>& args) { return castFirst(args, "asInt", DT_INT); }
ConstantSP OperatorImp::asLong(Heap*, std::vector<ConstantSP>& args) { return castFirst(args, "asLong", DT_LONG); }
ConstantSP OperatorImp::asDouble(Heap*, std::vector<ConstantSP>& args) { return castFirst(args, "asDouble", DT_DOUBLE); }
ConstantSP OperatorImp::asSymbol(Heap*, std::vector<ConstantSP>& args) { return castFirst(args, "asSymbol", DT_SYMBOL); }
ConstantSP OperatorImp::asString(Heap*, std::vector<ConstantSP>& args) { return castFirst(args, "asString", DT_STRING); }
ConstantSP OperatorImp::date(Heap*, std::vector<ConstantSP>& args) { return castFirst(args, "date", DT_DATE); }
ConstantSP OperatorImp::timestamp(Heap*, std::vector<ConstantSP>& args) {
    return castFirst(args, "timestamp", DT_TIMESTAMP);
}

ConstantSP OperatorImp::asDecimal128(Heap*, std::vector<ConstantSP>& args) {
    if (args.empty() || !args[0]) throw IllegalArgumentException("asDecimal128", "asDecimal128 takes a value to convert");
    // The scale comes from the second argument when one is given and not VOID, otherwise from a
    // decimal source, otherwise 0.
    int scale = isDecimalType(args[0]->getType()) ? args[0]->getTypeScale() : 0;
    if (args.size() > 1 && args[1] && args[1]->getType() != DT_VOID) {
        if (!args[1]->isScalar() || args[1]->getCategory() != INTEGRAL)
            throw IllegalArgumentException("asDecimal128", "The scale of asDecimal128 must be an integer");
        scale = args[1]->getInt();
    }
    decimal::checkScale(DT_DECIMAL128, scale);
    // The scale is packed as in decodeTarget. For example, scale 4 gives 0x80000000 | 4 << 16 |
    // DT_DECIMAL128, which is passed as a negative INT.
    const auto packed = static_cast<int>(0x80000000u | (static_cast<std::uint32_t>(scale) << 16) | DT_DECIMAL128);
    return cast(args[0], typeCode(packed));
}

}  // namespace kva
