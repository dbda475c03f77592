// GuidVector: the vector of 16-byte values.
#include "kva/vector/guid_vector.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "kva/core/memory.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "vector_internal.h"

namespace kva {

namespace {
// Stores a vector of 16-byte cells (UUID, IP address, complex, point or 128-bit integer, chosen by
// the data type) in one raw buffer of Guid values that grows through memory::reallocate. A null
// cell's bytes depend on the type, so null tests go through isNull16 and null fills through
// setNull16. contains_null_ is raised by writes that store a null and recomputed by hasNull().
// Single-cell reads outside the vector mostly give the type's null, while raw-buffer and range
// calls throw or return false. UNIT is the byte width of one cell, used for every copy and
// required as unit_length by the binary calls.
constexpr int UNIT = 16;

// The null pattern is per type, so the vector's type must be passed along with the bytes.
bool isUnitNull(int type, const Guid& unit) { return isNull16(type, unit.bytes); }

// Builds the type's null cell, used to pad resized vectors and to stand in for positions outside
// the vector.
Guid nullUnit(int type) {
    Guid unit;
    setNull16(type, unit.bytes);
    return unit;
}
}  // namespace

// A negative size is clamped to 0, and the capacity is at least the size. The new cells are
// zeroed, and contains_null_ then comes from a scan because isNull16 decides whether a zeroed cell
// counts as null for this type.
GuidVector::GuidVector(DATA_TYPE type, INDEX size, INDEX capacity) : Vector(type, Util::getCategory(type)) {
    if (size < 0) size = 0;
    ensureCapacity(std::max(capacity, size));
    if (size > 0) std::memset(static_cast<void*>(data_), 0, static_cast<std::size_t>(size) * UNIT);
    size_ = size;
    contains_null_ = anyNull(0, size_);
}

// Adopts data without copying it. The destructor releases it as capacity_ * 16 bytes through
// memory::release, so the buffer must come from the same allocator and hold that many bytes. A
// false contains_null is still checked by scanning the first size cells.
GuidVector::GuidVector(DATA_TYPE type, INDEX size, INDEX capacity, Guid* data, bool contains_null)
    : Vector(type, Util::getCategory(type)) {
    data_ = data;
    size_ = std::max(size, 0);
    capacity_ = std::max(capacity, size_);
    contains_null_ = contains_null || anyNull(0, size_);
}

GuidVector::~GuidVector() { memory::release(data_, static_cast<std::size_t>(capacity_) * UNIT); }

// Only grows. reallocate keeps the first size_ * 16 bytes and may grant more than asked, so
// capacity_ is taken from the granted bytes. For example, 1000 granted bytes give 62 cells, and
// the result is capped at INT_MAX.
void GuidVector::ensureCapacity(INDEX capacity) {
    if (capacity <= capacity_) return;
    std::size_t granted = 0;
    void* p = memory::reallocate(data_, static_cast<std::size_t>(capacity_) * UNIT, static_cast<std::size_t>(size_) * UNIT,
                                 static_cast<std::size_t>(capacity) * UNIT, granted);
    if (!p) throw MemoryException();
    data_ = static_cast<Guid*>(p);
    capacity_ = static_cast<INDEX>(std::min<std::size_t>(granted / UNIT, INT_MAX));
}

// Growth is amortised through grownCapacity, not sized to the request, so repeated appends don't
// reallocate each time. The cap keeps the count within INDEX.
void GuidVector::growFor(long long required) {
    if (required > capacity_)
        ensureCapacity(static_cast<INDEX>(std::min<long long>(memory::grownCapacity(capacity_, required), INT_MAX)));
}

bool GuidVector::isNullUnit(const Guid& unit) const noexcept { return isUnitNull(getType(), unit); }

// No bounds check here: callers pass runs already inside [0, size_).
bool GuidVector::anyNull(INDEX start, INDEX len) const noexcept {
    for (INDEX i = start; i < start + len; ++i) {
        if (isNullUnit(data_[i])) return true;
    }
    return false;
}

// Counts the object plus the whole reserved buffer, not just the used cells; capacity 100 adds
// 1600 bytes.
long long GuidVector::getAllocatedMemory() const {
    return static_cast<long long>(sizeof(*this)) + static_cast<long long>(capacity_) * UNIT;
}

ConstantSP GuidVector::getInstance() const { return ConstantSP(new GuidVector(getType(), 0, 0)); }

// Deep copy. The new vector is owned by hold before it is filled, and it carries over the null
// flag rather than rescanning.
ConstantSP GuidVector::getValue() const {
    auto* copy = new GuidVector(getType(), 0, size_);
    ConstantSP hold(copy);
    if (size_ > 0) std::memcpy(static_cast<void*>(copy->data_), data_, static_cast<std::size_t>(size_) * UNIT);
    copy->size_ = size_;
    copy->contains_null_ = contains_null_;
    return hold;
}

// Out-of-range and null cells both print as an empty string. Other types fall to the 128-bit
// integer text form.
std::string GuidVector::getString(INDEX index) const {
    if (index < 0 || index >= size_ || isNullUnit(data_[index])) return std::string();
    const unsigned char* bytes = data_[index].bytes;
    switch (getType()) {
        case DT_UUID: return Uuid::toString(bytes);
        case DT_IPADDR: return IPAddr::toString(bytes);
        case DT_COMPLEX: return Complex::toString(bytes);
        case DT_POINT: return Point::toString(bytes);
        default: return Int128::toString(bytes);
    }
}

std::uint64_t GuidVector::hash() const {
    // Seeding with type and size separates, for example, an empty UUID vector from an empty IPADDR
    // vector. Each cell is then mixed in order as two 8-byte halves, so the same cells in a
    // different order hash differently.
    std::uint64_t h = vecimpl::hashMix(static_cast<std::uint64_t>(getType()), static_cast<std::uint64_t>(size_));
    for (INDEX i = 0; i < size_; ++i) {
        std::uint64_t low, high;
        // memcpy reads the halves without assuming 8-byte alignment of the cell bytes.
        std::memcpy(&low, data_[i].bytes, 8);
        std::memcpy(&high, data_[i].bytes + 8, 8);
        h = vecimpl::hashMix(vecimpl::hashMix(h, low), high);
    }
    return h;
}

bool GuidVector::equal(const ConstantSP& value) const {
    if (!value) return false;
    if (value.get() == this) return true;
    if (value->getType() != getType() || value->getForm() != DF_VECTOR || value->size() != size_) return false;
    // Compares in blocks of BUF_SIZE cells, at least 1. getBinaryConst either returns a pointer
    // into the other vector's storage or fills buf, which holds one block or at least one cell for
    // an empty vector.
    const INDEX block = std::max(1, Util::BUF_SIZE);
    std::vector<Guid> buf(static_cast<std::size_t>(std::min(block, std::max(size_, 1))));
    for (INDEX start = 0; start < size_; start += block) {
        INDEX n = std::min(block, size_ - start);
        const unsigned char* other = value->getBinaryConst(start, n, UNIT, buf.data()->bytes);
        // Plain byte comparison, so two cells are equal only if all 16 bytes match.
        if (std::memcmp(other, data_ + start, static_cast<std::size_t>(n) * UNIT) != 0) return false;
    }
    return true;
}

// Nulls order first, and two nulls compare equal; an out-of-range index counts as null through
// isNull. Otherwise bytes are compared from byte 15 down to byte 0, so byte 15 is most
// significant. Two cells differing only in byte 0, 0x01 against 0x02, give -1.
int GuidVector::compare(INDEX index, const ConstantSP& target) const {
    bool self_null = isNull(index);
    bool target_null = !target || target->isNull();
    if (self_null) return target_null ? 0 : -1;
    if (target_null) return 1;
    Guid other = target->getInt128();
    for (int b = UNIT - 1; b >= 0; --b) {
        if (data_[index].bytes[b] != other.bytes[b]) return data_[index].bytes[b] < other.bytes[b] ? -1 : 1;
    }
    return 0;
}

// Unlike getBinary, an out-of-range index yields the type's null cell instead of throwing.
Guid GuidVector::getInt128(INDEX index) const {
    if (index < 0 || index >= size_) return nullUnit(getType());
    return data_[index];
}

const unsigned char* GuidVector::getBinary(INDEX index) const {
    if (index < 0 || index >= size_) vecimpl::throwOutOfRange("getBinary", index, 1, size_);
    return data_[index].bytes;
}

bool GuidVector::isNull(INDEX index) const { return index < 0 || index >= size_ || isNullUnit(data_[index]); }

// Out of range gives a null constant of the vector's type. Otherwise the cell is boxed in the
// scalar class of its type.
ConstantSP GuidVector::get(INDEX index) const {
    if (index < 0 || index >= size_) return ConstantSP(Util::createNullConstant(getType()));
    const unsigned char* bytes = data_[index].bytes;
    switch (getType()) {
        case DT_UUID: return ConstantSP(new Uuid(bytes));
        case DT_IPADDR: return ConstantSP(new IPAddr(bytes));
        case DT_COMPLEX: return ConstantSP(new Complex(bytes));
        case DT_POINT: return ConstantSP(new Point(bytes));
        default: return ConstantSP(new Int128(bytes));
    }
}

ConstantSP GuidVector::get(const ConstantSP& index) const {
    if (!index) vecimpl::throwBadIndex();
    if (index->isScalar()) return get(index->getIndex());
    // Positions come from selectPositions. Any that fall outside the vector, for example -1,
    // become the type's null cell, and the result's null flag is computed from what was actually
    // gathered.
    std::vector<INDEX> positions = vecimpl::selectPositions(*index, size_);
    INDEX n = static_cast<INDEX>(positions.size());
    auto* result = new GuidVector(getType(), 0, n);
    ConstantSP hold(result);
    const Guid null_unit = nullUnit(getType());
    bool any_null = false;
    for (INDEX i = 0; i < n; ++i) {
        INDEX p = positions[static_cast<std::size_t>(i)];
        result->data_[i] = p >= 0 && p < size_ ? data_[p] : null_unit;
        any_null |= isNullUnit(result->data_[i]);
    }
    result->size_ = n;
    result->contains_null_ = any_null;
    return hold;
}

// Writes nothing and returns false when validRun rejects the run; otherwise writes one flag byte
// per cell.
bool GuidVector::isNull(INDEX start, int len, char* buf) const {
    if (!validRun(start, len)) return false;
    for (int i = 0; i < len; ++i) buf[i] = isNullUnit(data_[start + i]) ? 1 : 0;
    return true;
}
bool GuidVector::isValid(INDEX start, int len, char* buf) const {
    if (!validRun(start, len)) return false;
    for (int i = 0; i < len; ++i) buf[i] = isNullUnit(data_[start + i]) ? 0 : 1;
    return true;
}
// Indices outside the vector report as null. Only a negative len returns false, and it writes
// nothing.
bool GuidVector::isNull(const INDEX* indices, int len, char* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = isNull(indices[i]) ? 1 : 0;
    return len >= 0;
}
bool GuidVector::isValid(const INDEX* indices, int len, char* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = isNull(indices[i]) ? 0 : 1;
    return len >= 0;
}

bool GuidVector::getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const {
    if (unit_length != UNIT || !validRun(start, len)) return false;
    // The copy is skipped when buf already is the cell storage, as when it came from
    // getBinaryBuffer; memmove tolerates any partial overlap.
    if (len > 0 && buf != data_[start].bytes) std::memmove(buf, data_ + start, static_cast<std::size_t>(len) * UNIT);
    return true;
}

bool GuidVector::getBinary(const INDEX* indices, int len, int unit_length, unsigned char* buf) const {
    if (unit_length != UNIT || len < 0) return false;
    // Indices outside the vector are written as the type's null cell rather than failing the call.
    const Guid null_unit = nullUnit(getType());
    for (int i = 0; i < len; ++i) {
        INDEX p = indices[i];
        const Guid& unit = p >= 0 && p < size_ ? data_[p] : null_unit;
        std::memcpy(buf + static_cast<std::size_t>(i) * UNIT, unit.bytes, UNIT);
    }
    return true;
}

// Never copies: the scratch buffer is ignored and the returned pointer addresses the cells
// themselves, so it stays valid only until the buffer is next reallocated. Bad ranges throw
// instead of returning false.
const unsigned char* GuidVector::getBinaryConst(INDEX start, int len, int unit_length, unsigned char*) const {
    if (unit_length != UNIT || !validRun(start, len)) vecimpl::throwOutOfRange("getBinaryConst", start, len, size_);
    return data_[start].bytes;
}

// Hands out writable cell storage directly. Writing back through setBinary with the same pointer
// then skips the copy.
unsigned char* GuidVector::getBinaryBuffer(INDEX start, int len, int unit_length, unsigned char*) const {
    if (unit_length != UNIT || !validRun(start, len)) vecimpl::throwOutOfRange("getBinaryBuffer", start, len, size_);
    return data_[start].bytes;
}

void* GuidVector::getRawBuffer(INDEX start, int len, void*) const {
    if (!validRun(start, len)) vecimpl::throwOutOfRange("getRawBuffer", start, len, size_);
    return data_ + start;
}

void GuidVector::setBinary(INDEX index, int unit_length, const unsigned char* bytes) {
    if (unit_length != UNIT) throw RuntimeException("A " + vecimpl::typeName(getType()) + " element has 16 bytes.");
    if (!validRun(index, 1)) vecimpl::throwOutOfRange("setBinary", index, 1, size_);
    // memmove allows bytes that point into this very cell. The null flag is only ever raised here,
    // never cleared.
    std::memmove(data_[index].bytes, bytes, UNIT);
    if (isNullUnit(data_[index])) contains_null_ = true;
}

void GuidVector::setNull(INDEX index) {
    if (!validRun(index, 1)) vecimpl::throwOutOfRange("setNull", index, 1, size_);
    data_[index] = nullUnit(getType());
    contains_null_ = true;
}

// Reads len cells of value, starting at src_start, into dst. Only scalar, vector, pair and matrix
// forms are accepted. VOID fills the run with nulls, and any other type must match exactly, with
// no conversion. A scalar is always read from position 0, and len 0 succeeds without touching dst.
bool GuidVector::readFrom(const Constant& value, INDEX src_start, INDEX len, Guid* dst) const {
    DATA_FORM form = value.getForm();
    if (form != DF_SCALAR && form != DF_VECTOR && form != DF_PAIR && form != DF_MATRIX) return false;
    if (value.getType() == DT_VOID) {
        std::fill(dst, dst + len, nullUnit(getType()));
        return true;
    }
    if (value.getType() != getType()) return false;
    return len == 0 || value.getBinary(value.isScalar() ? 0 : src_start, len, UNIT, dst->bytes);
}

bool GuidVector::set(INDEX index, const ConstantSP& value) {
    if (!value || !validRun(index, 1)) return false;
    if (!value->isScalar() && value->size() != 1) return false;
    // Reading into a local first means a failed read leaves the target cell unchanged.
    Guid unit;
    if (!readFrom(*value, 0, 1, &unit)) return false;
    data_[index] = unit;
    if (isNullUnit(unit)) contains_null_ = true;
    return true;
}

bool GuidVector::set(const ConstantSP& index, const ConstantSP& value) {
    if (!index || !value) return false;
    if (index->isScalar()) return set(index->getIndex(), value);
    // Only an integral index vector is accepted, and the value must be a scalar or hold exactly
    // one element per index.
    if (index->getForm() != DF_VECTOR || index->getCategory() != INTEGRAL) return false;
    INDEX n = index->size();
    if (!value->isScalar() && value->size() != n) return false;
    std::vector<INDEX> positions(static_cast<std::size_t>(n));
    if (n > 0 && !index->getIndex(0, n, positions.data())) return false;
    // Every position is checked, and all values are read, before anything is written, so a failure
    // changes nothing. With duplicate positions the later value wins: positions {1,1} with values
    // {a,b} leave b in cell 1.
    for (INDEX p : positions) {
        if (p < 0 || p >= size_) return false;
    }
    std::vector<Guid> units(static_cast<std::size_t>(n));
    if (!readFrom(*value, 0, n, units.data())) return false;
    for (INDEX i = 0; i < n; ++i) {
        data_[positions[static_cast<std::size_t>(i)]] = units[static_cast<std::size_t>(i)];
        if (isNullUnit(units[static_cast<std::size_t>(i)])) contains_null_ = true;
    }
    return true;
}

bool GuidVector::setBinary(INDEX start, int len, int unit_length, const unsigned char* buf) {
    if (unit_length != UNIT || !validRun(start, len)) return false;
    if (len > 0 && buf != data_[start].bytes) std::memmove(data_ + start, buf, static_cast<std::size_t>(len) * UNIT);
    // Rescans only the written run, and raises the flag but never lowers it.
    if (anyNull(start, len)) contains_null_ = true;
    return true;
}

bool GuidVector::setRawData(INDEX start, int len, const void* buf) {
    return setBinary(start, len, UNIT, static_cast<const unsigned char*>(buf));
}

// Does nothing when the value is missing, unreadable, or no cell is null; hasNull() rescans to
// decide this.
void GuidVector::nullFill(const ConstantSP& value) {
    if (!value || !hasNull()) return;
    Guid unit;
    if (!readFrom(*value, 0, 1, &unit)) return;
    for (INDEX i = 0; i < size_; ++i) {
        if (isNullUnit(data_[i])) data_[i] = unit;
    }
    // After the fill every former null holds unit, so nulls remain exactly when unit itself is
    // null.
    contains_null_ = isNullUnit(unit);
}

bool GuidVector::hasNull() {
    // Rescans and caches the result, because setters only ever raise contains_null_ and it can
    // stay set after nulls are overwritten.
    contains_null_ = anyNull(0, size_);
    return contains_null_;
}

bool GuidVector::hasNull(INDEX start, INDEX length) {
    // The range is clamped to [0, size_) in long long so start + length can't overflow. start -2
    // with length 5 on 10 cells scans cells 0 to 2.
    long long begin = std::max<long long>(start, 0);
    long long end = std::min<long long>(static_cast<long long>(start) + length, size_);
    if (end <= begin) return false;
    return anyNull(static_cast<INDEX>(begin), static_cast<INDEX>(end - begin));
}

bool GuidVector::append(const ConstantSP& value, INDEX start, INDEX length) {
    if (!value || start < 0 || length < 0) return false;
    // A scalar value repeats and needs no bounds check; a vector must hold [start, start +
    // length).
    if (!value->isScalar() && static_cast<long long>(start) + length > value->size()) return false;
    if (static_cast<long long>(size_) + length > INT_MAX) return false;
    // Room is made before reading because readFrom writes straight into the cells past size_.
    growFor(static_cast<long long>(size_) + length);
    if (!readFrom(*value, start, length, data_ + size_)) return false;
    if (anyNull(size_, length)) contains_null_ = true;
    // size_ moves only after a successful read, so a failed append leaves the size unchanged,
    // though the capacity may have grown.
    size_ += length;
    return true;
}

bool GuidVector::appendBinary(const unsigned char* buf, int count, int unit_length) {
    if (unit_length != UNIT || count < 0 || static_cast<long long>(size_) + count > INT_MAX) return false;
    if (count == 0) return true;
    std::vector<Guid> copy;
    auto address = reinterpret_cast<std::uintptr_t>(buf);
    auto begin = reinterpret_cast<std::uintptr_t>(data_);
    // Checks whether buf lies anywhere inside the current buffer, in used or spare cells.
    if (data_ && address >= begin && address < begin + static_cast<std::uintptr_t>(capacity_) * UNIT) {
        // Growing would free the source: append from a copy.
        copy.resize(static_cast<std::size_t>(count));
        std::memcpy(static_cast<void*>(copy.data()), buf, static_cast<std::size_t>(count) * UNIT);
        buf = copy.data()->bytes;
    }
    growFor(static_cast<long long>(size_) + count);
    std::memcpy(static_cast<void*>(data_ + size_), buf, static_cast<std::size_t>(count) * UNIT);
    if (anyNull(size_, count)) contains_null_ = true;
    size_ += count;
    return true;
}

void GuidVector::fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset) {
    if (!validRun(start, len)) vecimpl::throwOutOfRange("fill", start, len, size_);
    if (!value) vecimpl::throwFillRefused(getType(), *Expression::void_);
    const bool scalar = value->isScalar();
    if (!scalar && (value_offset < 0 || static_cast<long long>(value_offset) + len > value->size()))
        vecimpl::throwOutOfRange("fill", value_offset, len, value->size());
    // Reading into a temporary first keeps the target untouched when the read fails, and allows a
    // value that overlaps this vector.
    std::vector<Guid> units(static_cast<std::size_t>(len));
    if (!readFrom(*value, scalar ? 0 : value_offset, len, units.data())) vecimpl::throwFillRefused(getType(), *value);
    std::copy(units.begin(), units.end(), data_ + start);
    if (anyNull(start, len)) contains_null_ = true;
}

