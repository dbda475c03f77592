// DecimalVector<U>: DECIMAL32/64/128 vectors.
#include "kva/vector/decimal_vector.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

#include "convert_internal.h"
#include "kva/core/decimal_math.h"
#include "kva/core/memory.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "vector_internal.h"

namespace kva {

namespace {

// Maps the storage unit to its vector type. `int` gives DT_DECIMAL32, `long long` gives
// DT_DECIMAL64, and any other unit (the `__int128` instantiation) gives DT_DECIMAL128.
template <class U>
constexpr DATA_TYPE decimalType() {
    if constexpr (std::is_same_v<U, int>) return DT_DECIMAL32;
    else if constexpr (std::is_same_v<U, long long>) return DT_DECIMAL64;
    else return DT_DECIMAL128;
}

// Uses the same mapping for the unit V of a caller's buffer, not for this vector's own unit.
// decimalPointer uses it so that an overflow error names the type that was asked for.
template <class V>
constexpr DATA_TYPE decimalTypeOfUnit() {
    return decimalType<V>();
}

// Runs in the constructors' member initializer, so a bad scale throws before any memory is
// reserved. The allowed range is 0 to decimal::maxScale(sizeof(U)) inclusive; a scale of -1 always
// throws.
template <class U>
int checkedScale(int scale) {
    if (scale < 0 || scale > decimal::maxScale(sizeof(U))) {
        throw RuntimeException("Scale " + std::to_string(scale) + " is out of the range of " +
                               vecimpl::typeName(decimalType<U>()) + " (0 to " +
                               std::to_string(decimal::maxScale(sizeof(U))) + ").");
    }
    return scale;
}

// One number of V as a BOOL byte, an integer (rounded half away from zero) or a float.
template <class To, class U>
To unitTo(U raw, int scale) {
    // BOOL only tests the raw unit against zero, so the scale plays no part: raw 1 at scale 2
    // (0.01) is true. The other targets go through fromDecimal, which turns the null unit into
    // To's null.
    if constexpr (std::is_same_v<To, bool>) {
        return raw != 0;
    } else {
        return elem::fromDecimal<To>(raw, scale);
    }
}

}  // namespace

template <class U>
DecimalVector<U>::DecimalVector(int scale, INDEX size, INDEX capacity)
    : Vector(decimalType<U>(), DENARY), scale_(checkedScale<U>(scale)) {
    // A negative size is clamped to an empty vector rather than refused. The capacity is raised to
    // at least the size, so the zeroed run below always fits.
    if (size < 0) size = 0;
    ensureCapacity(std::max(capacity, size));
    // New elements are the zero unit, which reads as 0 at any scale, not as null.
    if (size > 0) std::memset(static_cast<void*>(data_), 0, static_cast<std::size_t>(size) * sizeof(U));
    size_ = size;
}

// Adopts the caller's buffer as it is, without copying. From then on the vector owns it, and the
// destructor hands it to memory::release with capacity_ elements.
template <class U>
DecimalVector<U>::DecimalVector(int scale, INDEX size, INDEX capacity, U* data, bool contains_null)
    : Vector(decimalType<U>(), DENARY), scale_(checkedScale<U>(scale)) {
    data_ = data;
    size_ = std::max(size, 0);
    // capacity_ is kept at least size_, so writes up to size_ stay inside the bytes the release
    // call will report.
    capacity_ = std::max(capacity, size_);
    // A caller's `false` does not skip the scan: the flag becomes true if the caller says so or if
    // any element already holds the null unit.
    contains_null_ = contains_null || elem::anyNull(data_, static_cast<std::size_t>(size_));
}

template <class U>
DecimalVector<U>::~DecimalVector() {
    // The byte count passed here must match the allocation. ensureCapacity keeps capacity_ in step
    // with what the allocator actually granted.
    memory::release(data_, static_cast<std::size_t>(capacity_) * sizeof(U));
}

template <class U>
void DecimalVector<U>::ensureCapacity(INDEX capacity) {
    // Never shrinks. A request at or below the current capacity returns with the data untouched.
    if (capacity <= capacity_) return;
    std::size_t granted = 0;
    // The allocator gets the old capacity in bytes, the number of live bytes to keep (size_), and
    // the request. It reports through `granted` how many bytes it really gave, which may be more
    // than was asked.
    void* p = memory::reallocate(data_, static_cast<std::size_t>(capacity_) * sizeof(U),
                                 static_cast<std::size_t>(size_) * sizeof(U), static_cast<std::size_t>(capacity) * sizeof(U),
                                 granted);
    // The old buffer is only replaced once reallocate has succeeded, so a failed growth leaves
    // data_ and capacity_ as they were.
    if (!p) throw MemoryException();
    data_ = static_cast<U*>(p);
    // Capacity comes from the granted bytes, capped at INT_MAX because INDEX counts elements. For
    // example, 1000 granted bytes with U = long long give a capacity of 125.
    capacity_ = static_cast<INDEX>(std::min<std::size_t>(granted / sizeof(U), INT_MAX));
}

template <class U>
void DecimalVector<U>::growFor(long long required) {
    // Grows only when `required` exceeds the capacity. memory::grownCapacity chooses the new size,
    // so repeated appends do not reallocate on every call; the result is capped at INT_MAX.
    if (required > capacity_)
        ensureCapacity(static_cast<INDEX>(std::min<long long>(memory::grownCapacity(capacity_, required), INT_MAX)));
}

template <class U>
long long DecimalVector<U>::getAllocatedMemory() const {
    // Counts the object itself plus the whole reserved buffer, not just the size_ elements in use.
    return static_cast<long long>(sizeof(*this)) + static_cast<long long>(capacity_) * sizeof(U);
}

template <class U>
ConstantSP DecimalVector<U>::getInstance() const {
    // An empty vector with the same unit and scale. Its capacity request is 0, so it reserves
    // nothing until something is written.
    return ConstantSP(new DecimalVector<U>(scale_, 0, 0));
}

template <class U>
ConstantSP DecimalVector<U>::getValue() const {
    // A deep copy with capacity exactly size_. It is wrapped in a ConstantSP at once so the smart
    // pointer owns it before any further step.
    auto* copy = new DecimalVector<U>(scale_, 0, size_);
    ConstantSP hold(copy);
    if (size_ > 0) std::memcpy(static_cast<void*>(copy->data_), data_, static_cast<std::size_t>(size_) * sizeof(U));
    copy->size_ = size_;
    // The null flag is carried over unchanged rather than rescanned, since the units are
    // byte-identical.
    copy->contains_null_ = contains_null_;
    return hold;
}

template <class U>
std::string DecimalVector<U>::getString(INDEX index) const {
    // An index outside [0, size_) gives an empty string, not the text of a null.
    if (index < 0 || index >= size_) return std::string();
    return Decimal<U>::toString(scale_, data_[index]);
}

template <class U>
std::uint64_t DecimalVector<U>::hash() const {
    // The seed mixes in the type and the scale, so the same raw units at scales 1 and 2 hash
    // differently.
    std::uint64_t h = vecimpl::hashMix(static_cast<std::uint64_t>(getType()), static_cast<std::uint64_t>(scale_));
    for (INDEX i = 0; i < size_; ++i) {
        __int128 v = data_[i];
        // Each unit is widened to 128 bits and both 64-bit halves are mixed. For 32- and 64-bit
        // units the high half is only sign extension: 0 or all ones.
        h = vecimpl::hashMix(vecimpl::hashMix(h, static_cast<std::uint64_t>(v)), static_cast<std::uint64_t>(v >> 64));
    }
    return h;
}

template <class U>
bool DecimalVector<U>::equal(const ConstantSP& value) const {
    // Equality is exact on representation. The other value must be the same decimal type, a
    // vector, the same size and the same scale, so 1.5 at scale 1 and 1.50 at scale 2 compare
    // unequal.
    if (!value) return false;
    if (value.get() == this) return true;
    if (value->getType() != getType() || value->getForm() != DF_VECTOR || value->size() != size_ ||
        value->getTypeScale() != scale_)
        return false;
    // The other vector is read in blocks of Util::BUF_SIZE elements (at least 1). getBinaryConst
    // may return a pointer into its own storage or fill `buf`; either way the bytes are compared
    // as is. Nulls therefore equal nulls, because they share one unit.
    const INDEX block = std::max(1, Util::BUF_SIZE);
    // The scratch buffer holds at least one element even when the vector is empty.
    std::vector<U> buf(static_cast<std::size_t>(std::min(block, std::max(size_, 1))));
    for (INDEX start = 0; start < size_; start += block) {
        INDEX n = std::min(block, size_ - start);
        const unsigned char* other =
            value->getBinaryConst(start, n, sizeof(U), reinterpret_cast<unsigned char*>(buf.data()));
        if (std::memcmp(other, data_ + start, static_cast<std::size_t>(n) * sizeof(U)) != 0) return false;
    }
    return true;
}

template <class U>
int DecimalVector<U>::compare(INDEX index, const ConstantSP& target) const {
    // An out-of-range index counts as null. Nulls order before every value, and two nulls compare
    // equal.
    bool self_null = isNull(index);
    bool target_null = !target || target->isNull();
    if (self_null) return target_null ? 0 : -1;
    if (target_null) return 1;
    DATA_CATEGORY c = target->getCategory();
    // Exact path for integral and logical targets, and for decimals whose scale is no finer than
    // ours. The target is scaled up to our scale and compared as integers. Example: we hold raw
    // 150 at scale 2 (1.50), and a scale-1 target of 15 becomes 150, so the result is 0.
    if ((c == DENARY && target->getTypeScale() <= scale_) || c == INTEGRAL || c == LOGICAL) {
        // Exact when the target fits our scale without rounding.
        try {
            // If the target cannot be represented at our scale it throws RuntimeException. That is
            // swallowed here, and the comparison falls through to doubles.
            __int128 other = target->getDecimal128(scale_);
            __int128 mine = data_[index];
            return mine < other ? -1 : (mine > other ? 1 : 0);
        } catch (const RuntimeException&) {
        }
    }
    // Fallback for finer-scaled decimals, floating targets and overflow. Both sides become
    // doubles, so large units can lose digits.
    double a = getDouble(index);
    double b = target->getDouble();
    return a < b ? -1 : (a > b ? 1 : 0);
}

// One element.

template <class U>
char DecimalVector<U>::getBool(INDEX index) const {
    // Any nonzero unit gives 1 at any scale, so 0.01 is true.
    if (isNull(index)) return CHAR_NULL;
    return data_[index] != 0 ? 1 : 0;
}
template <class U>
char DecimalVector<U>::getChar(INDEX index) const {
    // fromDecimal rounds half away from zero: raw 250 at scale 2 (2.50) gives 3, and -250 gives
    // -3. A result outside the target range gives that type's null.
    return isNull(index) ? CHAR_NULL : elem::fromDecimal<char>(data_[index], scale_);
}
template <class U>
short DecimalVector<U>::getShort(INDEX index) const {
    return isNull(index) ? SHORT_NULL : elem::fromDecimal<short>(data_[index], scale_);
}
template <class U>
int DecimalVector<U>::getInt(INDEX index) const {
    return isNull(index) ? INT_NULL : elem::fromDecimal<int>(data_[index], scale_);
}
template <class U>
long long DecimalVector<U>::getLong(INDEX index) const {
    return isNull(index) ? LONG_NULL : elem::fromDecimal<long long>(data_[index], scale_);
}
template <class U>
INDEX DecimalVector<U>::getIndex(INDEX index) const {
    // INDEX reads share getInt's rounding and null rules.
    return getInt(index);
}
template <class U>
float DecimalVector<U>::getFloat(INDEX index) const {
    return isNull(index) ? FLOAT_NULL : elem::fromDecimal<float>(data_[index], scale_);
}
template <class U>
double DecimalVector<U>::getDouble(INDEX index) const {
    return isNull(index) ? DOUBLE_NULL : elem::fromDecimal<double>(data_[index], scale_);
}
template <class U>
bool DecimalVector<U>::isNull(INDEX index) const {
    // Every single-element getter leans on this. An index below 0 or at or past size_ reads as
    // null instead of touching memory.
    return index < 0 || index >= size_ || data_[index] == elem::nullOf<U>();
}

template <class U>
int DecimalVector<U>::getDecimal32(INDEX index, int scale) const {
    // Goes through the position overload of readDecimals (`&index` is a pointer), so an
    // out-of-range index yields null. A rescale overflow or a scale outside DECIMAL32's range
    // throws instead. Example: raw 123 at scale 2 read at scale 4 gives 12300.
    int out = INT_NULL;
    if (!readDecimals(&index, 1, scale, &out)) vecimpl::throwDecimalOverflow(DT_DECIMAL32, scale);
    return out;
}
template <class U>
long long DecimalVector<U>::getDecimal64(INDEX index, int scale) const {
    long long out = LONG_NULL;
    if (!readDecimals(&index, 1, scale, &out)) vecimpl::throwDecimalOverflow(DT_DECIMAL64, scale);
    return out;
}
template <class U>
__int128 DecimalVector<U>::getDecimal128(INDEX index, int scale) const {
    __int128 out = INT128_NULL;
    if (!readDecimals(&index, 1, scale, &out)) vecimpl::throwDecimalOverflow(DT_DECIMAL128, scale);
    return out;
}

template <class U>
ConstantSP DecimalVector<U>::get(INDEX index) const {
    // Out of range gives a null Decimal scalar of this vector's scale instead of throwing.
    if (index < 0 || index >= size_) return ConstantSP(new Decimal<U>(scale_, elem::nullOf<U>()));
    return ConstantSP(new Decimal<U>(scale_, data_[index]));
}

template <class U>
ConstantSP DecimalVector<U>::get(const ConstantSP& index) const {
    // A null index pointer throws, and a scalar index delegates to the single-element get.
    // selectPositions turns any other index into positions; positions outside the vector produce
    // null elements rather than an error.
    if (!index) vecimpl::throwBadIndex();
    if (index->isScalar()) return get(index->getIndex());
    std::vector<INDEX> positions = vecimpl::selectPositions(*index, size_);
    INDEX n = static_cast<INDEX>(positions.size());
    auto* result = new DecimalVector<U>(scale_, 0, n);
    ConstantSP hold(result);
    bool any_null = false;
    for (INDEX i = 0; i < n; ++i) {
        INDEX p = positions[static_cast<std::size_t>(i)];
        U v = p >= 0 && p < size_ ? data_[p] : elem::nullOf<U>();
        result->data_[i] = v;
        any_null |= v == elem::nullOf<U>();
    }
    result->size_ = n;
    result->contains_null_ = any_null;
    return hold;
}

// Runs and positions.

template <class U>
template <class V>
bool DecimalVector<U>::readNumbers(INDEX start, int len, V* buf) const {
    // The run must lie inside the vector, or nothing is written. Each element is converted on its
    // own with fromDecimal, so nulls and out-of-range results become V's null rather than failing
    // the call.
    if (!validRun(start, len)) return false;
    for (int i = 0; i < len; ++i) buf[i] = elem::fromDecimal<V>(data_[start + i], scale_);
    return true;
}

template <class U>
template <class V>
bool DecimalVector<U>::readNumbers(const INDEX* indices, int len, V* buf) const {
    // Only a negative length is refused. Each bad position gives V's null, so `false` never
    // reports a bad index.
    if (len < 0) return false;
    for (int i = 0; i < len; ++i) {
        INDEX p = indices[i];
        buf[i] = p >= 0 && p < size_ ? elem::fromDecimal<V>(data_[p], scale_) : elem::nullOf<V>();
    }
    return true;
}

template <class U>
template <class V>
bool DecimalVector<U>::readDecimals(INDEX start, int len, int scale, V* buf) const {
    // Refuses a run outside the vector, or a target scale outside the range of V's width, before
    // writing anything.
    if (!validRun(start, len) || scale < 0 || scale > decimal::maxScale(sizeof(V))) return false;
    // Same unit and same scale need no arithmetic, so the units are copied raw. The copy is
    // skipped when `buf` is already the vector's own storage (as decimalPointer hands out), and
    // memmove allows the two to overlap.
    if (std::is_same_v<U, V> && scale == scale_) {
        if (len > 0 && static_cast<const void*>(buf) != static_cast<const void*>(data_ + start))
            std::memmove(static_cast<void*>(buf), data_ + start, static_cast<std::size_t>(len) * sizeof(U));
        return true;
    }
    // Otherwise each unit is rescaled from scale_ to `scale`, and a null maps to V's null. On the
    // first overflow this returns false with `buf` already partly written. Example: DECIMAL32 raw
    // 12345 at scale 2, read at scale 0, gives 123.
    for (int i = 0; i < len; ++i) {
        U raw = data_[start + i];
        if (raw == elem::nullOf<U>()) {
            buf[i] = elem::nullOf<V>();
        } else if (!decimal::rescale(static_cast<__int128>(raw), scale_, scale, buf[i])) {
            return false;
        }
    }
    return true;
}

template <class U>
template <class V>
bool DecimalVector<U>::readDecimals(const INDEX* indices, int len, int scale, V* buf) const {
    // Same scale check as the run form. A position outside the vector or holding the null unit
    // gives V's null; only a rescale overflow returns false.
    if (len < 0 || scale < 0 || scale > decimal::maxScale(sizeof(V))) return false;
    for (int i = 0; i < len; ++i) {
        INDEX p = indices[i];
        if (p < 0 || p >= size_ || data_[p] == elem::nullOf<U>()) {
            buf[i] = elem::nullOf<V>();
        } else if (!decimal::rescale(static_cast<__int128>(data_[p]), scale_, scale, buf[i])) {
            return false;
        }
    }
    return true;
}

template <class U>
bool DecimalVector<U>::isNull(INDEX start, int len, char* buf) const {
    // Writes 1 for each null unit in the run and 0 otherwise; isValid below writes the inverse.
    if (!validRun(start, len)) return false;
    for (int i = 0; i < len; ++i) buf[i] = data_[start + i] == elem::nullOf<U>() ? 1 : 0;
    return true;
}
template <class U>
bool DecimalVector<U>::isValid(INDEX start, int len, char* buf) const {
    if (!validRun(start, len)) return false;
    for (int i = 0; i < len; ++i) buf[i] = data_[start + i] == elem::nullOf<U>() ? 0 : 1;
    return true;
}
template <class U>
bool DecimalVector<U>::getBool(INDEX start, int len, char* buf) const {
    if (!validRun(start, len)) return false;
    // The run has been validated, so each per-element getBool stays in range; it adds the null
    // check and the nonzero test.
    for (int i = 0; i < len; ++i) buf[i] = getBool(start + i);
    return true;
}
template <class U>
bool DecimalVector<U>::getChar(INDEX start, int len, char* buf) const {
    // The numeric run readers all share readNumbers: rounding per element, and nulls or
    // out-of-range results give the target's null.
    return readNumbers(start, len, buf);
}
template <class U>
bool DecimalVector<U>::getShort(INDEX start, int len, short* buf) const {
    return readNumbers(start, len, buf);
}
template <class U>
bool DecimalVector<U>::getInt(INDEX start, int len, int* buf) const {
    return readNumbers(start, len, buf);
}
template <class U>
bool DecimalVector<U>::getLong(INDEX start, int len, long long* buf) const {
    return readNumbers(start, len, buf);
}
template <class U>
bool DecimalVector<U>::getIndex(INDEX start, int len, INDEX* buf) const {
    return readNumbers(start, len, buf);
}
template <class U>
bool DecimalVector<U>::getFloat(INDEX start, int len, float* buf) const {
    return readNumbers(start, len, buf);
}
template <class U>
bool DecimalVector<U>::getDouble(INDEX start, int len, double* buf) const {
    return readNumbers(start, len, buf);
}
template <class U>
bool DecimalVector<U>::getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const {
    // Raw access only: the caller's unit width must equal sizeof(U), and the bytes are copied
    // without any scale conversion.
    if (unit_length != static_cast<int>(sizeof(U)) || !validRun(start, len)) return false;
    if (len > 0) std::memmove(buf, data_ + start, static_cast<std::size_t>(len) * sizeof(U));
    return true;
}
template <class U>
bool DecimalVector<U>::getDecimal32(INDEX start, int len, int scale, int* buf) const {
    return readDecimals(start, len, scale, buf);
}
template <class U>
bool DecimalVector<U>::getDecimal64(INDEX start, int len, int scale, long long* buf) const {
    return readDecimals(start, len, scale, buf);
}
template <class U>
bool DecimalVector<U>::getDecimal128(INDEX start, int len, int scale, __int128* buf) const {
    return readDecimals(start, len, scale, buf);
}

template <class U>
bool DecimalVector<U>::isNull(const INDEX* indices, int len, char* buf) const {
    // The flags are written before the length is judged, so a negative length writes nothing and
    // returns false.
    for (int i = 0; i < len; ++i) buf[i] = isNull(indices[i]) ? 1 : 0;
    return len >= 0;
}
template <class U>
bool DecimalVector<U>::isValid(const INDEX* indices, int len, char* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = isNull(indices[i]) ? 0 : 1;
    return len >= 0;
}
template <class U>
bool DecimalVector<U>::getBool(const INDEX* indices, int len, char* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = getBool(indices[i]);
    return len >= 0;
}
template <class U>
bool DecimalVector<U>::getChar(const INDEX* indices, int len, char* buf) const {
    return readNumbers(indices, len, buf);
}
template <class U>
bool DecimalVector<U>::getShort(const INDEX* indices, int len, short* buf) const {
    return readNumbers(indices, len, buf);
}
template <class U>
bool DecimalVector<U>::getInt(const INDEX* indices, int len, int* buf) const {
    return readNumbers(indices, len, buf);
}
template <class U>
bool DecimalVector<U>::getLong(const INDEX* indices, int len, long long* buf) const {
    return readNumbers(indices, len, buf);
}
template <class U>
bool DecimalVector<U>::getIndex(const INDEX* indices, int len, INDEX* buf) const {
    return readNumbers(indices, len, buf);
}
template <class U>
bool DecimalVector<U>::getFloat(const INDEX* indices, int len, float* buf) const {
    return readNumbers(indices, len, buf);
}
template <class U>
bool DecimalVector<U>::getDouble(const INDEX* indices, int len, double* buf) const {
    return readNumbers(indices, len, buf);
}
template <class U>
bool DecimalVector<U>::getDecimal32(const INDEX* indices, int len, int scale, int* buf) const {
    return readDecimals(indices, len, scale, buf);
}
template <class U>
bool DecimalVector<U>::getDecimal64(const INDEX* indices, int len, int scale, long long* buf) const {
    return readDecimals(indices, len, scale, buf);
}
template <class U>
bool DecimalVector<U>::getDecimal128(const INDEX* indices, int len, int scale, __int128* buf) const {
    return readDecimals(indices, len, scale, buf);
}

// Each Const getter fills `buf` through its run reader, always returns `buf` (never the vector's
// storage), and turns a refused run into an out-of-range exception.
#define KVA_DECIMAL_CONST(NAME, TYPE, RUN)                                        \
    template <class U>                                                            \
    const TYPE* DecimalVector<U>::NAME(INDEX start, int len, TYPE* buf) const {   \
        if (!RUN(start, len, buf)) vecimpl::throwOutOfRange(#NAME, start, len, size_); \
        return buf;                                                               \
    }
KVA_DECIMAL_CONST(getBoolConst, char, getBool)
KVA_DECIMAL_CONST(getCharConst, char, getChar)
KVA_DECIMAL_CONST(getShortConst, short, getShort)
KVA_DECIMAL_CONST(getIntConst, int, getInt)
KVA_DECIMAL_CONST(getLongConst, long long, getLong)
KVA_DECIMAL_CONST(getIndexConst, INDEX, getIndex)
KVA_DECIMAL_CONST(getFloatConst, float, getFloat)
KVA_DECIMAL_CONST(getDoubleConst, double, getDouble)
#undef KVA_DECIMAL_CONST

template <class U>
const unsigned char* DecimalVector<U>::getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const {
    // The returned pointer goes straight into this vector's storage; `buf` is ignored. The pointer
    // stays usable only until a reallocation moves data_. Any other unit width throws.
    if (!validRun(start, len)) vecimpl::throwOutOfRange("getBinaryConst", start, len, size_);
    if (unit_length == static_cast<int>(sizeof(U))) return reinterpret_cast<const unsigned char*>(data_ + start);
    throw RuntimeException("A " + vecimpl::typeName(getType()) + " element has " + std::to_string(sizeof(U)) +
                           " bytes.");
}

template <class U>
template <class V>
const V* DecimalVector<U>::decimalPointer(INDEX start, int len, int scale, V* buf) const {
    // Checks the range before branching, so both the pointer path and the conversion path reject
    // the same runs.
    if (!validRun(start, len)) vecimpl::throwOutOfRange("decimal pointer", start, len, size_);
    // `if constexpr` is needed because data_ + start is a U* and only converts to const V* when
    // the two are the same type. Same unit and scale hand out the storage itself.
    if constexpr (std::is_same_v<U, V>) {
        if (scale == scale_) return data_ + start;
    }
    // Any other unit or scale converts into `buf`. A rescale overflow or a scale outside V's range
    // throws an overflow error for V's type.
    if (!readDecimals(start, len, scale, buf)) vecimpl::throwDecimalOverflow(decimalTypeOfUnit<V>(), scale);
    return buf;
}

template <class U>
const int* DecimalVector<U>::getDecimal32Const(INDEX start, int len, int scale, int* buf) const {
    return decimalPointer(start, len, scale, buf);
}
template <class U>
const long long* DecimalVector<U>::getDecimal64Const(INDEX start, int len, int scale, long long* buf) const {
    return decimalPointer(start, len, scale, buf);
}
template <class U>
const __int128* DecimalVector<U>::getDecimal128Const(INDEX start, int len, int scale, __int128* buf) const {
    return decimalPointer(start, len, scale, buf);
}
template <class U>
int* DecimalVector<U>::getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const {
    // A Buffer getter returns either the storage itself or the converted `buf`. Writes into `buf`
    // reach the vector only through a later setDecimal call with that pointer, which writeValues
    // recognises when it is the storage.
    return const_cast<int*>(decimalPointer(start, len, scale, buf));
}
template <class U>
long long* DecimalVector<U>::getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const {
    return const_cast<long long*>(decimalPointer(start, len, scale, buf));
}
template <class U>
__int128* DecimalVector<U>::getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const {
    return const_cast<__int128*>(decimalPointer(start, len, scale, buf));
}
template <class U>
void* DecimalVector<U>::getRawBuffer(INDEX start, int len, void*) const {
    // Always the storage at `start`, whatever the third argument; the range check is the only
    // guard.
    if (!validRun(start, len)) vecimpl::throwOutOfRange("getRawBuffer", start, len, size_);
    return data_ + start;
}

// Writes.

template <class U>
template <class V>
bool DecimalVector<U>::toUnits(const V* src, int n, int from_scale, U* dst, bool& any_null) const {
    // Converts n source values into units at scale_ and reports whether any null was met. A null
    // source, including a floating NaN, becomes the null unit. A from_scale of 0 or more marks the
    // source as decimal units at that scale, while -1 marks plain numbers. It stops at the first
    // failure with `dst` partly filled, so callers convert into scratch space.
    any_null = false;
    for (int i = 0; i < n; ++i) {
        V v = src[i];
        bool null_value;
        if constexpr (std::is_floating_point_v<V>) {
            null_value = v != v || v == elem::nullOf<V>();
        } else {
            null_value = v == elem::nullOf<V>();
        }
        if (null_value) {
            dst[i] = elem::nullOf<U>();
            any_null = true;
            continue;
        }
        bool ok;
        // Decimal sources are rescaled from from_scale to scale_. A floating type passed with a
        // decimal scale is refused, since its values are not units.
        if (from_scale >= 0) {
            if constexpr (std::is_integral_v<V> || std::is_same_v<V, __int128>) {
                ok = decimal::rescale(static_cast<__int128>(v), from_scale, scale_, dst[i]);
            } else {
                ok = false;
            }
        } else {
            // Plain numbers: integers are scaled up from 0, so 7 at scale 2 becomes 700, and
            // floats go through decimal::fromDouble.
            ok = elem::toDecimal(v, scale_, dst[i]);
        }
        // The null unit is not a value: a result landing on it does not fit either.
        if (!ok || dst[i] == elem::nullOf<U>()) return false;
    }
    return true;
}

template <class U>
template <class V>
bool DecimalVector<U>::writeValues(INDEX start, int len, const V* buf, int from_scale) {
    // The run and the source scale are checked first; a from_scale above the range of V's width is
    // refused before any conversion.
    if (!validRun(start, len)) return false;
    if (from_scale >= 0 && (from_scale > decimal::maxScale(sizeof(V)))) return false;
    if constexpr (std::is_same_v<U, V>) {
        // Only the same unit, the same scale and the very pointer the Buffer getter returned
        // qualify. The data is already in place, so the only work is to set the flag if the caller
        // wrote a null.
        if (from_scale == scale_ && static_cast<const void*>(buf) == static_cast<const void*>(data_ + start)) {
            // The caller filled the pointer a Buffer getter handed out.
            if (elem::anyNull(data_ + start, static_cast<std::size_t>(len))) contains_null_ = true;
            return true;
        }
    }
    // Conversion goes into a scratch vector first, so a failure at any element leaves the stored
    // run unchanged.
    std::vector<U> units(static_cast<std::size_t>(len));
    bool any_null = false;
    if (!toUnits(buf, len, from_scale, units.data(), any_null)) return false;
    std::copy(units.begin(), units.end(), data_ + start);
    // The flag is only ever raised here. Overwriting every null with values leaves it true until
    // hasNull() rescans.
    contains_null_ |= any_null;
    return true;
}

template <class U>
template <class V>
bool DecimalVector<U>::appendValues(const V* buf, int count, int from_scale) {
    // Refused when the new size would pass INT_MAX, e.g. size_ = INT_MAX - 1 with count 2.
    if (count < 0 || static_cast<long long>(size_) + count > INT_MAX) return false;
    if (from_scale >= 0 && from_scale > decimal::maxScale(sizeof(V))) return false;
    // An empty append succeeds without converting or growing.
    if (count == 0) return true;
    std::vector<U> units(static_cast<std::size_t>(count));
    bool any_null = false;
    // Converting before growFor means a refused batch leaves size_, capacity and storage
    // untouched.
    if (!toUnits(buf, count, from_scale, units.data(), any_null)) return false;
    growFor(static_cast<long long>(size_) + count);
    std::copy(units.begin(), units.end(), data_ + size_);
    size_ += count;
    contains_null_ |= any_null;
    return true;
}

template <class U>
template <class V>
void DecimalVector<U>::writeOne(INDEX index, V v, int from_scale) {
    // The position is checked first, so a bad index throws an out-of-range error. Only a refused
    // conversion is reported as an overflow for this vector's type and scale.
    if (!validRun(index, 1)) vecimpl::throwOutOfRange("set", index, 1, size_);
    if (!writeValues(index, 1, &v, from_scale)) vecimpl::throwDecimalOverflow(getType(), scale_);
}

template <class U>
void DecimalVector<U>::setBool(INDEX index, char v) {
    // BOOL input is reduced to 0 or 1 (a null stays null), so a byte of 5 stores as 1, which is
    // unit 100 at scale 2.
    writeOne(index, v == CHAR_NULL ? CHAR_NULL : static_cast<char>(v != 0), -1);
}
template <class U>
void DecimalVector<U>::setChar(INDEX index, char v) {
    // Plain setters pass from_scale -1, so the number is taken as a whole value: setInt(i, 3) on a
    // scale-2 vector stores unit 300.
    writeOne(index, v, -1);
}
template <class U>
void DecimalVector<U>::setShort(INDEX index, short v) {
    writeOne(index, v, -1);
}
template <class U>
void DecimalVector<U>::setInt(INDEX index, int v) {
    writeOne(index, v, -1);
}
template <class U>
void DecimalVector<U>::setLong(INDEX index, long long v) {
    writeOne(index, v, -1);
}
template <class U>
void DecimalVector<U>::setIndex(INDEX index, INDEX v) {
    writeOne(index, v, -1);
}
template <class U>
void DecimalVector<U>::setFloat(INDEX index, float v) {
    writeOne(index, v, -1);
}
template <class U>
void DecimalVector<U>::setDouble(INDEX index, double v) {
    writeOne(index, v, -1);
}
template <class U>
void DecimalVector<U>::setNull(INDEX index) {
    if (!validRun(index, 1)) vecimpl::throwOutOfRange("setNull", index, 1, size_);
    // Writes the null unit directly and raises the flag; no conversion is involved.
    data_[index] = elem::nullOf<U>();
    contains_null_ = true;
}
template <class U>
void DecimalVector<U>::setDecimal32(INDEX index, int scale, int v) {
    // Decimal setters pass the source scale, so the unit is rescaled to scale_ rather than read as
    // a whole number.
    writeOne(index, v, scale);
}
template <class U>
void DecimalVector<U>::setDecimal64(INDEX index, int scale, long long v) {
    writeOne(index, v, scale);
}
template <class U>
void DecimalVector<U>::setDecimal128(INDEX index, int scale, __int128 v) {
    writeOne(index, v, scale);
}

template <class U>
bool DecimalVector<U>::readFrom(const Constant& value, INDEX src_start, INDEX len, U* dst, bool& any_null) const {
    // Reads `len` elements of another constant as units at this vector's scale. Only scalar,
    // vector, pair and matrix forms are accepted. A VOID value of any length reads as all nulls,
    // and non-numeric, non-logical categories are refused.
    any_null = false;
    DATA_FORM form = value.getForm();
    if (form != DF_SCALAR && form != DF_VECTOR && form != DF_PAIR && form != DF_MATRIX) return false;
    if (value.getType() == DT_VOID) {
        std::fill(dst, dst + len, elem::nullOf<U>());
        any_null = len > 0;
        return true;
    }
    DATA_CATEGORY c = value.getCategory();
    if (c != LOGICAL && c != INTEGRAL && c != FLOATING && c != DENARY) return false;
    if (len == 0) return true;
    // A scalar is always read from position 0, whatever src_start is.
    INDEX start = value.isScalar() ? 0 : src_start;
    bool ok;
    // The conversion itself is done by the source value's getDecimal reader for this unit width,
    // at scale_. Its result decides success, and the null flag then comes from scanning what it
    // wrote.
    if constexpr (std::is_same_v<U, int>) ok = value.getDecimal32(start, len, scale_, dst);
    else if constexpr (std::is_same_v<U, long long>) ok = value.getDecimal64(start, len, scale_, dst);
    else ok = value.getDecimal128(start, len, scale_, dst);
    if (!ok) return false;
    any_null = elem::anyNull(dst, static_cast<std::size_t>(len));
    return true;
}

template <class U>
bool DecimalVector<U>::set(INDEX index, const ConstantSP& value) {
    // Only one value is accepted: a scalar or a one-element constant, written to a position inside
    // the vector.
    if (!value || !validRun(index, 1)) return false;
    if (!value->isScalar() && value->size() != 1) return false;
    U unit;
    bool any_null = false;
    if (!readFrom(*value, 0, 1, &unit, any_null)) return false;
    data_[index] = unit;
    contains_null_ |= any_null;
    return true;
}

template <class U>
bool DecimalVector<U>::set(const ConstantSP& index, const ConstantSP& value) {
    if (!index || !value) return false;
    if (index->isScalar()) return set(index->getIndex(), value);
    // Besides a scalar, only an integral vector index is taken. The value must be a scalar or have
    // exactly one element per position.
    if (index->getForm() != DF_VECTOR || index->getCategory() != INTEGRAL) return false;
    INDEX n = index->size();
    if (!value->isScalar() && value->size() != n) return false;
    std::vector<INDEX> positions(static_cast<std::size_t>(n));
    if (n > 0 && !index->getIndex(0, n, positions.data())) return false;
    // Every position is checked before anything is written, so a single bad position leaves the
    // vector untouched.
    for (INDEX p : positions) {
        if (p < 0 || p >= size_) return false;
    }
    std::vector<U> units(static_cast<std::size_t>(n));
    bool any_null = false;
    if (!readFrom(*value, 0, n, units.data(), any_null)) return false;
    // Positions are written in order, so a repeated position keeps the value paired with its last
    // occurrence.
    for (INDEX i = 0; i < n; ++i) data_[positions[static_cast<std::size_t>(i)]] = units[static_cast<std::size_t>(i)];
    contains_null_ |= any_null;
    return true;
}

template <class U>
bool DecimalVector<U>::setBool(INDEX start, int len, const char* buf) {
    // The bytes are copied and normalised to 0, 1 or null before conversion, so any nonzero byte
    // stores as the value 1.
    if (len < 0) return false;
    std::vector<char> bools(buf, buf + len);
    elem::normalizeBoolRun(bools.data(), bools.size());
    return writeValues(start, len, bools.data(), -1);
}
template <class U>
bool DecimalVector<U>::setChar(INDEX start, int len, const char* buf) {
    return writeValues(start, len, buf, -1);
}
template <class U>
bool DecimalVector<U>::setShort(INDEX start, int len, const short* buf) {
    return writeValues(start, len, buf, -1);
}
template <class U>
bool DecimalVector<U>::setInt(INDEX start, int len, const int* buf) {
    return writeValues(start, len, buf, -1);
}
template <class U>
bool DecimalVector<U>::setLong(INDEX start, int len, const long long* buf) {
    return writeValues(start, len, buf, -1);
}
template <class U>
bool DecimalVector<U>::setIndex(INDEX start, int len, const INDEX* buf) {
    return writeValues(start, len, buf, -1);
}
template <class U>
bool DecimalVector<U>::setFloat(INDEX start, int len, const float* buf) {
    return writeValues(start, len, buf, -1);
}
template <class U>
bool DecimalVector<U>::setDouble(INDEX start, int len, const double* buf) {
    return writeValues(start, len, buf, -1);
}
template <class U>
bool DecimalVector<U>::setRawData(INDEX start, int len, const void* buf) {
    // Raw data counts as units at this vector's own scale, so the aliasing shortcut in writeValues
    // applies when `buf` is the storage.
    return writeValues(start, len, static_cast<const U*>(buf), scale_);
}
template <class U>
bool DecimalVector<U>::setDecimal32(INDEX start, int len, int scale, const int* buf) {
    return writeValues(start, len, buf, scale);
}
template <class U>
bool DecimalVector<U>::setDecimal64(INDEX start, int len, int scale, const long long* buf) {
    return writeValues(start, len, buf, scale);
}
template <class U>
bool DecimalVector<U>::setDecimal128(INDEX start, int len, int scale, const __int128* buf) {
    return writeValues(start, len, buf, scale);
}

template <class U>
void DecimalVector<U>::nullFill(const ConstantSP& value) {
    // The hasNull() call rescans and refreshes the flag, so a vector with no nulls returns at
    // once.
    if (!value || !hasNull()) return;
    U unit;
    bool any_null = false;
    // A fill value that cannot be converted leaves the vector unchanged.
    if (!readFrom(*value, 0, 1, &unit, any_null)) return;
    for (INDEX i = 0; i < size_; ++i) {
        if (data_[i] == elem::nullOf<U>()) data_[i] = unit;
    }
    // After the fill the only nulls left come from a null fill value, so the flag is set from that
    // alone.
    contains_null_ = any_null;
}

template <class U>
bool DecimalVector<U>::hasNull() {
    // Scans all size_ elements on each call and stores the answer, so a flag raised earlier is
    // corrected here.
    contains_null_ = elem::anyNull(data_, static_cast<std::size_t>(size_));
    return contains_null_;
}

template <class U>
bool DecimalVector<U>::hasNull(INDEX start, INDEX length) {
    // The range is clipped to [0, size_): a negative start is cut to 0 and an end past the size is
    // cut back. An empty result gives false, and the stored flag is not touched.
    long long begin = std::max<long long>(start, 0);
    long long end = std::min<long long>(static_cast<long long>(start) + length, size_);
    if (end <= begin) return false;
    return elem::anyNull(data_ + begin, static_cast<std::size_t>(end - begin));
}

// Appends.

template <class U>
bool DecimalVector<U>::append(const ConstantSP& value, INDEX start, INDEX length) {
    // Rejects a negative start or length, a window that runs past a non-scalar source, and a
    // result larger than INT_MAX.
    if (!value || start < 0 || length < 0) return false;
    if (!value->isScalar() && static_cast<long long>(start) + length > value->size()) return false;
    if (static_cast<long long>(size_) + length > INT_MAX) return false;
    growFor(static_cast<long long>(size_) + length);
    bool any_null = false;
    // Converts straight into the reserved space past size_. On failure size_ does not advance,
    // although the capacity may already have grown.
    if (!readFrom(*value, start, length, data_ + size_, any_null)) return false;
    size_ += length;
    contains_null_ |= any_null;
    return true;
}

template <class U>
bool DecimalVector<U>::appendBool(const char* buf, int count) {
    // Same 0/1/null normalisation as setBool before appending.
    if (count < 0) return false;
    std::vector<char> bools(buf, buf + count);
    elem::normalizeBoolRun(bools.data(), bools.size());
    return appendValues(bools.data(), count, -1);
}
template <class U>
bool DecimalVector<U>::appendChar(const char* buf, int count) {
    // As with the setters, plain appends use from_scale -1 and decimal appends pass the source
    // scale.
    return appendValues(buf, count, -1);
}
template <class U>
bool DecimalVector<U>::appendShort(const short* buf, int count) {
    return appendValues(buf, count, -1);
}
template <class U>
bool DecimalVector<U>::appendInt(const int* buf, int count) {
    return appendValues(buf, count, -1);
}
template <class U>
bool DecimalVector<U>::appendLong(const long long* buf, int count) {
    return appendValues(buf, count, -1);
}
template <class U>
bool DecimalVector<U>::appendIndex(const INDEX* buf, int count) {
    return appendValues(buf, count, -1);
}
template <class U>
bool DecimalVector<U>::appendFloat(const float* buf, int count) {
    return appendValues(buf, count, -1);
}
template <class U>
bool DecimalVector<U>::appendDouble(const double* buf, int count) {
    return appendValues(buf, count, -1);
}
template <class U>
bool DecimalVector<U>::appendDecimal32(const int* buf, int count, int scale) {
    return appendValues(buf, count, scale);
}
template <class U>
bool DecimalVector<U>::appendDecimal64(const long long* buf, int count, int scale) {
    return appendValues(buf, count, scale);
}
template <class U>
bool DecimalVector<U>::appendDecimal128(const __int128* buf, int count, int scale) {
    return appendValues(buf, count, scale);
}

// Whole-vector edits.

template <class U>
void DecimalVector<U>::fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset) {
    // Throws rather than returning false: for a bad target run, a null value, or a source window
    // past a non-scalar's end.
    if (!validRun(start, len)) vecimpl::throwOutOfRange("fill", start, len, size_);
    if (!value) vecimpl::throwFillRefused(getType(), *Expression::void_);
    const bool scalar = value->isScalar();
    if (!scalar && (value_offset < 0 || static_cast<long long>(value_offset) + len > value->size()))
        vecimpl::throwOutOfRange("fill", value_offset, len, value->size());
    // Values are converted in full before the copy, so a refused value throws with the vector
    // unchanged.
    std::vector<U> units(static_cast<std::size_t>(len));
    bool any_null = false;
    if (!readFrom(*value, scalar ? 0 : value_offset, len, units.data(), any_null))
        vecimpl::throwFillRefused(getType(), *value);
    std::copy(units.begin(), units.end(), data_ + start);
    contains_null_ |= any_null;
}

template <class U>
void DecimalVector<U>::reverse(INDEX start, INDEX length) {
    if (!validRun(start, length)) vecimpl::throwOutOfRange("reverse", start, length, size_);
    // Reversal only reorders units, so the null flag stays valid.
    std::reverse(data_ + start, data_ + start + length);
}

template <class U>
void DecimalVector<U>::resize(INDEX size) {
    // Growing fills the new slots with the null unit and raises the flag. Shrinking only lowers
    // size_: the capacity stays, and the flag is not cleared.
    if (size < 0) vecimpl::throwOutOfRange("resize", 0, size, size_);
    if (size > size_) {
        ensureCapacity(size);
        std::fill(data_ + size_, data_ + size, elem::nullOf<U>());
        contains_null_ = true;
    }
    size_ = size;
}

template <class U>
void DecimalVector<U>::reserve(INDEX capacity) {
    // Same as ensureCapacity: grows only, and never changes size_.
    ensureCapacity(capacity);
}

template <class U>
void DecimalVector<U>::clear() {
    // The reserved memory is kept for reuse; only the size and the flag are reset.
    size_ = 0;
    contains_null_ = false;
}

template <class U>
bool DecimalVector<U>::remove(INDEX count) {
    // A positive count drops elements from the end, and a negative one drops them from the front.
    // Widening to long long keeps the negation of INT_MIN from overflowing. Example: size 5,
    // remove(-2) moves elements 2..4 to 0..2 and leaves size 3. The flag is not rescanned.
    long long magnitude = count >= 0 ? count : -static_cast<long long>(count);
    if (magnitude > size_) return false;
    if (count < 0)
        std::memmove(static_cast<void*>(data_), data_ + magnitude, static_cast<std::size_t>(size_ - magnitude) * sizeof(U));
    size_ -= static_cast<INDEX>(magnitude);
    return true;
}

template <class U>
ConstantSP DecimalVector<U>::getSubVector(INDEX start, INDEX length) const {
    // The sub-vector is a copy with capacity `length`. Its null scan is skipped when this vector's
    // flag is false.
    if (!validRun(start, length)) vecimpl::throwOutOfRange("getSubVector", start, length, size_);
    auto* sub = new DecimalVector<U>(scale_, 0, length);
    ConstantSP hold(sub);
    if (length > 0) std::memcpy(static_cast<void*>(sub->data_), data_ + start, static_cast<std::size_t>(length) * sizeof(U));
    sub->size_ = length;
    sub->contains_null_ = contains_null_ && elem::anyNull(sub->data_, static_cast<std::size_t>(length));
    return hold;
}

template <class U>
INDEX DecimalVector<U>::find(const ConstantSP& target) const {
    // Only a single value is searched for. It is converted to a unit at scale_, and a conversion
    // that fails or throws reports -1, not found.
    if (!target || (!target->isScalar() && target->size() != 1)) return -1;
    U unit;
    bool any_null = false;
    try {
        if (!readFrom(*target, 0, 1, &unit, any_null)) return -1;
    } catch (const RuntimeException&) {
        return -1;
    }
    // Linear scan returning the first match. A null target finds the first null element, because
    // every null is stored as the same unit.
    for (INDEX i = 0; i < size_; ++i) {
        if (data_[i] == unit) return i;
    }
    return -1;
}

// The member definitions live in this file, so only these three unit types can be used; any other
// U has no definitions to link against.
template class DecimalVector<int>;
template class DecimalVector<long long>;
template class DecimalVector<__int128>;

}  // namespace kva
