// Loops of FixedVector<T>; included only by the files that instantiate it.
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

#include "convert_internal.h"
#include "kva/core/memory.h"
#include "kva/core/parallel.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"
#include "kva/vector/fixed_vector.h"
#include "vector_internal.h"

namespace kva {

namespace fixed_detail {

// Runs of at least this many bytes are copied on several threads.
constexpr std::size_t PARALLEL_RUN_BYTES = std::size_t{16} << 20;

// part(first, len) over [0, n): one call for short runs, else pieces on several threads
// (each copies and tests its own range); true when any part met a null.
template <class T, class Part>
bool inParts(std::size_t n, Part&& part) {
    const int workers = parallel::workerLimit();
    // Runs shorter than PARALLEL_RUN_BYTES of T, or a limit below two workers, take a single call
    // on this thread, so the result is exactly what part returns.
    if (n * sizeof(T) < PARALLEL_RUN_BYTES || workers < 2) return part(0, n);
    constexpr std::size_t ALIGN = 4096;  // elements: pieces start on cache-line bounds
    const std::size_t pieces = static_cast<std::size_t>(workers);
    // Each piece gets n / pieces elements rounded up to a multiple of ALIGN; for example, n =
    // 10,000,000 and 4 workers gives 2,500,000, rounded to 2,502,656, so pieces 0 to 2 cover
    // 7,507,968 elements and the last takes the remaining 2,492,032.
    const std::size_t step = (n / pieces + ALIGN - 1) / ALIGN * ALIGN;
    std::atomic<bool> any{false};
    parallel::run(
        pieces,
        [&](std::size_t p) {
            // Clamping to n turns pieces that start past the end, which rounding up can produce,
            // into empty ranges that are skipped below.
            const std::size_t first = std::min(n, p * step);
            // The last piece always runs to n, so elements left over when step * pieces falls
            // short of n are still covered.
            const std::size_t last = p + 1 == pieces ? n : std::min(n, first + step);
            // The flag is only ever set from false to true, so relaxed stores are enough and the
            // order in which pieces finish does not matter.
            if (first < last && part(first, last - first)) any.store(true, std::memory_order_relaxed);
        },
        workers);
    return any.load();
}

// start + len is computed as long long because len is long long. A run may be empty and may end
// exactly at size: start 5, len 0, size 5 is valid, but start 5, len 1 is not.
inline bool validRun(INDEX start, long long len, INDEX size) {
    return start >= 0 && len >= 0 && start + len <= size;
}

// True when p points into [begin, begin + count).
template <class T, class U>
inline bool pointsInto(const U* p, const T* begin, INDEX count) {
    // Addresses are compared as integers, so pointers from unrelated buffers can be tested without
    // comparing raw pointers of different arrays.
    auto a = reinterpret_cast<std::uintptr_t>(p);
    auto b = reinterpret_cast<std::uintptr_t>(begin);
    // A null begin never contains anything. The span is count elements of T, so callers that pass
    // capacity_ also catch pointers into the unused tail.
    return begin && a >= b && a < b + static_cast<std::uintptr_t>(count) * sizeof(T);
}

// A 64-bit count into T; a count T cannot hold becomes the null.
template <class T>
inline T narrowCount(long long v) {
    // The 64-bit null always maps to T's own null before any range test.
    if (v == LONG_NULL) return elem::nullOf<T>();
    if constexpr (std::is_same_v<T, long long>) {
        return v;
    } else {
        // Values at or below T's null, or above -(null + 1), cannot be kept. When the null is T's
        // lowest value, for example -32768 for short, the kept range is -32767..32767, so 40000
        // becomes the null.
        if (v <= static_cast<long long>(elem::nullOf<T>()) || v > -(static_cast<long long>(elem::nullOf<T>()) + 1))
            return elem::nullOf<T>();
        return static_cast<T>(v);
    }
}

template <class T>
inline double asDouble(T v) {
    return static_cast<double>(v);
}

template <class T>
inline std::uint64_t hashBits(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        if (v == 0) return 0;  // 0.0 and -0.0 are equal, so they hash alike
        if constexpr (std::is_same_v<T, float>) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof(bits));
            // The float's 32 bits are widened with zero fill, so every float pattern gives a
            // distinct hash input.
            return bits;
        } else {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof(bits));
            return bits;
        }
    } else {
        // Integers are sign-extended through long long, so equal values hash alike whatever the
        // width of T.
        return static_cast<std::uint64_t>(static_cast<long long>(v));
    }
}

}  // namespace fixed_detail

using fixed_detail::validRun;

// Construction and storage.

template <class T>
FixedVector<T>::FixedVector(DATA_TYPE type, INDEX size, INDEX capacity) : Vector(type, Util::getCategory(type)) {
    // A negative size is treated as an empty vector rather than rejected.
    if (size < 0) size = 0;
    // Capacity is at least size. ensureCapacity throws MemoryException when allocation fails, so
    // construction then fails before size_ is set.
    ensureCapacity(std::max(capacity, size));
    // Zero is a valid element of every fixed type (0, false, 1970.01.01, midnight).
    if (size > 0) std::memset(static_cast<void*>(data_), 0, static_cast<std::size_t>(size) * sizeof(T));
    size_ = size;
}

template <class T>
FixedVector<T>::FixedVector(DATA_TYPE type, INDEX size, INDEX capacity, T* data, bool contains_null)
    : Vector(type, Util::getCategory(type)) {
    if (size < 0) size = 0;
    // The vector takes the buffer: the destructor hands data_ to memory::release with capacity_ *
    // sizeof(T) bytes, so the buffer passed here is released that way.
    data_ = data;
    size_ = size;
    capacity_ = std::max(capacity, size);
    if constexpr (std::is_floating_point_v<T>) {
        // For floating types the caller's contains_null is ignored and the run is scanned instead.
        contains_null_ = elem::scanRun(data_, static_cast<std::size_t>(size_));
    } else {
        if constexpr (std::is_same_v<T, char>) {
            // BOOL data stored in char is normalized, so each element ends up 0, 1 or the null.
            if (isBool()) elem::normalizeBoolRun(data_, static_cast<std::size_t>(size_));
        }
        // A caller's "no nulls" is checked: a wrong flag would make kernels read sentinels as values.
        contains_null_ = contains_null || elem::anyNull(data_, static_cast<std::size_t>(size_));
    }
}

template <class T>
FixedVector<T>::FixedVector(DATA_TYPE type, INDEX size, INDEX capacity, T* data, bool contains_null, Prepared)
    : Vector(type, Util::getCategory(type)) {
    // This overload neither scans nor normalizes: contains_null and the bytes are kept as given,
    // so the caller's flag must already be right.
    data_ = data;
    size_ = std::max<INDEX>(size, 0);
    capacity_ = std::max(capacity, size_);
    contains_null_ = contains_null;
}

// Lease gives the buffer shared ownership once leaseData has lent it, so the vector and every
// outside holder keep the memory alive until the last share goes.
template <class T>
struct FixedVector<T>::Lease {
    void* buffer;
    std::size_t bytes;
    INDEX lent = 0;  // elements some holder relies on: the largest size when lent
    Lease(void* b, std::size_t n) noexcept : buffer(b), bytes(n) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
        // detach sets buffer to null when the vector keeps the memory for itself; in that case the
        // Lease releases nothing.
        if (buffer) memory::release(buffer, bytes);
    }
};

