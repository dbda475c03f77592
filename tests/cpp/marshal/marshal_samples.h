// Sample values of every type and form, and a canonical text dump to compare round trips.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/marshal/marshal.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/array_vector.h"
#include "kva/vector/forwarding_vector.h"
#include "kva/vector/matrix.h"
#include "kva/vector/pair.h"

namespace kva::test {

/// Every type a vector can hold, VOID and ANY aside.
inline const std::vector<int>& elementTypes() {
    // The 28 element types that the fuzz seeds and the round-trip suite walk through.
    static const std::vector<int> types = {
        DT_BOOL,     DT_CHAR,   DT_SHORT,  DT_INT,      DT_LONG,        DT_DATE,       DT_MONTH,
        DT_TIME,     DT_MINUTE, DT_SECOND, DT_DATETIME, DT_TIMESTAMP,   DT_NANOTIME,   DT_NANOTIMESTAMP,
        DT_DATEHOUR, DT_FLOAT,  DT_DOUBLE, DT_SYMBOL,   DT_STRING,      DT_BLOB,       DT_UUID,
        DT_IPADDR,   DT_INT128, DT_COMPLEX, DT_POINT,   DT_DECIMAL32,   DT_DECIMAL64,  DT_DECIMAL128};
    return types;
}

// Only the three decimal types get a nonzero scale. The same value is passed wherever these
// helpers build a decimal scalar, null or vector.
inline int sampleScale(int type) {
    switch (type) {
        case DT_DECIMAL32: return 2;
        case DT_DECIMAL64: return 10;
        case DT_DECIMAL128: return 30;
        default: return 0;
    }
}

/// A value of type that differs with i; every fourth one (i % 4 == 3) is the null.
inline ConstantSP sampleScalar(int type, int i) {
    const int scale = sampleScale(type);
    // For example, i = 3, 7 and 11 give typed nulls that carry the sample scale.
    if (i % 4 == 3) return ConstantSP(Util::createNullConstant(type, scale));
    unsigned char bytes[16];
    // Shared 16 bytes for UUID, IPADDR and INT128: byte b is (i * 31 + b * 7 + 1) mod 256, so i =
    // 0 gives 1, 8, 15, ... and i = 1 gives 32, 39, 46, ....
    for (int b = 0; b < 16; ++b) bytes[b] = static_cast<unsigned char>(i * 31 + b * 7 + 1);
    switch (type) {
        case DT_BOOL: return ConstantSP(new Bool(static_cast<char>(i % 2)));
        case DT_CHAR: return ConstantSP(new Char(static_cast<char>('a' + i % 26)));
        // i % 300 bounds the result to -1 .. -29901, inside short range; i = 2 gives -201.
        case DT_SHORT: return ConstantSP(new Short(static_cast<short>(-100 * (i % 300) - 1)));
        case DT_INT: return ConstantSP(new Int(i * 1000 - 7));
        case DT_LONG: return ConstantSP(new Long(i * 1000000000000LL + 3));
        case DT_DATE: return ConstantSP(new Date(19000 + i));
        case DT_MONTH: return ConstantSP(new Month(24000 + i));
        case DT_TIME: return ConstantSP(new Time((i % 24) * 3600000 + 5));
        case DT_MINUTE: return ConstantSP(new Minute((i % 1440) + 1));
        case DT_SECOND: return ConstantSP(new Second((i % 86400) + 2));
        case DT_DATETIME: return ConstantSP(new DateTime(1700000000 + i));
        case DT_TIMESTAMP: return ConstantSP(new Timestamp(1700000000000LL + i));
        case DT_NANOTIME: return ConstantSP(new NanoTime((i % 86400) * 1000000000LL + 9));
        case DT_NANOTIMESTAMP: return ConstantSP(new NanoTimestamp(1700000000000000000LL + i));
        case DT_DATEHOUR: return ConstantSP(new DateHour(470000 + i));
        case DT_FLOAT: return ConstantSP(new Float(1.5f * static_cast<float>(i) - 0.25f));
        // The -1e-300 term makes i = 0 a tiny nonzero negative rather than zero.
        case DT_DOUBLE: return ConstantSP(new Double(3.14159 * i - 1e-300));
        // There are only three texts, sym0 to sym2, so symbol vectors repeat entries; 3000
        // elements still carry just those three distinct texts besides nulls.
        case DT_SYMBOL: return ConstantSP(new String("sym" + std::to_string(i % 3), DT_SYMBOL));
        case DT_STRING:
            // i = 1 yields a 1000-character string; the others are short, like "s2".
            return ConstantSP(new String(i == 1 ? std::string(1000, 'x') : "s" + std::to_string(i), DT_STRING));
        // Embedded zero bytes ('a', 0, 'b', 0) precede the digits, so this text only survives if
        // handled by length, not by terminator.
        case DT_BLOB: return ConstantSP(new String(std::string("a\0b\0", 4) + std::to_string(i), DT_BLOB));
        case DT_UUID: return ConstantSP(new Uuid(bytes));
        case DT_IPADDR: return ConstantSP(new IPAddr(bytes));
        case DT_INT128: return ConstantSP(new Int128(bytes));
        case DT_COMPLEX: return ConstantSP(new Complex(i, -0.5 * i));
        case DT_POINT: return ConstantSP(new Point(i + 0.5, 2.0));
        case DT_DECIMAL32: return ConstantSP(new Decimal32(scale, 125 * i + 1));
        case DT_DECIMAL64: return ConstantSP(new Decimal64(scale, 123456789012LL * i - 5));
        case DT_DECIMAL128: {
            // raw is 10^30 * (i + 1) + 7, negated for odd i: i = 1 gives -(2 * 10^30 + 7) and i =
            // 2 gives 3 * 10^30 + 7.
            __int128 raw = static_cast<__int128>(1000000000000000000LL) * 1000000000000LL * (i + 1) + 7;
            return ConstantSP(new Decimal128(scale, i % 2 ? -raw : raw));
        }
        case DT_DURATION: return ConstantSP(new Duration(DU_MINUTE, i + 1));
        // Types not listed here, VOID included, fall back to a Void scalar.
        default: return ConstantSP(new Void());
    }
}

/// n sample elements of type (nulls at every fourth position).
inline VectorSP sampleVector(int type, INDEX n) {
    // Element i is sampleScalar(type, i). An append the vector refuses throws rather than leaving
    // a short vector.
    VectorSP v(Util::createVector(type, 0, n, true, sampleScale(type)));
    for (INDEX i = 0; i < n; ++i) {
        if (!v->append(sampleScalar(type, i)))
            throw RuntimeException("sampleVector: append refused for " + Util::getDataTypeString(type));
    }
    return v;
}

/// An array vector of element type with rows of 2, 0 and 3 elements.
inline ConstantSP sampleArrayVector(int element_type) {
    VectorSP ends(Util::createVector(DT_INT, 0, 3));
    // Cumulative row ends over 5 elements give rows [0,2), an empty [2,2) and [2,5); element 3 is
    // the null sample.
    const int end_values[] = {2, 2, 5};
    ends->appendInt(end_values, 3);
    return ConstantSP(new FastArrayVector(ends, sampleVector(element_type, 5)));
}

inline VectorSP anyVector(std::vector<ConstantSP> items) { return VectorSP(new AnyVector(std::move(items))); }

// Seven columns of rows elements each. The last is an array vector whose ends 1, 2, ..., rows give
// each row one LONG, and rows = 0 yields an empty table with the same columns.
inline ConstantSP sampleTable(INDEX rows) {
    std::vector<std::string> names = {"id", "sym", "price", "note", "when", "amount", "tags"};
    VectorSP ends(Util::createVector(DT_INT, 0, rows));
    for (int r = 0; r < rows; ++r) {
        int end = r + 1;
        ends->appendInt(&end, 1);
    }
    std::vector<ConstantSP> columns = {sampleVector(DT_INT, rows),     sampleVector(DT_SYMBOL, rows),
                                       sampleVector(DT_DOUBLE, rows),  sampleVector(DT_STRING, rows),
                                       sampleVector(DT_TIMESTAMP, rows), sampleVector(DT_DECIMAL64, rows),
                                       ConstantSP(new FastArrayVector(ends, sampleVector(DT_LONG, rows)))};
    ConstantSP table(Util::createTable(names, columns));
    static_cast<Table*>(table.get())->setName("quotes");
    return table;
}

// Two lowercase hex digits per byte; cell holds the two digits plus the terminator, so "ab"
// becomes "6162".
inline std::string hexText(std::string_view bytes) {
    std::string out;
    char cell[4];
    for (unsigned char c : bytes) {
        std::snprintf(cell, sizeof(cell), "%02x", c);
        out += cell;
    }
    return out;
}

/// A canonical dump: form, type, scale and every element, recursively. Two values that dump
/// the same hold the same data.
inline std::string describe(const ConstantSP& value);

// Prints count elements starting at position offset of source. Strings, blobs and symbols go as
// hex so embedded zeros compare exactly. Other types append "!" for null, so a null is never
// confused with a value that prints the same text.
inline std::string describeElements(const Constant& source, INDEX offset, INDEX count, int type) {
    std::string out = "[";
    for (INDEX i = 0; i < count; ++i) {
        if (i) out += ",";
        const INDEX at = offset + i;
        if (type == DT_ANY) {
            out += describe(source.get(at));
        } else if (type == DT_STRING || type == DT_BLOB || type == DT_SYMBOL) {
            std::string_view text;
            out += hexText(*source.getStringConst(at, 1, &text));
        } else {
            out += source.getString(at);
            if (source.isNull(at)) out += "!";
        }
    }
    return out + "]";
}

inline std::string describe(const ConstantSP& value) {
    // A null pointer, as opposed to a null value, prints "<empty>".
    if (value.isNull()) return "<empty>";
    const int form = value->getForm();
    const int type = value->getType();
    // The header holds form, type and scale, so values that differ only in scale dump differently.
    std::string out = Util::getDataFormString(form) + "<" + Util::getDataTypeString(type) + "," +
                      std::to_string(value->getTypeScale()) + ">";
    // For a ForwardingVector, reads go to its source starting at its offset, so a view dumps the
    // elements it shows, exactly as a plain copy would.
    auto source = [&](INDEX& offset) -> const Constant& {
        offset = 0;
        if (const auto* f = dynamic_cast<const ForwardingVector*>(value.get())) {
            offset = f->offset();
            return *f->source();
        }
        return *value;
    };
    switch (form) {
        case DF_SCALAR: {
            if (type == DT_VOID) {
                const auto* v = dynamic_cast<const Void*>(value.get());
                // Three 0/1 digits for explicit null, default and nothing keep the shared marker
                // scalars apart.
                return out + "(" + std::to_string(v->isExplicitNull()) + std::to_string(v->isDefault()) +
                       std::to_string(value->isNothing()) + ")";
            }
            if (type == DT_STRING || type == DT_BLOB || type == DT_SYMBOL)
                return out + hexText(value->getStringReference().view());
            return out + value->getString() + (value->isNull() ? "!" : "");
        }
        case DF_VECTOR: {
            // Array vectors and ANY vectors dump each row or element recursively through get(i).
            if (isArrayType(type) || type == DT_ANY) {
                out += "[";
                for (INDEX i = 0; i < value->size(); ++i) out += (i ? "," : "") + describe(value->get(i));
                return out + "]";
            }
            INDEX offset;
            const Constant& s = source(offset);
            return out + describeElements(s, offset, value->size(), type);
        }
        case DF_PAIR:
        case DF_MATRIX: {
            INDEX offset;
            const Constant& s = source(offset);
            // Shape comes first, then all cells flat, so a 2x3 and a 3x2 with the same cells still
            // differ.
            out += std::to_string(value->rows()) + "x" + std::to_string(value->columns());
            out += describeElements(s, offset, value->size(), type);
            // Labels are dumped recursively, so a round trip must keep them too.
            if (form == DF_MATRIX)
                out += " rows " + describe(value->getRowLabel()) + " cols " + describe(value->getColumnLabel());
            return out;
        }
        case DF_SET: return out + describe(value->keys());
        case DF_DICTIONARY: {
            // Ordered dictionaries are marked, so ordered and unordered ones with the same entries
            // dump differently.
            const auto* d = dynamic_cast<const Dictionary*>(value.get());
            return out + (d->isOrdered() ? "ordered " : "") + describe(value->keys()) + "->" +
                   describe(value->values());
        }
        case DF_TABLE: {
            const auto* t = dynamic_cast<const Table*>(value.get());
            // Dumps the table name, then each column as name=dump in column order.
            out += "'" + t->getName() + "'";
            for (INDEX c = 0; c < t->columns(); ++c) out += " " + t->getColumnName(c) + "=" + describe(t->getColumn(c));
            return out;
        }
        // Forms not handled dump only their header followed by "?".
        default: return out + "?";
    }
}

}  // namespace kva::test
