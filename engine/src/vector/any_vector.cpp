// AnyVector: cells of arbitrary values, the append rule and the print form.
#include "kva/vector/any_vector.h"

#include <algorithm>
#include <climits>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/string_vector.h"
#include "string_util_internal.h"

namespace kva {

using detail::throwIndexOutOfRange;

namespace {

// VOID cells made by one call share one Void; it has no state a caller can change.
ConstantSP newVoid() { return ConstantSP(new Void()); }

// Only scalars count as null cells; a nested vector is never null, even when all of its elements
// are.
bool isNullScalar(const ConstantSP& value) { return value->isScalar() && value->isNull(); }

// Nested ANY vectors are the lists that append and fill take apart cell by cell.
bool isAnyList(const ConstantSP& value) { return value->isVector() && value->getType() == DT_ANY; }

void appendElementForm(std::string& out, const ConstantSP& value) {
    const DATA_TYPE type = value->getType();
    // String, symbol and blob scalars are quoted so a value holding a comma still reads as one
    // element; everything else prints its own form, nested lists recursively.
    if (value->isScalar() && (type == DT_STRING || type == DT_SYMBOL || type == DT_BLOB)) {
        detail::appendQuoted(out, value->getStringReference().view());
        return;
    }
    out += value->getString();
}

}  // namespace

// Capacity is raised to at least size. All initial cells hold the single Void made by this call,
// and the flag is set because those cells count as nulls.
AnyVector::AnyVector(INDEX size, INDEX capacity) : Vector(DT_ANY, MIXED) {
    if (size < 0) throw RuntimeException("vector size must not be negative, got " + std::to_string(size));
    elements_.reserve(static_cast<std::size_t>(std::max(size, capacity)));
    if (size > 0) elements_.assign(static_cast<std::size_t>(size), newVoid());
    null_flag_ = size > 0;
}

// Empty handles become VOID cells sharing one Void, made at the first empty handle; the flag ends
// true when any cell is a null scalar.
AnyVector::AnyVector(std::vector<ConstantSP> elements) : Vector(DT_ANY, MIXED), elements_(std::move(elements)) {
    if (elements_.size() > static_cast<std::size_t>(INT_MAX)) throw RuntimeException("too many elements for a vector");
    ConstantSP void_value;
    for (ConstantSP& element : elements_) {
        if (!element) {
            if (!void_value) void_value = newVoid();
            element = void_value;
        }
        null_flag_ = null_flag_ || isNullScalar(element);
    }
}

// Only the element handles are duplicated; both vectors point to the same cell values.
AnyVector::AnyVector(const AnyVector& other)
    : Vector(other), elements_(other.elements_), null_flag_(other.null_flag_) {}

void AnyVector::checkRange(INDEX start, INDEX len) const {
    // Written as start > size() - len so start + len is never computed; e.g. size 5, start 3, len
    // 3 fails because 3 > 2.
    if (start < 0 || len < 0 || start > size() - len)
        throw RuntimeException("range [" + std::to_string(start) + ", " + std::to_string(static_cast<long long>(start) + len) +
                               ") out of range [0, " + std::to_string(size()) + ")");
}

// Every append goes through here, which enforces the INT_MAX limit and only ever raises the null
// flag.
void AnyVector::push(const ConstantSP& value) {
    if (elements_.size() >= static_cast<std::size_t>(INT_MAX)) throw RuntimeException("too many elements for a vector");
    elements_.push_back(value);
    null_flag_ = null_flag_ || isNullScalar(value);
}

ConstantSP AnyVector::get(INDEX index) const {
    if (index < 0 || index >= size()) throwIndexOutOfRange(index, size());
    return elements_[static_cast<std::size_t>(index)];
}

// An out-of-range scalar index gives a fresh VOID instead of throwing, unlike get(INDEX);
// out-of-range positions in a vector index become empty handles, which the constructor turns into
// VOID cells, e.g. (a,b) at [1,5,-1] gives (b,VOID,VOID).
ConstantSP AnyVector::get(const ConstantSP& index) const {
    if (!index) return ConstantSP();
    if (index->isScalar()) {
        const INDEX i = index->getInt();
        return i >= 0 && i < size() ? elements_[static_cast<std::size_t>(i)] : newVoid();
    }
    const INDEX n = index->size();
    std::vector<ConstantSP> gathered;
    gathered.reserve(static_cast<std::size_t>(n));
    for (INDEX j = 0; j < n; ++j) {
        const INDEX i = index->getInt(j);
        gathered.push_back(i >= 0 && i < size() ? elements_[static_cast<std::size_t>(i)] : ConstantSP());
    }
    return ConstantSP(new AnyVector(std::move(gathered)));
}

bool AnyVector::set(INDEX index, const ConstantSP& value) {
    // A null value or an index out of range leaves the vector unchanged and returns false.
    if (!value || index < 0 || index >= size()) return false;
    // Holding itself would keep the vector alive forever; store a copy of the list instead.
    elements_[static_cast<std::size_t>(index)] = value.get() == this ? getValue() : value;
    // Overwriting a null cell leaves the flag set; only hasNull() clears it.
    null_flag_ = null_flag_ || isNullScalar(value);
    return true;
}

bool AnyVector::append(const ConstantSP& value) {
    if (!value) return false;
    // An ANY list is spliced in cell by cell; any other value, even a vector, becomes one cell, so
    // appending (1,2) to (a) gives (a,1,2) but an INT vector [1,2] gives (a,[1,2]).
    if (isAnyList(value)) return append(value, 0, value->size());
    push(value);
    return true;
}

bool AnyVector::append(const ConstantSP& value, INDEX start, INDEX length) {
    if (!value || length < 0) return false;
    if (isAnyList(value)) {
        // The range check subtracts so start + length is never formed.
        if (start < 0 || start > value->size() - length) return false;
        elements_.reserve(elements_.size() + static_cast<std::size_t>(length));
        // Index-based with the count fixed up front: value may be this very vector.
        const auto* list = dynamic_cast<const AnyVector*>(value.get());
        // Cells of an AnyVector are read directly; any other ANY vector goes through get.
        for (INDEX j = 0; j < length; ++j)
            push(list ? list->elements_[static_cast<std::size_t>(start + j)] : value->get(start + j));
        return true;
    }
    // A scalar, or a whole non-list vector, is stored as one cell without copying; start and
    // length are not checked for a scalar.
    if (value->isScalar() || (start == 0 && length == value->size())) {
        push(value);
        return true;
    }
    if (start < 0 || start > value->size() - length || !value->isVector()) return false;
    // Part of a vector is stored as a sub-vector; a failed range or sub-vector returns false with
    // nothing appended.
    ConstantSP part = static_cast<const Vector*>(value.get())->getSubVector(start, length);
    if (!part) return false;
    push(part);
    return true;
}

std::string AnyVector::getString() const {
    std::string out = "(";
    // At most PRINT_LIMIT cells are shown, then ",..." (or "..." if none were shown); e.g. three
    // ints print as (1,2,3).
    const INDEX shown = std::min(size(), detail::PRINT_LIMIT);
    for (INDEX i = 0; i < shown; ++i) {
        if (i) out.push_back(',');
        appendElementForm(out, elements_[static_cast<std::size_t>(i)]);
    }
    if (shown < size()) out += shown > 0 ? ",..." : "...";
    out.push_back(')');
    return out;
}

// Goes through get(INDEX), so an out-of-range index throws here.
std::string AnyVector::getString(INDEX index) const { return get(index)->getString(); }

const KelvaString& AnyVector::getStringReference(INDEX index) const {
    // Out of range answers the shared empty string instead of throwing.
    if (index < 0 || index >= size()) return Constant::DEMPTY;
    return elements_[static_cast<std::size_t>(index)]->getStringReference();
}

bool AnyVector::isNull(INDEX index) const {
    // An index out of range reports true.
    return index < 0 || index >= size() || isNullScalar(elements_[static_cast<std::size_t>(index)]);
}

bool AnyVector::isNull(INDEX start, int len, char* buf) const {
    // A bad range returns false and leaves buf untouched; otherwise each byte is 1 for a null cell
    // and 0 for the rest.
    if (start < 0 || len < 0 || start > size() - len) return false;
    for (int j = 0; j < len; ++j) buf[j] = isNullScalar(elements_[static_cast<std::size_t>(start + j)]);
    return true;
}

bool AnyVector::isValid(INDEX start, int len, char* buf) const {
    if (!isNull(start, len, buf)) return false;
    // A bad range fails exactly as in isNull.
    for (int j = 0; j < len; ++j) buf[j] = !buf[j];
    return true;
}

bool AnyVector::hasNull() {
    // Rescans every cell, the only place the flag drops back to false.
    null_flag_ = hasNull(0, size());
    return null_flag_;
}

bool AnyVector::hasNull(INDEX start, INDEX length) {
    // Start and length are clamped rather than refused: start -3 with length 5 checks cells 0 and
    // 1.
    const INDEX end = std::min<INDEX>(size(), start + std::max<INDEX>(length, 0));
    for (INDEX i = std::max<INDEX>(start, 0); i < end; ++i)
        if (isNullScalar(elements_[static_cast<std::size_t>(i)])) return true;
    return false;
}

// Each expansion defines a single getter that throws out of range through get(INDEX), and a batch
// getter that returns false on a bad range or at the first non-scalar cell, leaving the cells
// already written in buf.
#define KVA_ANY_GETTERS(T, NAME)                                                       \
    T AnyVector::NAME(INDEX index) const { return get(index)->NAME(); }                \
    bool AnyVector::NAME(INDEX start, int len, T* buf) const {                        \
        if (start < 0 || len < 0 || start > size() - len) return false;               \
        for (int j = 0; j < len; ++j) {                                                \
            const ConstantSP& element = elements_[static_cast<std::size_t>(start + j)]; \
            if (!element->isScalar()) return false;                                    \
            buf[j] = element->NAME();                                                  \
        }                                                                              \
        return true;                                                                   \
    }

// The batch getters convert each scalar cell through that scalar's own getter.
KVA_ANY_GETTERS(char, getBool)
KVA_ANY_GETTERS(char, getChar)
KVA_ANY_GETTERS(short, getShort)
KVA_ANY_GETTERS(int, getInt)
KVA_ANY_GETTERS(long long, getLong)
KVA_ANY_GETTERS(INDEX, getIndex)
KVA_ANY_GETTERS(float, getFloat)
KVA_ANY_GETTERS(double, getDouble)

#undef KVA_ANY_GETTERS

void AnyVector::fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset) {
    // The range is checked before any cell is written.
    checkRange(start, len);
    if (!value) throw RuntimeException("fill: the value is missing");
    if (isAnyList(value)) {
        // A list value supplies len consecutive cells from value_offset; any other value is stored
        // as the same handle in every cell of the range.
        if (value_offset < 0 || value_offset > value->size() - len)
            throw RuntimeException("fill: the value holds fewer than " + std::to_string(len) +
                                   " elements from offset " + std::to_string(value_offset));
        // Copy first: value may be this vector with an overlapping range.
        std::vector<ConstantSP> source;
        source.reserve(static_cast<std::size_t>(len));
        for (INDEX j = 0; j < len; ++j) source.push_back(value->get(value_offset + j));
        for (INDEX j = 0; j < len; ++j) set(start + j, source[static_cast<std::size_t>(j)]);
        return;
    }
    for (INDEX j = 0; j < len; ++j) set(start + j, value);
}