// If a lease exists, only the vector's share is dropped, and Lease's destructor frees the buffer
// when the last holder lets go. If detach already cleared the lease, the vector owns the buffer
// again and the else branch releases it directly.
template <class T>
FixedVector<T>::~FixedVector() {
    // A lent buffer is freed by the last share of the lease.
    if (lease_) lease_.reset();
    else memory::release(data_, static_cast<std::size_t>(capacity_) * sizeof(T));
}

template <class T>
std::shared_ptr<const void> FixedVector<T>::leaseData() const {
    // An empty vector with no buffer lends an empty pointer and creates no lease.
    if (!data_) return {};
    // The lease is created once, records the current capacity in bytes for the later release, and
    // is reused by every later call.
    if (!lease_) lease_ = std::make_shared<Lease>(data_, static_cast<std::size_t>(capacity_) * sizeof(T));
    // lent only grows, so it records the largest size_ any holder may have seen, even after the
    // vector shrinks.
    lease_->lent = std::max(lease_->lent, size_);
    // The aliasing constructor shares ownership of the Lease while pointing at the elements
    // themselves.
    return std::shared_ptr<const void>(lease_, data_);
}

template <class T>
void FixedVector<T>::detach(INDEX capacity) {
    // A use count of one means every holder returned by leaseData has been dropped, so only this
    // vector still refers to the buffer.
    if (lease_.use_count() == 1) {
        // Only our share is left: nobody else can see the buffer, so keep it.
        std::atomic_thread_fence(std::memory_order_acquire);
        // Clearing buffer stops the Lease destructor from freeing memory that the vector now owns
        // again.
        lease_->buffer = nullptr;
        lease_.reset();
        return;
    }
    // The new buffer is never smaller than the current capacity, even if the caller asks for less.
    const INDEX want = std::max(capacity, capacity_);
    std::size_t granted = 0;
    // granted may exceed the request; capacity_ is taken from it, capped at INT_MAX elements.
    void* p = memory::allocate(static_cast<std::size_t>(want) * sizeof(T), granted);
    if (!p) throw MemoryException();
    // Only the live size_ elements are copied; the tail of the old capacity is not needed.
    if (size_ > 0) std::memcpy(p, data_, static_cast<std::size_t>(size_) * sizeof(T));
    data_ = static_cast<T*>(p);
    capacity_ = static_cast<INDEX>(std::min<std::size_t>(granted / sizeof(T), INT_MAX));
    // The old buffer stays with its remaining holders, and the last of them frees it through the
    // Lease.
    lease_.reset();
}

// Appending writes only at size_ and beyond. If that is at or past lent, no holder can see those
// slots, so nothing is copied. For example, with lent 100, appending at size 100 keeps the buffer,
// but after a shrink to 80 an append would overwrite slots 80..99 that holders still read, so the
// data is copied first.
template <class T>
void FixedVector<T>::detachForAppend(INDEX count) {
    if (size_ >= lease_->lent) return;
    const long long need = static_cast<long long>(size_) + count;
    // When the append would overflow, the copy is made with the grown capacity at once, so
    // ensureCapacity does not have to reallocate again.
    detach(need > capacity_ ? static_cast<INDEX>(std::min<long long>(memory::grownCapacity(capacity_, need), INT_MAX))
                            : capacity_);
}

template <class T>
void FixedVector<T>::ensureCapacity(INDEX capacity) {
    // Capacity never shrinks here; a request at or below the current capacity does nothing.
    if (capacity <= capacity_) return;
    // A leased buffer must not be reallocated in place. detach either copies into at least
    // capacity elements, and then the early return fires, or, as sole owner, keeps the buffer with
    // its old capacity and falls through to reallocate.
    if (lease_) {
        detach(capacity);
        if (capacity <= capacity_) return;
    }
    std::size_t granted = 0;
    // reallocate is given the old byte size, the used bytes (size_ elements, the only part that
    // must survive) and the requested byte size.
    void* p = memory::reallocate(data_, static_cast<std::size_t>(capacity_) * sizeof(T),
                                 static_cast<std::size_t>(size_) * sizeof(T),
                                 static_cast<std::size_t>(capacity) * sizeof(T), granted);
    if (!p) throw MemoryException();
    data_ = static_cast<T*>(p);
    capacity_ = static_cast<INDEX>(std::min<std::size_t>(granted / sizeof(T), INT_MAX));
}

template <class T>
void FixedVector<T>::checkRange(INDEX start, long long len, const char* operation) const {
    // Unlike validRun callers that return false, a bad range here throws through throwOutOfRange
    // with the operation name.
    if (!validRun(start, len, size_)) vecimpl::throwOutOfRange(operation, start, len, size_);
}

template <class T>
long long FixedVector<T>::getAllocatedMemory() const {
    // The full capacity is counted, not just size_, and a leased buffer is counted even while
    // others share it.
    return static_cast<long long>(sizeof(*this)) + static_cast<long long>(capacity_) * sizeof(T);
}

template <class T>
DATA_TYPE FixedVector<T>::getStorageType() const {
    // char storage serves both BOOL and CHAR; isBool decides which one is reported.
    if constexpr (std::is_same_v<T, char>) return isBool() ? DT_BOOL : DT_CHAR;
    else if constexpr (std::is_same_v<T, short>) return DT_SHORT;
    else if constexpr (std::is_same_v<T, int>) return DT_INT;
    else if constexpr (std::is_same_v<T, long long>) return DT_LONG;
    else if constexpr (std::is_same_v<T, float>) return DT_FLOAT;
    else return DT_DOUBLE;
}

template <class T>
ConstantSP FixedVector<T>::getInstance() const {
    // getInstance returns an empty vector of the same type, not a copy of the elements.
    return ConstantSP(new FixedVector<T>(getType(), 0, 0));
}

template <class T>
ConstantSP FixedVector<T>::getValue() const {
    // getValue makes a deep copy with capacity exactly size_. The null flag is copied as-is, so a
    // stale true stays true.
    auto* copy = new FixedVector<T>(getType(), 0, size_);
    ConstantSP hold(copy);
    if (size_ > 0) std::memcpy(copy->data_, data_, static_cast<std::size_t>(size_) * sizeof(T));
    copy->size_ = size_;
    copy->contains_null_ = contains_null_;
    return hold;
}

template <class T>
std::string FixedVector<T>::getString(INDEX index) const {
    // An index outside the vector gives an empty string rather than the null's text.
    if (index < 0 || index >= size_) return std::string();
    return vecimpl::elementText(getType(), data_[index]);
}

template <class T>
std::uint64_t FixedVector<T>::hash() const {
    // The hash is seeded with the type and the length, so vectors of different types or lengths
    // start from different states before any element is mixed in.
    std::uint64_t h = vecimpl::hashMix(static_cast<std::uint64_t>(getType()), static_cast<std::uint64_t>(size_));
    for (INDEX i = 0; i < size_; ++i) h = vecimpl::hashMix(h, fixed_detail::hashBits(data_[i]));
    return h;
}

