// FastArrayVector: rows over one flat value vector, row appends and Util::createArrayVector.
#include "kva/vector/array_vector.h"

#include <algorithm>
#include <vector>

#include "kva/core/util.h"
#include "string_util_internal.h"

namespace kva {

using detail::throwIndexOutOfRange;

namespace {

bool isRowElementType(int type) {
    // Rows hold only concrete scalar types: above VOID, below the array range and not ANY, so
    // neither nested arrays nor ANY lists can be row elements.
    return type > DT_VOID && type < ARRAY_TYPE_BASE && type != DT_ANY;
}

bool isVectorLike(const ConstantSP& value) { return value->isVector() || value->isPair(); }

std::string typeName(int type) { return Util::getDataTypeString(type); }

VectorSP makeValues(int element_type, INDEX size, INDEX capacity, int extra) {
    // Capacity is raised to at least size; a null from the factory becomes an exception naming the
    // array type.
    Vector* values = Util::createVector(element_type, size, std::max(size, capacity), true, extra);
    if (!values) throw RuntimeException("can't create an array vector of type " + typeName(element_type + ARRAY_TYPE_BASE));
    return VectorSP(values);
}

}  // namespace

FastArrayVector::FastArrayVector(DATA_TYPE type, INDEX size, INDEX value_size, INDEX capacity, INDEX value_capacity,
                                 int extra)
    : Vector(Constant::makeHeader(DF_VECTOR, type, ARRAY)) {
    if (!isArrayType(type) || !isRowElementType(type - ARRAY_TYPE_BASE))
        throw RuntimeException("can't create an array vector of type " + typeName(type));
    // The values must split evenly into rows: size 3 with value_size 6 gives ends 2,4,6; size 2
    // with value_size 5 throws; size 0 needs value_size 0.
    if (size < 0 || value_size < 0 || (value_size > 0 && (size == 0 || value_size % size != 0)))
        throw RuntimeException("an array vector of " + std::to_string(size) + " rows can't hold " +
                               std::to_string(value_size) + " values in equal rows");
    values_ = makeValues(type - ARRAY_TYPE_BASE, value_size, value_capacity, extra);
    ends_.reserve(static_cast<std::size_t>(std::max(size, capacity)));
    const INDEX row_length = size == 0 ? 0 : value_size / size;
    for (INDEX i = 1; i <= size; ++i) ends_.push_back(i * row_length);
}

FastArrayVector::FastArrayVector(const ConstantSP& ends, const ConstantSP& values, bool share_values)
    : Vector(Constant::makeHeader(DF_VECTOR, DT_VOID, ARRAY)) {
    auto* flat = dynamic_cast<Vector*>(values.get());
    if (!flat || !values->isVector() || !isRowElementType(values->getType()))
        throw RuntimeException("array vector values must be a vector of a scalar type, not " +
                               (values ? typeName(values->getType()) : std::string("NULL")));
    if (!ends || !ends->isVector() || ends->getCategory() != INTEGRAL)
        throw RuntimeException("array vector row ends must be an integral vector, not " +
                               (ends ? typeName(ends->getType()) : std::string("NULL")));
    const INDEX rows = ends->size();
    ends_.resize(static_cast<std::size_t>(rows));
    // Ends are read in one bulk call; when that answers false they are read one at a time.
    if (rows > 0 && !ends->getInt(0, rows, ends_.data()))
        for (INDEX i = 0; i < rows; ++i) ends_[static_cast<std::size_t>(i)] = ends->getInt(i);
    INDEX previous = 0;
    for (INDEX i = 0; i < rows; ++i) {
        const INDEX end = ends_[static_cast<std::size_t>(i)];
        // Ends may repeat but never decrease, and the last must equal the value count: ends
        // [2,2,5] over 5 values give rows of 2, 0 and 3 values. No rows requires no values.
        if (end < previous)
            throw RuntimeException("array vector row ends must not decrease: end " + std::to_string(i) + " is " +
                                   (end == INT_NULL ? std::string("null") : std::to_string(end)) + " after " +
                                   std::to_string(previous));
        previous = end;
    }
    if (previous != values->size())
        throw RuntimeException("the last array vector row end must equal the value count " +
                               std::to_string(values->size()) + ", got " + std::to_string(previous));
    setType(static_cast<DATA_TYPE>(values->getType() + ARRAY_TYPE_BASE));
    // Shared values are the caller's vector itself, so appends here also grow it; otherwise the
    // values are duplicated through getValue.
    if (share_values) {
        values_ = VectorSP(flat);
    } else {
        ConstantSP copy = values->getValue();
        values_ = VectorSP(dynamic_cast<Vector*>(copy.get()));
        if (!values_) throw RuntimeException("array vector values could not be copied");
    }
}

FastArrayVector::FastArrayVector(const FastArrayVector& other) : Vector(other), ends_(other.ends_) {
    // The flat values are duplicated, so appends to the copy never reach other's values.
    ConstantSP copy = other.values_->getValue();
    values_ = VectorSP(dynamic_cast<Vector*>(copy.get()));
    if (!values_) throw RuntimeException("array vector values could not be copied");
}

void FastArrayVector::checkRange(INDEX start, INDEX len) const {
    // Same overflow-free check as the other vectors.
    if (start < 0 || len < 0 || start > size() - len)
        throw RuntimeException("range [" + std::to_string(start) + ", " + std::to_string(static_cast<long long>(start) + len) +
                               ") out of range [0, " + std::to_string(size()) + ")");
}

INDEX FastArrayVector::getValueSize() const { return values_->size(); }

int FastArrayVector::getTypeScale() const { return values_->getTypeScale(); }

ConstantSP FastArrayVector::get(INDEX index) const {
    if (index < 0 || index >= size()) throwIndexOutOfRange(index, size());
    const INDEX start = rowStart(index);
    // A row is returned as a sub-vector of the flat values, from rowStart(index) up to
    // ends_[index].
    return values_->getSubVector(start, ends_[static_cast<std::size_t>(index)] - start);
}

bool FastArrayVector::appendRow(const ConstantSP& value, INDEX start, INDEX length) {
    const INDEX before = values_->size();
    INDEX expected = 0;
    // A scalar, or a part of a plain vector or pair, makes one row; ANY lists and nested arrays
    // are refused here. A failure may leave values partly appended; append() removes them.
    if (value->isScalar()) {
        // A VOID scalar is the empty row; any other scalar a row of one.
        if (value->getType() != DT_VOID) {
            if (!values_->append(value, 0, 1)) return false;
            expected = 1;
        }
    } else if (isVectorLike(value) && value->getType() != DT_ANY && value->getCategory() != ARRAY) {
        if (start < 0 || length < 0 || start > value->size() - length) return false;
        if (length > 0 && !values_->append(value, start, length)) return false;
        expected = length;
    } else {
        return false;
    }
    // The new end is recorded only after the values grew by exactly the row's length.
    if (values_->size() != before + expected) return false;
    ends_.push_back(values_->size());
    return true;
}

bool FastArrayVector::appendRows(const FastArrayVector& source, INDEX start, INDEX length) {
    if (start < 0 || length < 0 || start > source.size() - length) return false;
    // Appending from itself first takes a full copy, so rows are read from values that do not grow
    // while being appended.
    if (&source == this) {
        const FastArrayVector copy(*this);
        return appendRows(copy, start, length);
    }
    const INDEX value_start = source.rowStart(start);
    const INDEX value_end = length == 0 ? value_start : source.ends_[static_cast<std::size_t>(start + length - 1)];
    const INDEX before = values_->size();
    if (value_end > value_start && !values_->append(source.values_, value_start, value_end - value_start)) return false;
    if (values_->size() != before + (value_end - value_start)) return false;
    for (INDEX j = 0; j < length; ++j)
        ends_.push_back(before + source.ends_[static_cast<std::size_t>(start + j)] - value_start);
    return true;
}

bool FastArrayVector::append(const ConstantSP& value) {
    if (!value) return false;
    // A plain vector or pair becomes one row holding all its elements; an ANY list gives one row
    // per element; an array vector gives all of its rows.
    const bool whole = value->isVector() || value->isPair();
    return append(value, 0, whole ? value->size() : 1);
}

// All or nothing: on false or on an exception, ends_ and values_ are cut back to their sizes
// before the call.
bool FastArrayVector::append(const ConstantSP& value, INDEX start, INDEX length) {
    if (!value || length < 0) return false;
    const INDEX old_rows = size();
    const INDEX old_values = values_->size();
    bool ok = false;
    try {
        if (const auto* rows = dynamic_cast<const FastArrayVector*>(value.get())) {
            ok = appendRows(*rows, start, length);
        } else if (value->isVector() && value->getType() == DT_ANY) {
            ok = start >= 0 && start <= value->size() - length;
            ends_.reserve(ends_.size() + static_cast<std::size_t>(length));
            for (INDEX j = 0; ok && j < length; ++j) {
                const ConstantSP row = value->get(start + j);
                // A scalar element becomes one row (empty for VOID), a vector element one row of
                // all its elements; a null element stops the loop with failure.
                ok = row && appendRow(row, 0, row->isScalar() ? 1 : row->size());
            }
        } else {
            ok = appendRow(value, start, length);
        }
    } catch (...) {
        ends_.resize(static_cast<std::size_t>(old_rows));
        values_->resize(old_values);
        throw;
    }
    if (!ok) {
        ends_.resize(static_cast<std::size_t>(old_rows));
        values_->resize(old_values);
    }
    return ok;
}

std::string FastArrayVector::getString() const {
    std::string out = "[";
    const INDEX shown = std::min(size(), detail::PRINT_LIMIT);
    for (INDEX i = 0; i < shown; ++i) {
        if (i) out.push_back(',');
        // Each shown row prints through its sub-vector's own form.
        out += get(i)->getString();
    }
    if (shown < size()) out += shown > 0 ? ",..." : "...";
    out.push_back(']');
    return out;
}

std::string FastArrayVector::getString(INDEX index) const { return get(index)->getString(); }

void FastArrayVector::resize(INDEX size) {
    if (size < 0) throw RuntimeException("vector size must not be negative, got " + std::to_string(size));
    // Shrinking cuts the ends, then the values to the last kept end; growing adds empty rows
    // ending where the last row ended, e.g. ends [2,5] resized to 4 give [2,5,5,5].
    if (size < this->size()) {
        ends_.resize(static_cast<std::size_t>(size));
        values_->resize(size == 0 ? 0 : ends_.back());
    } else {
        const INDEX end = ends_.empty() ? 0 : ends_.back();
        ends_.resize(static_cast<std::size_t>(size), end);
    }
}

void FastArrayVector::reserve(INDEX capacity) {
    if (capacity > 0) ends_.reserve(static_cast<std::size_t>(capacity));
}

void FastArrayVector::clear() {
    ends_.clear();
    values_->clear();
}

bool FastArrayVector::remove(INDEX count) {
    const long long magnitude = count < 0 ? -static_cast<long long>(count) : count;
    if (magnitude > size()) return false;
    // A positive count drops rows from the end through resize.
    if (count >= 0) {
        resize(size() - count);
        return true;
    }
    const auto rows = static_cast<INDEX>(magnitude);
    // A negative count drops rows from the front: values up to the last dropped row's end are
    // removed from values_'s front and the remaining ends shift down, e.g. ends [2,5,9] with
    // remove(-1) give [3,7].
    const INDEX cut = ends_[static_cast<std::size_t>(rows - 1)];
    if (cut > 0 && !values_->remove(-cut)) return false;
    ends_.erase(ends_.begin(), ends_.begin() + rows);
    for (INDEX& end : ends_) end -= cut;
    return true;
}

ConstantSP FastArrayVector::getSubVector(INDEX start, INDEX length) const {
    checkRange(start, length);
    // The new vector is preallocated for length rows and their values span, then filled by
    // appendRows, which rebases the ends to start at 0.
    const INDEX value_start = rowStart(start);
    const INDEX value_end = length == 0 ? value_start : ends_[static_cast<std::size_t>(start + length - 1)];
    auto* sub = new FastArrayVector(getType(), 0, 0, length, value_end - value_start, getTypeScale());
    ConstantSP result(sub);
    if (!sub->appendRows(*this, start, length))
        throw RuntimeException("array vector rows could not be copied");
    return result;
}

std::uint64_t FastArrayVector::hash() const {
    std::uint64_t h = static_cast<std::uint64_t>(getType());
    // Every end goes into the hash as well as the values, so row boundaries take part, not only
    // the elements.
    for (INDEX end : ends_) h = detail::mixHash(h, static_cast<std::uint64_t>(end));
    return detail::mixHash(h, values_->hash());
}

bool FastArrayVector::equal(const ConstantSP& value) const {
    if (!value || value.get() == this) return value.get() == this;
    const auto* other = dynamic_cast<const FastArrayVector*>(value.get());
    // Equal only for the same array type, identical ends and equal flat values.
    return other && other->getType() == getType() && other->ends_ == ends_ &&
           values_->equal(ConstantSP(other->values_));
}

long long FastArrayVector::getAllocatedMemory() const {
    // The ends count by capacity; the flat values report their own memory.
    return static_cast<long long>(sizeof(*this)) + static_cast<long long>(ends_.capacity() * sizeof(INDEX)) +
           values_->getAllocatedMemory();
}

ConstantSP FastArrayVector::getInstance() const {
    return ConstantSP(new FastArrayVector(getType(), 0, 0, 0, 0, getTypeScale()));
}

ConstantSP FastArrayVector::getValue() const { return ConstantSP(new FastArrayVector(*this)); }

Vector* Util::createArrayVector(int type, INDEX size, INDEX value_size, INDEX capacity, INDEX value_capacity, bool,
                                int extra) {
    // The unnamed flag is ignored; a type that is not an array of a row type returns null before
    // construction, e.g. size 2 with value_size 5 also ends as null through the catch below.
    if (!isArrayType(type) || !isRowElementType(type - ARRAY_TYPE_BASE)) return nullptr;
    try {
        return new FastArrayVector(static_cast<DATA_TYPE>(type), size, value_size, capacity, value_capacity, extra);
    } catch (const RuntimeException&) {
        // A refused type or shape answers null, as every Util factory does.
        return nullptr;
    }
}

}  // namespace kva