void AnyVector::resize(INDEX size) {
    // Growing pads with cells sharing one new Void and sets the flag; shrinking leaves the flag as
    // it was.
    if (size < 0) throw RuntimeException("vector size must not be negative, got " + std::to_string(size));
    if (size > this->size()) {
        elements_.resize(static_cast<std::size_t>(size), newVoid());
        null_flag_ = true;
    } else {
        elements_.resize(static_cast<std::size_t>(size));
    }
}

void AnyVector::reserve(INDEX capacity) {
    if (capacity > 0) elements_.reserve(static_cast<std::size_t>(capacity));
}

void AnyVector::clear() {
    elements_.clear();
    null_flag_ = false;
}

bool AnyVector::remove(INDEX count) {
    // A positive count drops cells from the end, a negative one from the front: size 5 with
    // remove(-2) keeps the last three. More than size fails with no change.
    const long long magnitude = count < 0 ? -static_cast<long long>(count) : count;
    if (magnitude > size()) return false;
    if (count >= 0)
        elements_.resize(elements_.size() - static_cast<std::size_t>(magnitude));
    else
        elements_.erase(elements_.begin(), elements_.begin() + static_cast<std::ptrdiff_t>(magnitude));
    return true;
}

void AnyVector::reverse(INDEX start, INDEX length) {
    // Out-of-range arguments throw before anything is moved.
    checkRange(start, length);
    std::reverse(elements_.begin() + start, elements_.begin() + start + length);
}