void GuidVector::reverse(INDEX start, INDEX length) {
    if (!validRun(start, length)) vecimpl::throwOutOfRange("reverse", start, length, size_);
    // Reordering moves nulls without adding or removing any, so the flag stays as it is.
    std::reverse(data_ + start, data_ + start + length);
}

void GuidVector::resize(INDEX size) {
    if (size < 0) vecimpl::throwOutOfRange("resize", 0, size, size_);
    // Growing pads with the type's null cell and raises the flag. Shrinking keeps the flag, which
    // may then be stale until hasNull() rescans.
    if (size > size_) {
        ensureCapacity(size);
        std::fill(data_ + size_, data_ + size, nullUnit(getType()));
        contains_null_ = true;
    }
    size_ = size;
}

void GuidVector::reserve(INDEX capacity) { ensureCapacity(capacity); }

// Keeps the buffer and its capacity; only the count and the flag reset.
void GuidVector::clear() {
    size_ = 0;
    contains_null_ = false;
}

// A positive count drops cells from the end and a negative one from the front. remove(-2) on 5
// cells shifts cells 2 to 4 down to 0 to 2 and leaves size 3. A magnitude above the size fails
// without change.
bool GuidVector::remove(INDEX count) {
    long long magnitude = count >= 0 ? count : -static_cast<long long>(count);
    if (magnitude > size_) return false;
    if (count < 0) std::memmove(static_cast<void*>(data_), data_ + magnitude, static_cast<std::size_t>(size_ - magnitude) * UNIT);
    size_ -= static_cast<INDEX>(magnitude);
    return true;
}

ConstantSP GuidVector::getSubVector(INDEX start, INDEX length) const {
    if (!validRun(start, length)) vecimpl::throwOutOfRange("getSubVector", start, length, size_);
    auto* sub = new GuidVector(getType(), 0, length);
    ConstantSP hold(sub);
    if (length > 0) std::memcpy(static_cast<void*>(sub->data_), data_ + start, static_cast<std::size_t>(length) * UNIT);
    sub->size_ = length;
    // The sub-range is scanned only when the source is flagged, since an unflagged source has no
    // null to copy.
    sub->contains_null_ = contains_null_ && sub->anyNull(0, length);
    return hold;
}

// Returns the first position whose cell equals the target. Returns -1 when the target is missing,
// holds more than one element, has another type or is not found. A VOID target searches for the
// type's null cell.
INDEX GuidVector::find(const ConstantSP& target) const {
    if (!target || (!target->isScalar() && target->size() != 1)) return -1;
    Guid unit;
    if (!readFrom(*target, 0, 1, &unit)) return -1;
    for (INDEX i = 0; i < size_; ++i) {
        if (data_[i] == unit) return i;
    }
    return -1;
}

}  // namespace kva
