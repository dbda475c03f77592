// Helpers shared by the vector classes: element scalars and texts, the rules for taking
// values of another type, index selection and the common messages.
#include <algorithm>
#include <string>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"
#include "vector_internal.h"

namespace kva::vecimpl {

Constant* makeScalar(DATA_TYPE type, char value) {
    // BOOL and CHAR share char storage, so the type code alone picks the scalar class.
    if (type == DT_BOOL) return new Bool(value);
    return new Char(value);
}

// The short, float and double overloads have a single scalar class each and ignore the type code.
Constant* makeScalar(DATA_TYPE, short value) { return new Short(value); }

Constant* makeScalar(DATA_TYPE type, int value) {
    // Temporal codes stored as int get their own scalar class; any other code, INT included,
    // becomes Int.
    switch (type) {
        case DT_DATE: return new Date(value);
        case DT_MONTH: return new Month(value);
        case DT_TIME: return new Time(value);
        case DT_MINUTE: return new Minute(value);
        case DT_SECOND: return new Second(value);
        case DT_DATETIME: return new DateTime(value);
        case DT_DATEHOUR: return new DateHour(value);
        default: return new Int(value);
    }
}

Constant* makeScalar(DATA_TYPE type, long long value) {
    // Among the long long codes, TIMESTAMP, NANOTIME and NANOTIMESTAMP get their own class; any
    // other code becomes Long.
    switch (type) {
        case DT_TIMESTAMP: return new Timestamp(value);
        case DT_NANOTIME: return new NanoTime(value);
        case DT_NANOTIMESTAMP: return new NanoTimestamp(value);
        default: return new Long(value);
    }
}

Constant* makeScalar(DATA_TYPE, float value) { return new Float(value); }

Constant* makeScalar(DATA_TYPE, double value) { return new Double(value); }

std::string elementText(DATA_TYPE type, char value) {
    // The char text depends on whether the element is a BOOL or a CHAR.
    return type == DT_BOOL ? Bool::toString(value) : Char::toString(value);
}

std::string elementText(DATA_TYPE, short value) { return Short::toString(value); }

// The int text follows the same code-to-class mapping as makeScalar, so a value prints as the
// scalar it would become.
std::string elementText(DATA_TYPE type, int value) {
    switch (type) {
        case DT_DATE: return Date::toString(value);
        case DT_MONTH: return Month::toString(value);
        case DT_TIME: return Time::toString(value);
        case DT_MINUTE: return Minute::toString(value);
        case DT_SECOND: return Second::toString(value);
        case DT_DATETIME: return DateTime::toString(value);
        case DT_DATEHOUR: return DateHour::toString(value);
        default: return Int::toString(value);
    }
}

std::string elementText(DATA_TYPE type, long long value) {
    switch (type) {
        case DT_TIMESTAMP: return Timestamp::toString(value);
        case DT_NANOTIME: return NanoTime::toString(value);
        case DT_NANOTIMESTAMP: return NanoTimestamp::toString(value);
        default: return Long::toString(value);
    }
}

std::string elementText(DATA_TYPE, float value) { return Float::toString(value); }

std::string elementText(DATA_TYPE, double value) { return Double::toString(value); }

// Only scalars, vectors, pairs and matrices can be sources. A VOID source holds only nulls, so any
// target takes it directly.
Acceptance acceptance(DATA_TYPE target_type, const Constant& source) {
    DATA_FORM form = source.getForm();
    if (form != DF_SCALAR && form != DF_VECTOR && form != DF_PAIR && form != DF_MATRIX) return Acceptance::REFUSED;
    DATA_TYPE source_type = source.getType();
    if (source_type == DT_VOID) return Acceptance::DIRECT;
    DATA_CATEGORY target = Util::getCategory(target_type);
    DATA_CATEGORY from = source.getCategory();
    switch (target) {
        case LOGICAL:
        case INTEGRAL:
        case FLOATING:
            // Logical, integral and floating targets take any numeric source, decimals (DENARY)
            // included. Non-numeric sources are refused.
            return (from == LOGICAL || from == INTEGRAL || from == FLOATING || from == DENARY) ? Acceptance::DIRECT
                                                                                           : Acceptance::REFUSED;
        case TEMPORAL:
            // A temporal target takes integral values and values of its own type unchanged.
            // Another temporal type is accepted only if temporal::convert between the two units
            // does not throw on a sample value of 0. For example, a DATE source into a MONTH
            // target is TEMPORAL_UNITS if convert accepts that pair and REFUSED if it throws.
            if (from == INTEGRAL || source_type == target_type) return Acceptance::DIRECT;
            if (from != TEMPORAL || !temporal::isTemporal(source_type)) return Acceptance::REFUSED;
            try {
                temporal::convert(source_type, target_type, 0);
            } catch (const RuntimeException&) {
                return Acceptance::REFUSED;
            }
            return Acceptance::TEMPORAL_UNITS;
        default:
            return Acceptance::REFUSED;
    }
}

std::string typeName(int type) { return Util::getDataTypeString(type); }

void throwOutOfRange(const char* operation, long long start, long long length, long long size) {
    throw RuntimeException(std::string(operation) + ": the run at " + std::to_string(start) + " of length " +
                           std::to_string(length) + " is outside a vector of size " + std::to_string(size) + ".");
}

void throwFillRefused(int target_type, const Constant& value) {
    throw RuntimeException("Cannot fill a vector of type " + typeName(target_type) + " with a value of type " +
                           typeName(value.getType()) + ".");
}

void throwBadIndex() {
    throw RuntimeException(
        "A vector is indexed by an integral scalar, an integral vector, a BOOL vector of its size or a pair.");
}

void throwDecimalOverflow(int decimal_type, int scale) {
    throw RuntimeException("The value does not fit " + typeName(decimal_type) + " with scale " +
                           std::to_string(scale) + ".");
}

std::vector<INDEX> selectPositions(const Constant& index, INDEX size) {
    std::vector<INDEX> positions;
    DATA_FORM form = index.getForm();
    if (form == DF_PAIR) {
        // A pair index must be integral. A null end stands for 0 or for size. On a vector of size
        // 10, 2:5 gives 2,3,4 and NULL:3 gives 0,1,2. If from is not below to, the result is
        // empty. Positions are not clamped to size.
        if (index.getCategory() != INTEGRAL) throwBadIndex();
        INDEX from = index.getIndex(0);
        INDEX to = index.getIndex(1);
        if (from == INDEX_NULL) from = 0;
        if (to == INDEX_NULL) to = size;
        for (INDEX i = from; i < to; ++i) positions.push_back(i);
        return positions;
    }
    if (form != DF_VECTOR) throwBadIndex();
    const INDEX n = index.size();
    // Flags and indices are read in blocks of BUF_SIZE, and at least 1, so the buffer stays
    // bounded for long indexes.
    const INDEX block = std::max(1, Util::BUF_SIZE);
    if (index.getCategory() == LOGICAL) {
        if (n != size) throw RuntimeException("A BOOL index must have as many elements as the vector it selects from.");
        // The buffer has at least one slot, so a zero-length index still passes a valid pointer.
        std::vector<char> buf(static_cast<std::size_t>(std::min(block, std::max(n, 1))));
        for (INDEX start = 0; start < n; start += block) {
            INDEX m = std::min(block, n - start);
            const char* flags = index.getBoolConst(start, m, buf.data());
            for (INDEX i = 0; i < m; ++i) {
                // Only a flag equal to 1 selects its position; any other byte value is skipped.
                if (flags[i] == 1) positions.push_back(start + i);
            }
        }
        return positions;
    }
    if (index.getCategory() != INTEGRAL) throwBadIndex();
    // Indices are written straight into positions, one block at a time. A block that getIndex
    // rejects throws the bad-index message.
    positions.resize(static_cast<std::size_t>(n));
    for (INDEX start = 0; start < n; start += block) {
        INDEX m = std::min(block, n - start);
        if (!index.getIndex(start, m, positions.data() + start)) throwBadIndex();
    }
    return positions;
}

}  // namespace kva::vecimpl
