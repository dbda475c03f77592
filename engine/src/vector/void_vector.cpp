// VoidVector: a vector of VOID nulls.
#include "kva/vector/void_vector.h"

#include <algorithm>
#include <cstring>

#include "convert_internal.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "vector_internal.h"

namespace kva {

namespace {
// Every char* that getString hands out points at this one shared, empty, zero-terminated buffer,
// so callers must not write into it.
char empty_text[1] = {0};

template <class T>
void fillNulls(T* buf, int len) {
    // Each of the len slots receives elem::nullOf<T>(), the null value of that element type.
    std::fill(buf, buf + len, elem::nullOf<T>());
}
}  // namespace

// A negative size is clamped to 0.
VoidVector::VoidVector(INDEX size) : Vector(DT_VOID, NOTHING), size_(std::max(size, 0)) {}

// getInstance gives an empty VOID vector. getValue gives one of the same size, which is all a VOID
// vector holds.
ConstantSP VoidVector::getInstance() const { return ConstantSP(new VoidVector(0)); }
ConstantSP VoidVector::getValue() const { return ConstantSP(new VoidVector(size_)); }

std::uint64_t VoidVector::hash() const {
    // Every element is the same null, so the hash depends only on the type code and the size. Two
    // VoidVectors of equal size hash alike.
    return vecimpl::hashMix(static_cast<std::uint64_t>(DT_VOID), static_cast<std::uint64_t>(size_));
}

bool VoidVector::equal(const ConstantSP& value) const {
    // A VOID scalar never equals a VoidVector because the form is checked. Any VOID vector of the
    // same size does.
    return value && value->getType() == DT_VOID && value->getForm() == DF_VECTOR && value->size() == size_;
}

// Against a missing or null target the result is 0, and against any non-null target it is -1, so
// the VOID element orders first.
int VoidVector::compare(INDEX, const ConstantSP& target) const { return !target || target->isNull() ? 0 : -1; }

// The position is ignored; each call returns a new Void.
ConstantSP VoidVector::get(INDEX) const { return ConstantSP(new Void()); }

ConstantSP VoidVector::get(const ConstantSP& index) const {
    if (!index) vecimpl::throwBadIndex();
    // A scalar index yields one Void. A vector or pair index yields a VoidVector as long as the
    // selection, so 2:5 gives size 3. The selected positions are not checked against size_.
    if (index->isScalar()) return get(0);
    return ConstantSP(new VoidVector(static_cast<INDEX>(vecimpl::selectPositions(*index, size_).size())));
}

// After the run check, isNull marks every element null (1) and isValid marks every element invalid
// (0).
bool VoidVector::isNull(INDEX start, int len, char* buf) const {
    if (!validRun(start, len)) return false;
    std::memset(buf, 1, static_cast<std::size_t>(len));
    return true;
}
bool VoidVector::isValid(INDEX start, int len, char* buf) const {
    if (!validRun(start, len)) return false;
    std::memset(buf, 0, static_cast<std::size_t>(len));
    return true;
}

// The run form checks the run against the size. The indexed form rejects only a negative len and
// never reads the indices, because every position holds the same null.
#define KVA_VOID_RUN(NAME, TYPE)                                             \
    bool VoidVector::NAME(INDEX start, int len, TYPE* buf) const {           \
        if (!validRun(start, len)) return false;                             \
        fillNulls(buf, len);                                                 \
        return true;                                                         \
    }                                                                        \
    bool VoidVector::NAME(const INDEX*, int len, TYPE* buf) const {          \
        if (len < 0) return false;                                           \
        fillNulls(buf, len);                                                 \
        return true;                                                         \
    }
KVA_VOID_RUN(getBool, char)
KVA_VOID_RUN(getChar, char)
KVA_VOID_RUN(getShort, short)
KVA_VOID_RUN(getInt, int)
KVA_VOID_RUN(getLong, long long)
KVA_VOID_RUN(getIndex, INDEX)
KVA_VOID_RUN(getFloat, float)
KVA_VOID_RUN(getDouble, double)
#undef KVA_VOID_RUN

bool VoidVector::isNull(const INDEX*, int len, char* buf) const {
    if (len < 0) return false;
    std::memset(buf, 1, static_cast<std::size_t>(len));
    return true;
}
bool VoidVector::isValid(const INDEX*, int len, char* buf) const {
    if (len < 0) return false;
    std::memset(buf, 0, static_cast<std::size_t>(len));
    return true;
}

bool VoidVector::getString(INDEX start, int len, std::string_view* buf) const {
    if (!validRun(start, len)) return false;
    // A null string reads as an empty string_view.
    std::fill(buf, buf + len, std::string_view());
    return true;
}
bool VoidVector::getString(INDEX start, int len, char** buf) const {
    if (!validRun(start, len)) return false;
    std::fill(buf, buf + len, static_cast<char*>(empty_text));
    return true;
}
bool VoidVector::getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const {
    if (!validRun(start, len) || unit_length <= 0) return false;
    // A run of len units, each unit_length bytes long, is zeroed. A unit_length of 0 or less
    // fails.
    std::memset(buf, 0, static_cast<std::size_t>(len) * static_cast<std::size_t>(unit_length));
    return true;
}
// Decimal nulls come from the int and long long runs, and the scale argument is ignored. The
// 128-bit form fills its nulls directly.
bool VoidVector::getDecimal32(INDEX start, int len, int, int* buf) const { return getInt(start, len, buf); }
bool VoidVector::getDecimal64(INDEX start, int len, int, long long* buf) const { return getLong(start, len, buf); }
bool VoidVector::getDecimal128(INDEX start, int len, int, __int128* buf) const {
    if (!validRun(start, len)) return false;
    fillNulls(buf, len);
    return true;
}

// The Const forms fill the caller's buffer and return it. A rejected run becomes a
// RuntimeException naming the method.
#define KVA_VOID_CONST(NAME, TYPE, RUN)                                     \
    const TYPE* VoidVector::NAME(INDEX start, int len, TYPE* buf) const {   \
        if (!RUN(start, len, buf)) vecimpl::throwOutOfRange(#NAME, start, len, size_); \
        return buf;                                                         \
    }
KVA_VOID_CONST(getBoolConst, char, getBool)
KVA_VOID_CONST(getCharConst, char, getChar)
KVA_VOID_CONST(getShortConst, short, getShort)
KVA_VOID_CONST(getIntConst, int, getInt)
KVA_VOID_CONST(getLongConst, long long, getLong)
KVA_VOID_CONST(getIndexConst, INDEX, getIndex)
KVA_VOID_CONST(getFloatConst, float, getFloat)
KVA_VOID_CONST(getDoubleConst, double, getDouble)
KVA_VOID_CONST(getStringConst, std::string_view, getString)
#undef KVA_VOID_CONST

char** VoidVector::getStringConst(INDEX start, int len, char** buf) const {
    if (!getString(start, len, buf)) vecimpl::throwOutOfRange("getStringConst", start, len, size_);
    return buf;
}

const unsigned char* VoidVector::getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const {
    if (!getBinary(start, len, unit_length, buf)) vecimpl::throwOutOfRange("getBinaryConst", start, len, size_);
    return buf;
}

bool VoidVector::hasNull(INDEX start, INDEX length) {
    // True exactly when the run overlaps 0..size_. With size 5, start 3 and length 10, begin is 3
    // and end is 5, so the answer is true. With start 7 the answer is false.
    long long begin = std::max<long long>(start, 0);
    long long end = std::min<long long>(static_cast<long long>(start) + length, size_);
    return end > begin;
}

bool VoidVector::append(const ConstantSP& value, INDEX start, INDEX length) {
    // Only VOID values are taken. For a scalar the size grows by length whatever the scalar's size
    // is; a vector source's run must lie inside it. Growth past INT_MAX fails. Size 4 plus a
    // scalar with length 3 gives size 7.
    if (!value || value->getType() != DT_VOID || start < 0 || length < 0) return false;
    if (!value->isScalar() && static_cast<long long>(start) + length > value->size()) return false;
    if (static_cast<long long>(size_) + length > INT_MAX) return false;
    size_ += length;
    return true;
}

void VoidVector::fill(INDEX start, INDEX len, const ConstantSP& value, INDEX) {
    if (!validRun(start, len)) vecimpl::throwOutOfRange("fill", start, len, size_);
    // Filling changes no element. Only the run and the value's type are checked, and a null value
    // is reported under the type of Expression::void_.
    if (!value || value->getType() != DT_VOID) vecimpl::throwFillRefused(DT_VOID, value ? *value : *Expression::void_);
}

// Any non-negative size is accepted, because no element storage needs to follow it.
void VoidVector::resize(INDEX size) {
    if (size < 0) vecimpl::throwOutOfRange("resize", 0, size, size_);
    size_ = size;
}

bool VoidVector::remove(INDEX count) {
    // Both count 2 and count -2 shrink the size by 2. The negation is done in long long so that
    // INT_MIN does not overflow. Removing more than size_ is refused.
    long long magnitude = count >= 0 ? count : -static_cast<long long>(count);
    if (magnitude > size_) return false;
    size_ -= static_cast<INDEX>(magnitude);
    return true;
}

ConstantSP VoidVector::getSubVector(INDEX start, INDEX length) const {
    // Once the run is checked, only its length shapes the result.
    if (!validRun(start, length)) vecimpl::throwOutOfRange("getSubVector", start, length, size_);
    return ConstantSP(new VoidVector(length));
}

INDEX VoidVector::find(const ConstantSP& target) const {
    // Every element is null, so a null target is found at position 0 in any non-empty vector.
    return target && target->isNull() && size_ > 0 ? 0 : -1;
}

}  // namespace kva