template <class T>
bool FixedVector<T>::equal(const ConstantSP& value) const {
    if (!value) return false;
    if (value.get() == this) return true;
    // Vectors are equal only with the same type, vector form and size; a scalar of the same value
    // never matches.
    if (value->getType() != getType() || value->getForm() != DF_VECTOR || value->size() != size_) return false;
    const int block = std::max(1, Util::BUF_SIZE);
    // The scratch buffer holds at most one block and at least one element, so an empty vector
    // still gets a valid pointer.
    std::vector<T> buf(static_cast<std::size_t>(std::min(block, std::max(size_, 1))));
    for (INDEX start = 0; start < size_; start += block) {
        int n = std::min(block, size_ - start);
        // The other vector's elements start..start + n - 1 are read as T through constAs, with buf
        // as scratch.
        const T* other = vecimpl::constAs(*value, start, n, buf.data());
        for (int i = 0; i < n; ++i) {
            // Nulls are compared as stored values, so a null matches a null at the same position.
            if (!(other[i] == data_[start + i])) return false;
        }
    }
    return true;
}

template <class T>
int FixedVector<T>::compare(INDEX index, const ConstantSP& target) const {
    // Nulls sort first: two nulls compare equal, a null is below any value, and a missing target
    // counts as null.
    bool self_null = isNull(index);
    bool target_null = !target || target->isNull();
    if (self_null) return target_null ? 0 : -1;
    if (target_null) return 1;
    T v = data_[index];
    DATA_CATEGORY c = target->getCategory();
    // If either side is floating or DENARY, both sides are compared as doubles; for example, an
    // int 3 against 2.5 gives 3.0 > 2.5, so 1.
    if (std::is_floating_point_v<T> || c == FLOATING || c == DENARY) {
        double a = fixed_detail::asDouble(v);
        double b = target->getDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // Otherwise both sides are compared as long long, so integral values of any width are exact.
    long long a = static_cast<long long>(v);
    long long b = target->getLong();
    return a < b ? -1 : (a > b ? 1 : 0);
}

// One element.

template <class T>
char FixedVector<T>::getBool(INDEX index) const {
    // Each single-element getter returns the null of its own result type for an index outside the
    // vector.
    return index >= 0 && index < size_ ? elem::toBool(data_[index]) : CHAR_NULL;
}
template <class T>
char FixedVector<T>::getChar(INDEX index) const {
    return index >= 0 && index < size_ ? elem::convert<char>(data_[index]) : CHAR_NULL;
}
template <class T>
short FixedVector<T>::getShort(INDEX index) const {
    return index >= 0 && index < size_ ? elem::convert<short>(data_[index]) : SHORT_NULL;
}
template <class T>
int FixedVector<T>::getInt(INDEX index) const {
    return index >= 0 && index < size_ ? elem::convert<int>(data_[index]) : INT_NULL;
}
template <class T>
long long FixedVector<T>::getLong(INDEX index) const {
    return index >= 0 && index < size_ ? elem::convert<long long>(data_[index]) : LONG_NULL;
}
template <class T>
INDEX FixedVector<T>::getIndex(INDEX index) const {
    return getInt(index);
}
template <class T>
float FixedVector<T>::getFloat(INDEX index) const {
    return index >= 0 && index < size_ ? elem::convert<float>(data_[index]) : FLOAT_NULL;
}
template <class T>
double FixedVector<T>::getDouble(INDEX index) const {
    return index >= 0 && index < size_ ? elem::convert<double>(data_[index]) : DOUBLE_NULL;
}
template <class T>
bool FixedVector<T>::isNull(INDEX index) const {
    // An index outside the vector counts as null.
    return index < 0 || index >= size_ || data_[index] == elem::nullOf<T>();
}

template <class T>
int FixedVector<T>::getDecimal32(INDEX index, int scale) const {
    // readDecimalRun also fails for an index outside the vector or a scale outside 0..maxScale,
    // and every failure is reported through throwDecimalOverflow.
    int out = INT_NULL;
    if (!readDecimalRun(index, 1, scale, &out)) vecimpl::throwDecimalOverflow(DT_DECIMAL32, scale);
    return out;
}
template <class T>
long long FixedVector<T>::getDecimal64(INDEX index, int scale) const {
    long long out = LONG_NULL;
    if (!readDecimalRun(index, 1, scale, &out)) vecimpl::throwDecimalOverflow(DT_DECIMAL64, scale);
    return out;
}
template <class T>
__int128 FixedVector<T>::getDecimal128(INDEX index, int scale) const {
    __int128 out = INT128_NULL;
    if (!readDecimalRun(index, 1, scale, &out)) vecimpl::throwDecimalOverflow(DT_DECIMAL128, scale);
    return out;
}

template <class T>
ConstantSP FixedVector<T>::get(INDEX index) const {
    // An out-of-range index returns a null scalar of the vector's type instead of throwing.
    if (index < 0 || index >= size_) return ConstantSP(Util::createNullConstant(getType()));
    return ConstantSP(vecimpl::makeScalar(getType(), data_[index]));
}

template <class T>
ConstantSP FixedVector<T>::get(const ConstantSP& index) const {
    // A missing index throws; a scalar index goes through the single-element path.
    if (!index) vecimpl::throwBadIndex();
    if (index->isScalar()) return get(index->getIndex());
    std::vector<INDEX> positions = vecimpl::selectPositions(*index, size_);
    INDEX n = static_cast<INDEX>(positions.size());
    // The result is built with capacity n, and every slot is written below before size_ is set.
    auto* result = new FixedVector<T>(getType(), 0, n);
    ConstantSP hold(result);
    bool any_null = false;
    for (INDEX i = 0; i < n; ++i) {
        INDEX p = positions[static_cast<std::size_t>(i)];
        // Positions outside the vector become the null, so the result always has exactly n
        // elements.
        T v = p >= 0 && p < size_ ? data_[p] : elem::nullOf<T>();
        result->data_[i] = v;
        // The result's flag is exact, computed from the values it actually received.
        any_null |= v == elem::nullOf<T>();
    }
    result->size_ = n;
    result->contains_null_ = any_null;
    return hold;
}

// Runs, lists of positions, pointers.

template <class T>
template <class U>
bool FixedVector<T>::readRun(INDEX start, int len, U* buf) const {
    // An invalid run leaves buf untouched and returns false.
    if (!validRun(start, len, size_)) return false;
    const T* src = data_ + start;
    if constexpr (std::is_same_v<U, T>) {
        // For the same type, memmove allows buf to overlap the storage, and a buf that already is
        // the storage is not copied at all.
        if (len > 0 && static_cast<const void*>(buf) != static_cast<const void*>(src))
            std::memmove(buf, src, static_cast<std::size_t>(len) * sizeof(T));
    } else if (!contains_null_ && !(std::is_floating_point_v<T> && !std::is_floating_point_v<U>)) {
        elem::castRun(src, buf, static_cast<std::size_t>(len));
    } else {
        elem::convertRun(src, buf, static_cast<std::size_t>(len));
    }
    return true;
}

template <class T>
template <class U>
bool FixedVector<T>::readIndexed(const INDEX* indices, int len, U* buf) const {
    // Positions are not checked as a run; each one outside the vector gives U's null.
    if (len < 0) return false;
    for (int i = 0; i < len; ++i) {
        INDEX p = indices[i];
        buf[i] = p >= 0 && p < size_ ? elem::convert<U>(data_[p]) : elem::nullOf<U>();
    }
    return true;
}

template <class T>
template <class U>
const U* FixedVector<T>::constRun(INDEX start, int len, U* buf) const {
    // constRun throws on a bad range, while readRun only returns false.
    checkRange(start, len, "get");
    if constexpr (std::is_same_v<U, T>) {
        // For the same type the pointer goes straight into storage. It stays valid only until the
        // storage is reallocated or detached.
        return data_ + start;
    } else {
        readRun(start, len, buf);
        return buf;
    }
}

template <class T>
template <class U>
U* FixedVector<T>::writableRun(INDEX start, int len, U* buf) const {
    // For the same type, prepareWrite runs before the storage pointer is handed out. For other
    // types, constRun fills buf, and changes there reach the vector only through a setter.
    if constexpr (std::is_same_v<U, T>) {
        checkRange(start, len, "get");
        // Vectors are always built non-const, so the cast only undoes this getter's const.
        const_cast<FixedVector*>(this)->prepareWrite();
    }
    const U* run = constRun(start, len, buf);
    return const_cast<U*>(run);
}

template <class T>
bool FixedVector<T>::isNull(INDEX start, int len, char* buf) const {
    if (!validRun(start, len, size_)) return false;
    // Each flag is 1 for null and 0 otherwise. An invalid run writes nothing and returns false.
    for (int i = 0; i < len; ++i) buf[i] = data_[start + i] == elem::nullOf<T>() ? 1 : 0;
    return true;
}
template <class T>
bool FixedVector<T>::isValid(INDEX start, int len, char* buf) const {
    if (!validRun(start, len, size_)) return false;
    for (int i = 0; i < len; ++i) buf[i] = data_[start + i] == elem::nullOf<T>() ? 0 : 1;
    return true;
}
template <class T>
bool FixedVector<T>::getBool(INDEX start, int len, char* buf) const {
    if constexpr (std::is_same_v<T, char>) {
        // BOOL storage already holds 0, 1 or null, so it is copied directly; every other type is
        // converted element by element.
        if (isBool()) return readRun(start, len, buf);
    }
    if (!validRun(start, len, size_)) return false;
    elem::convertBoolRun(data_ + start, buf, static_cast<std::size_t>(len));
    return true;
}
template <class T>
bool FixedVector<T>::getChar(INDEX start, int len, char* buf) const {
    return readRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::getShort(INDEX start, int len, short* buf) const {
    return readRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::getInt(INDEX start, int len, int* buf) const {
    return readRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::getLong(INDEX start, int len, long long* buf) const {
    return readRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::getIndex(INDEX start, int len, INDEX* buf) const {
    return readRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::getFloat(INDEX start, int len, float* buf) const {
    return readRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::getDouble(INDEX start, int len, double* buf) const {
    return readRun(start, len, buf);
}

template <class T>
template <class U>
bool FixedVector<T>::readDecimalRun(INDEX start, int len, int scale, U* buf) const {
    // The scale must lie in 0..maxScale for the width of U.
    if (!validRun(start, len, size_) || scale < 0 || scale > decimal::maxScale(sizeof(U))) return false;
    for (int i = 0; i < len; ++i) {
        T v = data_[start + i];
        if (v == elem::nullOf<T>()) {
            buf[i] = elem::nullOf<U>();
        } else if (!elem::toDecimal(v, scale, buf[i])) {
            return false;
        }
    }
    return true;
}

template <class T>
template <class U>
bool FixedVector<T>::readDecimalIndexed(const INDEX* indices, int len, int scale, U* buf) const {
    // Positions outside the vector, like stored nulls, become U's null.
    if (len < 0 || scale < 0 || scale > decimal::maxScale(sizeof(U))) return false;
    for (int i = 0; i < len; ++i) {
        INDEX p = indices[i];
        if (p < 0 || p >= size_ || data_[p] == elem::nullOf<T>()) {
            buf[i] = elem::nullOf<U>();
        } else if (!elem::toDecimal(data_[p], scale, buf[i])) {
            return false;
        }
    }
    return true;
}

template <class T>
bool FixedVector<T>::getDecimal32(INDEX start, int len, int scale, int* buf) const {
    return readDecimalRun(start, len, scale, buf);
}
template <class T>
bool FixedVector<T>::getDecimal64(INDEX start, int len, int scale, long long* buf) const {
    return readDecimalRun(start, len, scale, buf);
}
template <class T>
bool FixedVector<T>::getDecimal128(INDEX start, int len, int scale, __int128* buf) const {
    return readDecimalRun(start, len, scale, buf);
}

template <class T>
bool FixedVector<T>::isNull(const INDEX* indices, int len, char* buf) const {
    // Indexed flags reuse the single-element isNull, so positions outside the vector report null.
    // A negative len writes nothing and returns false.
    for (int i = 0; i < len; ++i) buf[i] = isNull(indices[i]) ? 1 : 0;
    return len >= 0;
}
template <class T>
bool FixedVector<T>::isValid(const INDEX* indices, int len, char* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = isNull(indices[i]) ? 0 : 1;
    return len >= 0;
}
template <class T>
bool FixedVector<T>::getBool(const INDEX* indices, int len, char* buf) const {
    // The single-element getBool gives CHAR_NULL for positions outside the vector.
    for (int i = 0; i < len; ++i) buf[i] = getBool(indices[i]);
    return len >= 0;
}
template <class T>
bool FixedVector<T>::getChar(const INDEX* indices, int len, char* buf) const {
    return readIndexed(indices, len, buf);
}
template <class T>
bool FixedVector<T>::getShort(const INDEX* indices, int len, short* buf) const {
    return readIndexed(indices, len, buf);
}
template <class T>
bool FixedVector<T>::getInt(const INDEX* indices, int len, int* buf) const {
    return readIndexed(indices, len, buf);
}
template <class T>
bool FixedVector<T>::getLong(const INDEX* indices, int len, long long* buf) const {
    return readIndexed(indices, len, buf);
}
template <class T>
bool FixedVector<T>::getIndex(const INDEX* indices, int len, INDEX* buf) const {
    return readIndexed(indices, len, buf);
}
template <class T>
bool FixedVector<T>::getFloat(const INDEX* indices, int len, float* buf) const {
    return readIndexed(indices, len, buf);
}
template <class T>
bool FixedVector<T>::getDouble(const INDEX* indices, int len, double* buf) const {
    return readIndexed(indices, len, buf);
}
template <class T>
bool FixedVector<T>::getDecimal32(const INDEX* indices, int len, int scale, int* buf) const {
    return readDecimalIndexed(indices, len, scale, buf);
}
template <class T>
bool FixedVector<T>::getDecimal64(const INDEX* indices, int len, int scale, long long* buf) const {
    return readDecimalIndexed(indices, len, scale, buf);
}
template <class T>
bool FixedVector<T>::getDecimal128(const INDEX* indices, int len, int scale, __int128* buf) const {
    return readDecimalIndexed(indices, len, scale, buf);
}

template <class T>
const char* FixedVector<T>::getBoolConst(INDEX start, int len, char* buf) const {
    checkRange(start, len, "getBoolConst");
    if constexpr (std::is_same_v<T, char>) {
        // BOOL storage is returned in place; any other type is converted into buf.
        if (isBool()) return data_ + start;
    }
    getBool(start, len, buf);
    return buf;
}
template <class T>
const char* FixedVector<T>::getCharConst(INDEX start, int len, char* buf) const {
    return constRun(start, len, buf);
}
template <class T>
const short* FixedVector<T>::getShortConst(INDEX start, int len, short* buf) const {
    return constRun(start, len, buf);
}
template <class T>
const int* FixedVector<T>::getIntConst(INDEX start, int len, int* buf) const {
    return constRun(start, len, buf);
}
template <class T>
const long long* FixedVector<T>::getLongConst(INDEX start, int len, long long* buf) const {
    return constRun(start, len, buf);
}
template <class T>
const INDEX* FixedVector<T>::getIndexConst(INDEX start, int len, INDEX* buf) const {
    return constRun(start, len, buf);
}
template <class T>
const float* FixedVector<T>::getFloatConst(INDEX start, int len, float* buf) const {
    return constRun(start, len, buf);
}
template <class T>
const double* FixedVector<T>::getDoubleConst(INDEX start, int len, double* buf) const {
    return constRun(start, len, buf);
}
template <class T>
const int* FixedVector<T>::getDecimal32Const(INDEX start, int len, int scale, int* buf) const {
    // Decimal runs always go through buf, because the storage never holds scaled decimals.
    checkRange(start, len, "getDecimal32Const");
    if (!readDecimalRun(start, len, scale, buf)) vecimpl::throwDecimalOverflow(DT_DECIMAL32, scale);
    return buf;
}
template <class T>
const long long* FixedVector<T>::getDecimal64Const(INDEX start, int len, int scale, long long* buf) const {
    checkRange(start, len, "getDecimal64Const");
    if (!readDecimalRun(start, len, scale, buf)) vecimpl::throwDecimalOverflow(DT_DECIMAL64, scale);
    return buf;
}
template <class T>
const __int128* FixedVector<T>::getDecimal128Const(INDEX start, int len, int scale, __int128* buf) const {
    checkRange(start, len, "getDecimal128Const");
    if (!readDecimalRun(start, len, scale, buf)) vecimpl::throwDecimalOverflow(DT_DECIMAL128, scale);
    return buf;
}

// A writable pointer of another element type is the caller's buffer filled with the current
// values, so a caller that changes only some units writes the others back unchanged.
template <class T>
char* FixedVector<T>::getBoolBuffer(INDEX start, int len, char* buf) const {
    checkRange(start, len, "getBoolBuffer");
    if constexpr (std::is_same_v<T, char>) {
        if (isBool()) {
            // The storage pointer is handed out for writing, so prepareWrite runs first.
            const_cast<FixedVector*>(this)->prepareWrite();
            return data_ + start;
        }
    }
    getBool(start, len, buf);
    return buf;
}
template <class T>
char* FixedVector<T>::getCharBuffer(INDEX start, int len, char* buf) const {
    return writableRun(start, len, buf);
}
template <class T>
short* FixedVector<T>::getShortBuffer(INDEX start, int len, short* buf) const {
    return writableRun(start, len, buf);
}
template <class T>
int* FixedVector<T>::getIntBuffer(INDEX start, int len, int* buf) const {
    return writableRun(start, len, buf);
}
template <class T>
long long* FixedVector<T>::getLongBuffer(INDEX start, int len, long long* buf) const {
    return writableRun(start, len, buf);
}
template <class T>
INDEX* FixedVector<T>::getIndexBuffer(INDEX start, int len, INDEX* buf) const {
    return writableRun(start, len, buf);
}
template <class T>
float* FixedVector<T>::getFloatBuffer(INDEX start, int len, float* buf) const {
    return writableRun(start, len, buf);
}
template <class T>
double* FixedVector<T>::getDoubleBuffer(INDEX start, int len, double* buf) const {
    return writableRun(start, len, buf);
}
template <class T>
void* FixedVector<T>::getRawBuffer(INDEX start, int len, void*) const {
    checkRange(start, len, "getRawBuffer");
    // The raw pointer always points into the storage as T, whatever buf is, and the range is
    // checked in elements.
    const_cast<FixedVector*>(this)->prepareWrite();
    return data_ + start;
}
template <class T>
int* FixedVector<T>::getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const {
    // The decimal buffer is the caller's buf filled by the Const getter; values written there
    // reach the vector only through setDecimal calls.
    return const_cast<int*>(getDecimal32Const(start, len, scale, buf));
}
template <class T>
long long* FixedVector<T>::getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const {
    return const_cast<long long*>(getDecimal64Const(start, len, scale, buf));
}
template <class T>
__int128* FixedVector<T>::getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const {
    return const_cast<__int128*>(getDecimal128Const(start, len, scale, buf));
}

// Setters.

template <class T>
template <class U>
void FixedVector<T>::writeOne(INDEX index, U v) {
    // The index is checked before anything changes, so a bad index throws and leaves the vector
    // untouched.
    checkRange(index, 1, "set");
    T x;
    if constexpr (std::is_same_v<T, char>) {
        // Into BOOL storage any value goes through toBool, so the element ends up 0, 1 or null.
        x = isBool() ? elem::toBool(v) : elem::convert<T>(v);
    } else {
        x = elem::convert<T>(v);
    }
    prepareWrite();
    data_[index] = x;
    // The flag is only ever raised here, never cleared. So true means a null may be present and
    // false means none is; hasNull() rescans to make it exact.
    if (x == elem::nullOf<T>()) contains_null_ = true;
}

template <class T>
void FixedVector<T>::setBool(INDEX index, char v) {
    // Any non-null char becomes 0 or 1 before it is stored.
    writeOne(index, v == CHAR_NULL ? CHAR_NULL : static_cast<char>(v != 0));
}
template <class T>
void FixedVector<T>::setChar(INDEX index, char v) {
    writeOne(index, v);
}
template <class T>
void FixedVector<T>::setShort(INDEX index, short v) {
    writeOne(index, v);
}
template <class T>
void FixedVector<T>::setInt(INDEX index, int v) {
    writeOne(index, v);
}
template <class T>
void FixedVector<T>::setLong(INDEX index, long long v) {
    writeOne(index, v);
}
template <class T>
void FixedVector<T>::setIndex(INDEX index, INDEX v) {
    writeOne(index, v);
}
template <class T>
void FixedVector<T>::setFloat(INDEX index, float v) {
    writeOne(index, v);
}
template <class T>
void FixedVector<T>::setDouble(INDEX index, double v) {
    writeOne(index, v);
}
template <class T>
void FixedVector<T>::setNull(INDEX index) {
    checkRange(index, 1, "setNull");
    prepareWrite();
    data_[index] = elem::nullOf<T>();
    contains_null_ = true;
}
template <class T>
void FixedVector<T>::setDecimal32(INDEX index, int scale, int v) {
    // checkRange throws for a bad index before writeDecimalRun gets to its own scale check.
    checkRange(index, 1, "setDecimal32");
    writeDecimalRun(index, 1, scale, &v);
}
template <class T>
void FixedVector<T>::setDecimal64(INDEX index, int scale, long long v) {
    checkRange(index, 1, "setDecimal64");
    writeDecimalRun(index, 1, scale, &v);
}
template <class T>
void FixedVector<T>::setDecimal128(INDEX index, int scale, __int128 v) {
    checkRange(index, 1, "setDecimal128");
    writeDecimalRun(index, 1, scale, &v);
}

template <class T>
bool FixedVector<T>::set(INDEX index, const ConstantSP& value) {
    // An out-of-range index returns false here rather than throwing, unlike the typed setters.
    if (!value || index < 0 || index >= size_) return false;
    // A scalar or a one-element vector is accepted; element 0 is used.
    if (!value->isScalar() && value->size() != 1) return false;
    T v;
    bool any_null = false;
    if (!convertFrom(*value, 0, 1, &v, any_null)) return false;
    // prepareWrite runs only after the conversion succeeds, so a refused value leaves the vector
    // and a shared buffer untouched.
    prepareWrite();
    data_[index] = v;
    contains_null_ |= any_null;
    return true;
}

template <class T>
bool FixedVector<T>::set(const ConstantSP& index, const ConstantSP& value) {
    if (!index || !value) return false;
    if (index->isScalar()) return set(index->getIndex(), value);
    // A vector index must be integral; the value must be a scalar or have one element per
    // position.
    if (index->getForm() != DF_VECTOR || index->getCategory() != INTEGRAL) return false;
    INDEX n = index->size();
    if (!value->isScalar() && value->size() != n) return false;
    std::vector<INDEX> positions(static_cast<std::size_t>(n));
    if (n > 0 && !index->getIndex(0, n, positions.data())) return false;
    // Every position is checked before any write, so a bad position changes nothing.
    for (INDEX p : positions) {
        if (p < 0 || p >= size_) return false;
    }
    // Values are converted into a temporary first, so a refused value also leaves the vector
    // unchanged.
    std::vector<T> values(static_cast<std::size_t>(n));
    bool any_null = false;
    if (n > 0 && !convertFrom(*value, 0, n, values.data(), any_null)) return false;
    if (n > 0) prepareWrite();
    // When a position appears twice, the later value wins.
    for (INDEX i = 0; i < n; ++i) data_[positions[static_cast<std::size_t>(i)]] = values[static_cast<std::size_t>(i)];
    contains_null_ |= any_null;
    return true;
}

template <class T>
template <class U>
bool FixedVector<T>::writeRun(INDEX start, int len, const U* buf) {
    if (!validRun(start, len, size_)) return false;
    // An empty run returns before prepareWrite, so a leased buffer is not copied for nothing.
    if (len == 0) return true;
    prepareWrite();
    T* dst = data_ + start;
    const auto n = static_cast<std::size_t>(len);
    bool any_null;
    if constexpr (std::is_same_v<U, T>) {
        if (static_cast<const void*>(buf) == static_cast<const void*>(dst)) {
            // The caller filled the pointer a Buffer getter handed out.
            any_null = elem::scanRun(dst, n);
        } else if (fixed_detail::pointsInto(buf, data_, capacity_)) {
            std::memmove(dst, buf, n * sizeof(T));
            any_null = elem::scanRun(dst, n);
        } else {
            // copyRun copies and reports nulls in a single pass.
            any_null = elem::copyRun(buf, dst, n);
        }
        if constexpr (std::is_same_v<T, char>) {
            // BOOL storage is normalized after the copy, whatever the source bytes held.
            if (isBool()) elem::normalizeBoolRun(dst, n);
        }
    } else {
        if constexpr (std::is_same_v<T, char>) {
            any_null = isBool() ? elem::convertBoolRun(buf, dst, n) : elem::convertRun(buf, dst, n);
        } else {
            any_null = elem::convertRun(buf, dst, n);
        }
    }
    contains_null_ |= any_null;
    return true;
}

template <class T>
bool FixedVector<T>::setBool(INDEX start, int len, const char* buf) {
    if constexpr (std::is_same_v<T, char>) {
        if (isBool()) return writeRun(start, len, buf);
    }
    // For non-BOOL storage, a normalized copy is written through the char conversion path.
    if (!validRun(start, len, size_)) return false;
    // A BOOL source is 0, 1 or null whatever bytes it holds.
    std::vector<char> bools(buf, buf + len);
    elem::normalizeBoolRun(bools.data(), bools.size());
    return writeRun(start, len, bools.data());
}
template <class T>
bool FixedVector<T>::setChar(INDEX start, int len, const char* buf) {
    return writeRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::setShort(INDEX start, int len, const short* buf) {
    return writeRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::setInt(INDEX start, int len, const int* buf) {
    return writeRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::setLong(INDEX start, int len, const long long* buf) {
    return writeRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::setIndex(INDEX start, int len, const INDEX* buf) {
    return writeRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::setFloat(INDEX start, int len, const float* buf) {
    return writeRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::setDouble(INDEX start, int len, const double* buf) {
    return writeRun(start, len, buf);
}
template <class T>
bool FixedVector<T>::setRawData(INDEX start, int len, const void* buf) {
    // The raw bytes are read as elements of T without conversion.
    return writeRun(start, len, static_cast<const T*>(buf));
}

template <class T>
template <class U>
bool FixedVector<T>::writeDecimalRun(INDEX start, int len, int scale, const U* buf) {
    if (!validRun(start, len, size_) || scale < 0 || scale > decimal::maxScale(sizeof(U))) return false;
    // A bad run or scale returns false before prepareWrite, so nothing is touched.
    if (len > 0) prepareWrite();
    bool any_null = false;
    for (int i = 0; i < len; ++i) {
        T v;
        if constexpr (std::is_same_v<T, char>) {
            // Into BOOL storage the scale is ignored: a decimal null stays null, and any non-zero
            // value, such as 0.5 held as 50 at scale 2, becomes 1.
            v = isBool() ? (buf[i] == elem::nullOf<U>() ? CHAR_NULL : static_cast<char>(buf[i] != 0))
                         : elem::fromDecimal<T>(buf[i], scale);
        } else {
            v = elem::fromDecimal<T>(buf[i], scale);
        }
        data_[start + i] = v;
        any_null |= v == elem::nullOf<T>();
    }
    contains_null_ |= any_null;
    return true;
}

template <class T>
bool FixedVector<T>::setDecimal32(INDEX start, int len, int scale, const int* buf) {
    return writeDecimalRun(start, len, scale, buf);
}
template <class T>
bool FixedVector<T>::setDecimal64(INDEX start, int len, int scale, const long long* buf) {
    return writeDecimalRun(start, len, scale, buf);
}
template <class T>
bool FixedVector<T>::setDecimal128(INDEX start, int len, int scale, const __int128* buf) {
    return writeDecimalRun(start, len, scale, buf);
}

template <class T>
void FixedVector<T>::nullFill(const ConstantSP& value) {
    // hasNull() rescans and refreshes the flag; a vector with no nulls is left untouched.
    if (!value || !hasNull()) return;
    T v;
    bool any_null = false;
    // The fill value is converted once; a value that cannot be converted changes nothing.
    if (!convertFrom(*value, 0, 1, &v, any_null)) return;
    prepareWrite();
    for (INDEX i = 0; i < size_; ++i) {
        if (data_[i] == elem::nullOf<T>()) data_[i] = v;
    }
    // After the fill, nulls remain only if the fill value itself is null.
    contains_null_ = any_null;
}

// Null flag.

template <class T>
bool FixedVector<T>::hasNull() {
    // This rescan makes contains_null_ exact again after setters have left it at true.
    contains_null_ = elem::anyNull(data_, static_cast<std::size_t>(size_));
    return contains_null_;
}

template <class T>
bool FixedVector<T>::hasNull(INDEX start, INDEX length) {
    // The range is clipped to the vector; for example, start -3 and length 5 scans [0, 2). A range
    // that ends up empty reports false.
    long long begin = std::max<long long>(start, 0);
    long long end = std::min<long long>(static_cast<long long>(start) + length, size_);
    if (end <= begin) return false;
    return elem::anyNull(data_ + begin, static_cast<std::size_t>(end - begin));
}

// Appends.

template <class T>
bool FixedVector<T>::convertFrom(const Constant& value, INDEX src_start, INDEX len, T* dst, bool& any_null) const {
    any_null = false;
    // With nothing to copy, only the acceptance of the value's type is checked.
    if (len == 0) return vecimpl::acceptance(getType(), value) != vecimpl::Acceptance::REFUSED;
    const auto n = static_cast<std::size_t>(len);
    switch (vecimpl::acceptance(getType(), value)) {
        case vecimpl::Acceptance::REFUSED:
            return false;
        // Temporal values of different units are read as 64-bit counts in blocks of BUF_SIZE,
        // converted by temporal::convert, then narrowed to T.
        case vecimpl::Acceptance::TEMPORAL_UNITS: {
            const DATA_TYPE from = value.getType();
            const DATA_TYPE to = getType();
            const INDEX block = std::max(1, Util::BUF_SIZE);
            std::vector<long long> counts(static_cast<std::size_t>(std::min(block, len)));
            const bool scalar = value.isScalar();
            for (INDEX done = 0; done < len; done += block) {
                INDEX m = std::min(block, len - done);
                // For a scalar the read starts at 0 for every block.
                if (!value.getLong(scalar ? 0 : src_start + done, m, counts.data())) return false;
                for (INDEX i = 0; i < m; ++i) {
                    long long c = counts[static_cast<std::size_t>(i)];
                    // A null count stays null, and a converted count that T cannot hold also
                    // becomes the null.
                    T v = c == LONG_NULL ? elem::nullOf<T>() : fixed_detail::narrowCount<T>(temporal::convert(from, to, c));
                    dst[done + i] = v;
                    any_null |= v == elem::nullOf<T>();
                }
            }
            return true;
        }
        case vecimpl::Acceptance::DIRECT:
            break;
    }
    // A VOID value fills the whole destination with the null.
    if (value.getType() == DT_VOID) {
        std::fill(dst, dst + n, elem::nullOf<T>());
        any_null = true;
        return true;
    }
    bool ok;
    if constexpr (std::is_same_v<T, char>) {
        // For BOOL storage the source is read through its getBool so the values end up as 0, 1 or
        // null.
        ok = isBool() ? value.getBool(src_start, len, dst) : vecimpl::readAs(value, src_start, len, dst);
    } else {
        ok = vecimpl::readAs(value, src_start, len, dst);
    }
    if (!ok) return false;
    // When the source has the same type and its readNullFlag is false, the scan is skipped and no
    // null is reported.
    if (value.getType() == getType() && !value.readNullFlag()) return true;
    any_null = elem::scanRun(dst, n);
    return true;
}

template <class T>
bool FixedVector<T>::append(const ConstantSP& value, INDEX start, INDEX length) {
    // The source range must lie inside a vector value, and the grown size must fit in INT_MAX.
    if (!value || start < 0 || length < 0) return false;
    if (!value->isScalar() && static_cast<long long>(start) + length > value->size()) return false;
    if (static_cast<long long>(size_) + length > INT_MAX) return false;
    // prepareAppend runs before growth so that a lent buffer is handled before any new slot is
    // written.
    if (length > 0) prepareAppend(length);
    if (length > 0 && size_ + length > capacity_)
        ensureCapacity(static_cast<INDEX>(std::min<long long>(memory::grownCapacity(capacity_, size_ + length), INT_MAX)));
    bool any_null = false;
    // Values are converted straight into the tail. size_ grows only on success, so a refused value
    // leaves the size unchanged even if capacity has grown.
    if (!convertFrom(*value, start, length, data_ + size_, any_null)) return false;
    size_ += length;
    contains_null_ |= any_null;
    return true;
}

template <class T>
template <class U>
bool FixedVector<T>::appendRun(const U* buf, int count) {
    if (count < 0 || static_cast<long long>(size_) + count > INT_MAX) return false;
    if (count == 0) return true;
    prepareAppend(count);
    if (size_ + count > capacity_) {
        // ensureCapacity may move data_, so a source that lies inside the storage is copied first,
        // and the recursive call appends from that copy.
        if (fixed_detail::pointsInto(buf, data_, capacity_)) {
            // Growing would free the source: append from a copy.
            std::vector<U> copy(buf, buf + count);
            return appendRun(copy.data(), count);
        }
        ensureCapacity(static_cast<INDEX>(std::min<long long>(memory::grownCapacity(capacity_, size_ + count), INT_MAX)));
    }
    T* dst = data_ + size_;
    const auto n = static_cast<std::size_t>(count);
    bool any_null;
    if constexpr (std::is_same_v<U, T>) {
        // Without growth, a source inside the storage is moved with memmove and then scanned for
        // nulls.
        if (fixed_detail::pointsInto(buf, data_, capacity_)) {
            std::memmove(dst, buf, n * sizeof(T));
            any_null = elem::scanRun(dst, n);
        } else {
            // Large copies are split across threads by inParts; each piece reports its own nulls.
            any_null = fixed_detail::inParts<T>(n, [&](std::size_t first, std::size_t len) {
                return elem::copyRun(buf + first, dst + first, len);
            });
        }
        if constexpr (std::is_same_v<T, char>) {
            if (isBool()) elem::normalizeBoolRun(dst, n);
        }
    } else {
        any_null = fixed_detail::inParts<T>(n, [&](std::size_t first, std::size_t len) {
            if constexpr (std::is_same_v<T, char>) {
                // BOOL storage converts through convertBoolRun so each element becomes 0, 1 or
                // null.
                if (isBool()) return elem::convertBoolRun(buf + first, dst + first, len);
            }
            return elem::convertRun(buf + first, dst + first, len);
        });
    }
    size_ += count;
    contains_null_ |= any_null;
    return true;
}

template <class T>
bool FixedVector<T>::appendBool(const char* buf, int count) {
    if constexpr (std::is_same_v<T, char>) {
        if (isBool()) return appendRun(buf, count);
    }
    if (count < 0) return false;
    // For non-BOOL storage, a normalized copy is appended through the char conversion path.
    std::vector<char> bools(buf, buf + count);
    elem::normalizeBoolRun(bools.data(), bools.size());
    return appendRun(bools.data(), count);
}
template <class T>
bool FixedVector<T>::appendChar(const char* buf, int count) {
    return appendRun(buf, count);
}
template <class T>
bool FixedVector<T>::appendShort(const short* buf, int count) {
    return appendRun(buf, count);
}
template <class T>
bool FixedVector<T>::appendInt(const int* buf, int count) {
    return appendRun(buf, count);
}
template <class T>
bool FixedVector<T>::appendLong(const long long* buf, int count) {
    return appendRun(buf, count);
}
template <class T>
bool FixedVector<T>::appendIndex(const INDEX* buf, int count) {
    return appendRun(buf, count);
}
template <class T>
bool FixedVector<T>::appendFloat(const float* buf, int count) {
    return appendRun(buf, count);
}
template <class T>
bool FixedVector<T>::appendDouble(const double* buf, int count) {
    return appendRun(buf, count);
}

template <class T>
template <class U>
bool FixedVector<T>::appendDecimalRun(const U* buf, int count, int scale) {
    if (count < 0 || static_cast<long long>(size_) + count > INT_MAX) return false;
    if (scale < 0 || scale > decimal::maxScale(sizeof(U))) return false;
    if (count == 0) return true;
    // The source is copied before any growth, so a buf inside this vector's storage is still
    // readable after ensureCapacity moves it.
    std::vector<U> copy(buf, buf + count);
    INDEX old_size = size_;
    prepareAppend(count);
    if (size_ + count > capacity_)
        ensureCapacity(static_cast<INDEX>(std::min<long long>(memory::grownCapacity(capacity_, size_ + count), INT_MAX)));
    // size_ is raised first because writeDecimalRun checks its run against size_.
    size_ += count;
    writeDecimalRun(old_size, count, scale, copy.data());
    return true;
}

template <class T>
bool FixedVector<T>::appendDecimal32(const int* buf, int count, int scale) {
    return appendDecimalRun(buf, count, scale);
}
template <class T>
bool FixedVector<T>::appendDecimal64(const long long* buf, int count, int scale) {
    return appendDecimalRun(buf, count, scale);
}
template <class T>
bool FixedVector<T>::appendDecimal128(const __int128* buf, int count, int scale) {
    return appendDecimalRun(buf, count, scale);
}

// Whole-vector edits.

template <class T>
void FixedVector<T>::fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset) {
    checkRange(start, len, "fill");
    // A missing value is refused, the same way as a value that cannot be converted.
    if (!value) vecimpl::throwFillRefused(getType(), *Expression::void_);
    const bool scalar = value->isScalar();
    // A vector source must supply len elements from value_offset.
    if (!scalar && (value_offset < 0 || static_cast<long long>(value_offset) + len > value->size()))
        vecimpl::throwOutOfRange("fill", value_offset, len, value->size());
    // An empty fill returns after the checks, without prepareWrite.
    if (len == 0) return;
    prepareWrite();
    // A source that is this very vector is copied through a temporary so overlapping runs read the
    // original values. The null flag stays valid because the values come from the vector itself.
    if (!scalar && value.get() == this && value_offset != start) {
        // Overlapping runs of this very vector: go through a copy.
        std::vector<T> copy(data_ + value_offset, data_ + value_offset + len);
        std::copy(copy.begin(), copy.end(), data_ + start);
        return;
    }
    bool any_null = false;
    if (!convertFrom(*value, scalar ? 0 : value_offset, len, data_ + start, any_null))
        vecimpl::throwFillRefused(getType(), *value);
    contains_null_ |= any_null;
}

template <class T>
void FixedVector<T>::reverse(INDEX start, INDEX length) {
    checkRange(start, length, "reverse");
    // Runs of zero or one element do not change, so only longer ones call prepareWrite.
    if (length > 1) prepareWrite();
    std::reverse(data_ + start, data_ + start + length);
}

template <class T>
void FixedVector<T>::resize(INDEX size) {
    // A negative size throws; a smaller size only lowers size_ and keeps the capacity.
    if (size < 0) vecimpl::throwOutOfRange("resize", 0, size, size_);
    if (size > size_) {
        if (lease_) {
            // Past a shrink the new slots may still hold lent elements.
            if (size_ < lease_->lent) detach(size);
        }
        ensureCapacity(size);
        // New slots are filled with the null, so the flag is set.
        std::fill(data_ + size_, data_ + size, elem::nullOf<T>());
        contains_null_ = true;
    }
    size_ = size;
}

template <class T>
void FixedVector<T>::reserve(INDEX capacity) {
    ensureCapacity(capacity);
}

template <class T>
void FixedVector<T>::clear() {
    // clear keeps the capacity and any lease.
    size_ = 0;
    contains_null_ = false;
}

template <class T>
bool FixedVector<T>::remove(INDEX count) {
    if (count == 0) return true;
    // A negative count removes elements from the front and a positive one from the back. For
    // example, with size 10, remove(-3) moves 7 elements down from index 3, and remove(3) drops
    // the last three; both leave size 7.
    long long magnitude = count > 0 ? count : -static_cast<long long>(count);
    if (magnitude > size_) return false;
    if (count < 0) {
        // Only a front removal moves data, so only that case calls prepareWrite.
        prepareWrite();
        std::memmove(data_, data_ + magnitude, static_cast<std::size_t>(size_ - magnitude) * sizeof(T));
    }
    size_ -= static_cast<INDEX>(magnitude);
    return true;
}

template <class T>
ConstantSP FixedVector<T>::getSubVector(INDEX start, INDEX length) const {
    checkRange(start, length, "getSubVector");
    // The subvector gets its own buffer with capacity exactly length.
    auto* sub = new FixedVector<T>(getType(), 0, length);
    ConstantSP hold(sub);
    if (length > 0) std::memcpy(sub->data_, data_ + start, static_cast<std::size_t>(length) * sizeof(T));
    sub->size_ = length;
    // The subvector is scanned only when this vector's flag is set; otherwise it cannot hold a
    // null.
    sub->contains_null_ = contains_null_ && elem::anyNull(sub->data_, static_cast<std::size_t>(length));
    return hold;
}

template <class T>
INDEX FixedVector<T>::find(const ConstantSP& target) const {
    if (!target || (!target->isScalar() && target->size() != 1)) return -1;
    T v;
    bool any_null = false;
    // The target is converted to T first, so a null target finds the first null, and a target that
    // cannot be converted returns -1.
    if (!convertFrom(*target, 0, 1, &v, any_null)) return -1;
    for (INDEX i = 0; i < size_; ++i) {
        // The search is linear and returns the first matching position.
        if (data_[i] == v) return i;
    }
    return -1;
}

}  // namespace kva
