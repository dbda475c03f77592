// Empty and null-filled engine containers made from type hints, with fixed refusal texts.
#include "convert/container_factory.h"

#include <algorithm>
#include <climits>

#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/container/table.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/vector.h"
#include "module/exceptions.h"

namespace converter {

namespace {

// Every refusal in this file goes through here, so callers always get a BindDataException carrying
// one of the fixed messages below, whatever the engine reported.
[[noreturn]] void refuse(const std::string& message) { throw pybind_kelvadb::BindDataException(message); }

// Engine counts are 32-bit; larger requests are refused before they can wrap.
int checkedCount(std::int64_t count, const char* what) {
    // The range is checked before narrowing, so a request such as 3000000000 is refused instead of
    // wrapping to a negative int; zero passes, so empty containers are allowed.
    if (count < 0 || count > INT_MAX) {
        refuse(std::string("Cannot create ") + what + " with " + std::to_string(count) +
               " elements: the count must lie between 0 and 2147483647.");
    }
    return static_cast<int>(count);
}

// Only kva::RuntimeException is turned into a null result; any other exception propagates
// unchanged. Each caller checks for null and raises its own fixed refusal, so a rejected type or
// scale reads the same as a failed creation.
template <class Make>
auto engineCall(Make make) -> decltype(make()) {
    try {
        return make();
    } catch (const kva::RuntimeException&) {
        // A refused scale or type answers like a refused creation.
        return nullptr;
    }
}

std::string nameOf(const TypeHint& hint) { return getHelperTypeString(hint); }

}  // namespace

// size is the starting length and capacity the reserved room; capacity is raised to size when
// smaller, so size 5 with capacity 0 reserves 5. An unknown hint is refused before any count is
// checked, and a hint without scale passes zero.
kva::VectorSP createVector(const TypeHint& hint, std::int64_t size, std::int64_t capacity) {
    if (hint.isUnknown()) refuse("Vector creation requires a specific type.");
    const int count = checkedCount(size, "a Vector");
    const int room = checkedCount(std::max(capacity, size), "a Vector");
    kva::VectorSP vector(engineCall([&] { return kva::Util::createVector(hint.type, count, room, true, hint.scaleOrZero()); }));
    if (!vector) refuse("Cannot create a Vector with data type " + nameOf(hint) + ".");
    return vector;
}

// The first size slots receive the engine null, and the null flag is set only when at least one
// slot was written; size 0 leaves an empty vector with the flag false.
kva::VectorSP createNullVector(const TypeHint& hint, std::int64_t size, std::int64_t capacity) {
    kva::VectorSP vector = createVector(hint, size, std::max(size, capacity));
    if (size > 0) vector->fill(0, static_cast<int>(size), kva::Expression::null_);
    vector->setNullFlag(size > 0);
    return vector;
}

// The array vector starts with no rows and no values; capacity is reserved for both the row index
// and the value storage.
kva::VectorSP createArrayVector(const TypeHint& hint, std::int64_t capacity) {
    if (hint.isUnknown()) refuse("ArrayVector creation requires a specific type.");
    const int room = checkedCount(capacity, "an ArrayVector");
    kva::VectorSP vector(engineCall([&] {
        return kva::Util::createArrayVector(hint.type, 0, 0, room, room, true, hint.scaleOrZero());
    }));
    if (!vector) refuse("Cannot create an ArrayVector with data type " + nameOf(hint) + ".");
    return vector;
}

// Each dimension and their product are checked, so 50000 columns by 50000 rows is refused although
// each fits an int. Both factors are within INT_MAX at that point, so the product cannot overflow
// int64. Column capacity is at least the column count.
kva::VectorSP createMatrix(const TypeHint& hint, std::int64_t columns, std::int64_t rows, std::int64_t column_capacity) {
    if (hint.isUnknown()) refuse("Matrix creation requires a specific type.");
    const int cols = checkedCount(columns, "a Matrix");
    const int row_count = checkedCount(rows, "a Matrix");
    checkedCount(columns * rows, "a Matrix");
    const int room = checkedCount(std::max(column_capacity, columns), "a Matrix");
    kva::VectorSP matrix(engineCall([&] {
        return kva::Util::createMatrix(hint.type, cols, row_count, room, hint.scaleOrZero());
    }));
    if (!matrix) refuse("Cannot create a Matrix with data type " + nameOf(hint) + ".");
    return matrix;
}

// createMatrix has already checked columns * rows, so the cell count fits the int passed to fill.
kva::VectorSP createNullMatrix(const TypeHint& hint, std::int64_t columns, std::int64_t rows,
                               std::int64_t column_capacity) {
    kva::VectorSP matrix = createMatrix(hint, columns, rows, column_capacity);
    const std::int64_t cells = columns * rows;
    if (cells > 0) matrix->fill(0, static_cast<int>(cells), kva::Expression::null_);
    return matrix;
}

// The matrix takes the vector's type and scale, and the values are written starting at column 0,
// row 0; a false return from the engine's set becomes a refusal.
kva::VectorSP createMatrixFromVector(const kva::ConstantSP& vector, std::int64_t columns, std::int64_t rows) {
    const TypeHint hint(vector->getType(), vector->getExtraParamForType());
    kva::VectorSP matrix = createMatrix(hint, columns, rows, columns);
    if (!matrix->set(0, 0, vector)) refuse("Cannot fill a Matrix of data type " + nameOf(hint) + " from the given values.");
    return matrix;
}

// columns must hold at least column_count entries. Column i is written from row 0, and the first
// column the engine rejects stops the build with a refusal.
kva::VectorSP createMatrixFromColumns(const std::vector<kva::ConstantSP>& columns, const TypeHint& hint,
                                      std::int64_t column_count, std::int64_t row_count) {
    kva::VectorSP matrix = createMatrix(hint, column_count, row_count, column_count);
    for (std::int64_t i = 0; i < column_count; ++i) {
        if (!matrix->set(static_cast<int>(i), 0, columns[static_cast<std::size_t>(i)])) {
            refuse("Cannot fill a Matrix of data type " + nameOf(hint) + " from the given values.");
        }
    }
    return matrix;
}

// Unlike the other factories there is no unknown-type check here; a type the engine refuses still
// ends in the refusal text through engineCall.
kva::SetSP createSet(const TypeHint& hint, std::int64_t capacity) {
    const int room = checkedCount(capacity, "a Set");
    kva::SetSP set(engineCall([&] {
        return kva::Util::createSet(hint.type, kva::SymbolBaseSP(), room, hint.scaleOrZero());
    }));
    if (!set) refuse("Cannot create a Set with data type " + nameOf(hint) + ".");
    return set;
}

// Capacity is the vector's length. On a failed append the message names only the element type,
// without the scale.
kva::SetSP createSetFromVector(const kva::ConstantSP& vector) {
    kva::SetSP set = createSet(TypeHint(vector->getType(), vector->getExtraParamForType()), vector->size());
    if (!set->append(vector)) {
        refuse("Cannot create a Set with data type " + nameOf(TypeHint(vector->getType())) + ".");
    }
    return set;
}

// Both hints must be known; ordered and both scales are handed to the engine unchanged.
kva::DictionarySP createDictionary(const TypeHint& key_hint, const TypeHint& value_hint, bool ordered) {
    if (key_hint.isUnknown() || value_hint.isUnknown()) {
        refuse("Cannot create a Dictionary with keys or values of unknown type.");
    }
    kva::DictionarySP dictionary(engineCall([&] {
        return kva::Util::createDictionary(key_hint.type, kva::SymbolBaseSP(), value_hint.type, kva::SymbolBaseSP(),
                                           ordered, key_hint.scaleOrZero(), value_hint.scaleOrZero());
    }));
    if (!dictionary) {
        refuse("Cannot create a Dictionary with key type " + nameOf(key_hint) + " and value type " + nameOf(value_hint) +
               ".");
    }
    return dictionary;
}

// Key and value types and scales are read from the two vectors themselves, and a false return from
// the engine's set on the pairs becomes a refusal naming both types.
kva::DictionarySP createDictionaryFromVectors(const kva::ConstantSP& keys, const kva::ConstantSP& values, bool ordered) {
    const TypeHint key_hint(keys->getType(), keys->getExtraParamForType());
    const TypeHint value_hint(values->getType(), values->getExtraParamForType());
    kva::DictionarySP dictionary = createDictionary(key_hint, value_hint, ordered);
    if (!dictionary->set(keys, values)) {
        refuse("Cannot create a Dictionary with key type " + nameOf(key_hint) + " and value type " +
               nameOf(value_hint) + " from the given keys and values.");
    }
    return dictionary;
}

// names and columns go straight to the engine; any engine exception turns into the one generic
// message.
kva::TableSP createTableFromColumns(const std::vector<std::string>& names, const std::vector<kva::ConstantSP>& columns) {
    kva::TableSP table(engineCall([&] { return kva::Util::createTable(names, columns); }));
    if (!table) refuse("Failed to create a Table.");
    return table;
}

// start and length are plain ints, so no count check is applied; only an engine exception leads to
// the refusal.
kva::VectorSP createIndexVector(int start, int length) {
    kva::VectorSP vector(engineCall([&] { return kva::Util::createIndexVector(start, length); }));
    if (!vector) {
        refuse("Failed to create an IndexVector with start " + std::to_string(start) + " and length " +
               std::to_string(length) + ".");
    }
    return vector;
}

// The unnamed bool only tells this overload apart from the one above; the index always starts at
// 0.
kva::VectorSP createIndexVector(int length, bool) {
    kva::VectorSP vector(engineCall([&] { return kva::Util::createIndexVector(0, length); }));
    if (!vector) refuse("Failed to create an IndexVector with length " + std::to_string(length) + ".");
    return vector;
}

kva::ConstantSP makePair(const kva::ConstantSP& first, const kva::ConstantSP& second) {
    return kva::OperatorImp::pair(first, second);
}

kva::ConstantSP makeArrayVector(const kva::ConstantSP& index, const kva::ConstantSP& values) {
    return kva::OperatorImp::arrayVector(index, values);
}

// Delegates to fillRange, so the same end-of-range check applies.
void fillNull(const kva::ConstantSP& vector, std::int64_t start, std::int64_t length) {
    fillRange(vector, start, length, kva::Expression::null_);
}

// Only the end position start + length is checked, so a range ending past INT_MAX is refused; the
// value is cast to a Vector before filling.
void fillRange(const kva::ConstantSP& vector, std::int64_t start, std::int64_t length, const kva::ConstantSP& value) {
    checkedCount(start + length, "a Vector");
    vector.cast<kva::Vector>()->fill(static_cast<int>(start), static_cast<int>(length), value);
}

kva::ConstantSP getVoidConstant() { return kva::Expression::void_; }
kva::ConstantSP getDefaultConstant() { return kva::Expression::default_; }
kva::ConstantSP getNullConstant() { return kva::Expression::null_; }

// Only the low four bits of the category are compared with the ARRAY category, so higher bits do
// not affect the result.
bool isArrayVector(const kva::ConstantSP& value) { return (value->getCategory() & 0xF) == kva::ARRAY; }

}  // namespace converter
