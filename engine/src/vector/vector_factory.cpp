// Util's vector factories: createVector for every type code, index vectors, matrices, pairs.
#include <algorithm>
#include <climits>

#include "kva/core/decimal_math.h"
#include "kva/core/util.h"
#include "kva/vector/decimal_vector.h"
#include "kva/vector/fixed_vector.h"
#include "kva/vector/guid_vector.h"
#include "kva/vector/matrix.h"
#include "kva/vector/pair.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/void_vector.h"

namespace kva {

namespace {

// When data is given, the vector is built over the caller's buffer cast to T* and carries the
// caller's contain_null flag. Otherwise it allocates its own storage of size and capacity.
template <class V, class T>
Vector* makeFixed(DATA_TYPE type, INDEX size, INDEX capacity, void* data, bool contain_null) {
    if (data) return new V(type, size, capacity, static_cast<T*>(data), contain_null);
    return new V(type, size, capacity);
}

template <class U>
Vector* makeDecimal(int scale, INDEX size, INDEX capacity, void* data, bool contain_null) {
    // The scale must lie between 0 and the maximum for U's byte width. A scale of -1 for DECIMAL32
    // yields nullptr rather than an exception.
    if (scale < 0 || scale > decimal::maxScale(sizeof(U))) return nullptr;
    if (data) return new DecimalVector<U>(scale, size, capacity, static_cast<U*>(data), contain_null);
    return new DecimalVector<U>(scale, size, capacity);
}

// The types whose vectors can take over a caller's buffer.
Vector* createOwnedStorage(DATA_TYPE type, INDEX size, INDEX capacity, int extra, void* data, bool contain_null) {
    // Type codes are grouped by element width. BOOL and CHAR share char storage, the temporal
    // types share int or long long, and the five 16-byte types share GuidVector. extra is read
    // only as a decimal scale. Any code not listed yields nullptr.
    switch (type) {
        case DT_BOOL:
        case DT_CHAR:
            return makeFixed<FixedVector<char>, char>(type, size, capacity, data, contain_null);
        case DT_SHORT:
            return makeFixed<FixedVector<short>, short>(type, size, capacity, data, contain_null);
        case DT_INT:
        case DT_DATE:
        case DT_MONTH:
        case DT_TIME:
        case DT_MINUTE:
        case DT_SECOND:
        case DT_DATETIME:
        case DT_DATEHOUR:
            return makeFixed<FixedVector<int>, int>(type, size, capacity, data, contain_null);
        case DT_LONG:
        case DT_TIMESTAMP:
        case DT_NANOTIME:
        case DT_NANOTIMESTAMP:
            return makeFixed<FixedVector<long long>, long long>(type, size, capacity, data, contain_null);
        case DT_FLOAT:
            return makeFixed<FixedVector<float>, float>(type, size, capacity, data, contain_null);
        case DT_DOUBLE:
            return makeFixed<FixedVector<double>, double>(type, size, capacity, data, contain_null);
        case DT_UUID:
        case DT_IPADDR:
        case DT_INT128:
        case DT_COMPLEX:
        case DT_POINT:
            return makeFixed<GuidVector, Guid>(type, size, capacity, data, contain_null);
        case DT_DECIMAL32:
            return makeDecimal<int>(extra, size, capacity, data, contain_null);
        case DT_DECIMAL64:
            return makeDecimal<long long>(extra, size, capacity, data, contain_null);
        case DT_DECIMAL128:
            return makeDecimal<__int128>(extra, size, capacity, data, contain_null);
        default:
            return nullptr;
    }
}

}  // namespace

// A negative size or segmented storage yields nullptr. Capacity is raised to at least size, so
// size 10 with capacity 4 allocates room for 10.
Vector* Util::createVector(int type, INDEX size, INDEX capacity, bool, int extra, void* data, void** data_segments,
                           int, bool contain_null) {
    // Segmented storage is not one of this engine's layouts.
    if (size < 0 || data_segments) return nullptr;
    capacity = std::max(capacity, size);
    if (isArrayType(type)) {
        // Array vectors never adopt a caller's buffer; with data they yield nullptr, and without
        // it they are built through createArrayVector.
        if (data) return nullptr;
        return createArrayVector(type, size, 0, capacity, capacity, true, extra);
    }
    const auto code = static_cast<DATA_TYPE>(type);
    switch (code) {
        case DT_VOID:
            // VOID, SYMBOL, STRING, BLOB, ANY and the system types never adopt a caller's buffer.
            // A non-null data pointer makes them return nullptr.
            return data ? nullptr : new VoidVector(size);
        case DT_SYMBOL:
            // The symbol vector starts with an empty SymbolBaseSP.
            return data ? nullptr : createSymbolVector(SymbolBaseSP(), size, capacity);
        case DT_STRING:
        case DT_BLOB:
            return data ? nullptr : createStringVector(code, size, capacity);
        case DT_ANY:
        // Values of system types (code, functions, handles, ...) have no typed storage; a
        // vector of them holds references, as an ANY vector does.
        case DT_FUNCTIONDEF:
        case DT_HANDLE:
        case DT_CODE:
        case DT_DATASOURCE:
        case DT_RESOURCE:
        case DT_DICTIONARY:
        case DT_OBJECT:
            return data ? nullptr : createAnyVector(size, capacity);
        default:
            // All remaining codes go to createOwnedStorage, which also returns nullptr for codes
            // it does not know.
            return createOwnedStorage(code, size, capacity, extra, data, contain_null);
    }
}

Vector* Util::createIndexVector(INDEX start, INDEX length) {
    // The check is done in long long so that the last value, start+length-1, cannot pass INT_MAX.
    // With start INT_MAX-1 and length 3, the last value would be INT_MAX+1, so the call yields
    // nullptr. A length of 0 gives an empty vector.
    if (length < 0 || static_cast<long long>(start) + length - 1 > INT_MAX) return nullptr;
    auto* vector = new FixedVector<int>(DT_INT, length, length);
    int* data = vector->data();
    for (INDEX i = 0; i < length; ++i) data[i] = start + i;
    // Every element is a real position, so the vector is flagged as holding no nulls.
    vector->writeNullFlag(false);
    return vector;
}

Vector* Util::createMatrix(int type, int cols, int rows, int col_capacity, int extra, void* data, void** data_segments,
                           int segment_size_in_bit, bool contain_null) {
    if (cols < 0 || rows < 0 || isArrayType(type)) return nullptr;
    // Both products are computed in 64 bits before the INT_MAX check. With cols 3, rows 4 and
    // col_capacity 5 there are 12 cells and a capacity of 20. If either value passes INT_MAX, the
    // call yields nullptr.
    const long long cells = static_cast<long long>(cols) * rows;
    const long long capacity = static_cast<long long>(std::max(col_capacity, cols)) * rows;
    if (cells > INT_MAX || capacity > INT_MAX) return nullptr;
    Vector* storage = createVector(type, static_cast<INDEX>(cells), static_cast<INDEX>(capacity), true, extra, data,
                                   data_segments, segment_size_in_bit, contain_null);
    if (!storage) return nullptr;
    return new Matrix(VectorSP(storage), cols, rows);
}

Vector* Util::createPair(const ConstantSP& first, const ConstantSP& second) {
    if (!first || !second) return nullptr;
    // The pair takes the type of its values; two values of no common type make an ANY pair.
    auto build = [&](int type, int scale) -> Vector* {
        // The element vector starts empty with room for 2. It is wrapped in a VectorSP at once, so
        // every early return frees it.
        Vector* elements = createVector(type, 0, 2, true, scale);
        if (!elements) return nullptr;
        VectorSP hold(elements);
        try {
            // Each append must add exactly one element. A refused append, a thrown
            // RuntimeException or a final size other than 2 all make build return nullptr.
            if (!elements->append(first) || !elements->append(second) || elements->size() != 2) return nullptr;
        } catch (const RuntimeException&) {
            return nullptr;
        }
        return new Pair(hold);
    };
    // For two scalars the type comes from the first value, or from the second when the first is
    // VOID: (VOID, INT) builds an INT pair. If that build fails and the first value was typed, the
    // second value's type is tried. Non-scalar inputs, and any failed typed build, end in an ANY
    // pair.
    if (first->isScalar() && second->isScalar()) {
        const bool first_void = first->getType() == DT_VOID;
        const ConstantSP& typed = first_void ? second : first;
        if (Vector* pair = build(typed->getType(), typed->getTypeScale())) return pair;
        if (!first_void) {
            if (Vector* pair = build(second->getType(), second->getTypeScale())) return pair;
        }
    }
    return build(DT_ANY, 0);
}

}  // namespace kva