ConstantSP AnyVector::getSubVector(INDEX start, INDEX length) const {
    checkRange(start, length);
    // The sub-vector shares the cell handles of this vector.
    return ConstantSP(new AnyVector(std::vector<ConstantSP>(elements_.begin() + start, elements_.begin() + start + length)));
}

INDEX AnyVector::find(const ConstantSP& target) const {
    // Linear scan with equal(); the first matching cell wins, -1 when none or target is null.
    if (!target) return -1;
    for (std::size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i]->equal(target)) return static_cast<INDEX>(i);
    return -1;
}

std::uint64_t AnyVector::hash() const {
    // Seeded with DT_ANY, so the empty list hashes to a fixed value.
    std::uint64_t h = DT_ANY;
    for (const ConstantSP& element : elements_) h = detail::mixHash(h, element->hash());
    return h;
}

bool AnyVector::equal(const ConstantSP& value) const {
    // A null handle is unequal and the vector equals itself; otherwise both must be ANY lists of
    // the same size with equal cells at each position.
    if (!value || value.get() == this) return value.get() == this;
    if (!isAnyList(value) || value->size() != size()) return false;
    for (INDEX i = 0; i < size(); ++i)
        if (!elements_[static_cast<std::size_t>(i)]->equal(value->get(i))) return false;
    return true;
}

// The cell's own compare decides; an index out of range throws from get.
int AnyVector::compare(INDEX index, const ConstantSP& target) const { return get(index)->compare(0, target); }

long long AnyVector::getAllocatedMemory() const {
    // The handle array is counted by capacity, and each cell adds its own memory, so a Void shared
    // by many cells is counted once per cell.
    long long bytes = static_cast<long long>(sizeof(*this)) +
                      static_cast<long long>(elements_.capacity() * sizeof(ConstantSP));
    for (const ConstantSP& element : elements_) bytes += element->getAllocatedMemory();
    return bytes;
}

ConstantSP AnyVector::getInstance() const { return ConstantSP(new AnyVector(0, 0)); }

// This copy is what set() stores when asked to put the vector into itself.
ConstantSP AnyVector::getValue() const { return ConstantSP(new AnyVector(*this)); }

Vector* createAnyVector(INDEX size, INDEX capacity) { return new AnyVector(size, capacity); }

}  // namespace kva
