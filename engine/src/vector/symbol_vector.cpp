// SymbolVector: SYMBOL cells as int indexes into a shared SymbolBase.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "kva/core/memory.h"
#include "kva/core/scalar.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/symbol_base.h"
#include "string_util_internal.h"

namespace kva {

using detail::blockSize;
using detail::throwIndexOutOfRange;

// A null base gets a private table. New cells are zeroed, and index 0 is the table's empty text,
// so a non-empty new vector is flagged as holding nulls. Capacity is at least size; a larger
// capacity only presizes.
SymbolVector::SymbolVector(const SymbolBaseSP& base, INDEX size, INDEX capacity)
    : TextVector(DT_SYMBOL, LITERAL), base_(base ? base : SymbolBaseSP(new SymbolBase())), symbols_(base_.get()) {
    if (size < 0) throw RuntimeException("vector size must not be negative, got " + std::to_string(size));
    growTo(std::max(size, capacity));
    if (size > 0) std::memset(indexes_, 0, sizeof(int) * size);
    size_ = size;
    null_flag_ = size > 0;
}

// Takes a caller-allocated index buffer of granted_bytes, released through memory::release in the
// destructor. Every index must name an existing symbol of base.
SymbolVector::SymbolVector(const SymbolBaseSP& base, INDEX size, int* indexes, std::size_t granted_bytes)
    : TextVector(DT_SYMBOL, LITERAL), base_(base), symbols_(base.get()) {
    if (!symbols_) throw RuntimeException("adopted symbol indexes need their symbol table");
    if (size < 0 || granted_bytes / sizeof(int) < static_cast<std::size_t>(size))
        throw RuntimeException("adopted symbol indexes do not fit their buffer");
    // One pass both checks the indexes and finds the null symbol; nothing is owned until it passes.
    const auto symbols = static_cast<unsigned>(symbols_->size());
    bool bad = false;
    bool any_null = false;
    for (INDEX i = 0; i < size; ++i) {
        const int v = indexes[i];
        // The unsigned cast folds negatives into the check: -1 becomes a huge value and fails like
        // any index at or past the table size.
        bad |= static_cast<unsigned>(v) >= symbols;
        any_null |= v == 0;
    }
    // The second pass only finds the first bad value for the message; on any throw the buffer
    // stays with the caller.
    if (bad) {
        for (INDEX i = 0; i < size; ++i) {
            if (static_cast<unsigned>(indexes[i]) >= symbols)
                throw RuntimeException("symbol index " + std::to_string(indexes[i]) +
                                       " out of range: the symbol table holds " + std::to_string(symbols) + " symbols");
        }
    }
    indexes_ = indexes;
    size_ = size;
    granted_bytes_ = granted_bytes;
    // Capacity comes from the granted bytes, not from size, clamped to INT_MAX.
    capacity_ = static_cast<INDEX>(std::min<std::size_t>(granted_bytes / sizeof(int), INT_MAX));
    null_flag_ = any_null;
}

// Shares the symbol table but copies the indexes into a buffer of its own, sized to the source's
// length.
SymbolVector::SymbolVector(const SymbolVector& other)
    : TextVector(other), base_(other.base_), symbols_(other.symbols_) {
    growTo(other.size_);
    if (other.size_ > 0) std::memcpy(indexes_, other.indexes_, sizeof(int) * other.size_);
    size_ = other.size_;
}

SymbolVector::~SymbolVector() {
    if (indexes_) memory::release(indexes_, granted_bytes_);
}

// Only grows. reallocate is asked to keep the first size_ indexes, and capacity_ is taken from the
// bytes actually granted, which may exceed the request. A failed allocation throws before any
// member changes.
void SymbolVector::growTo(INDEX required) {
    if (required <= capacity_) return;
    const long long wanted = std::min<long long>(memory::grownCapacity(capacity_, required), INT_MAX);
    std::size_t granted = 0;
    void* grown = indexes_ ? memory::reallocate(indexes_, granted_bytes_, sizeof(int) * size_, sizeof(int) * wanted, granted)
                           : memory::allocate(sizeof(int) * wanted, granted);
    if (!grown) throw MemoryException();
    indexes_ = static_cast<int*>(grown);
    granted_bytes_ = granted;
    capacity_ = static_cast<INDEX>(std::min<std::size_t>(granted / sizeof(int), INT_MAX));
}

// INT_NULL passes, and callers store it as 0, the empty symbol; any other value must lie in [0,
// table size).
void SymbolVector::checkIndexes(const int* buf, int count) const {
    const int symbols = symbols_->size();
    for (int j = 0; j < count; ++j) {
        const int v = buf[j];
        if (v != INT_NULL && (v < 0 || v >= symbols))
            throw RuntimeException("symbol index " + std::to_string(v) + " out of range: the symbol table holds " +
                                   std::to_string(symbols) + " symbols");
    }
}

// Unchecked; used after the caller has checked the range.
std::string_view SymbolVector::textAt(INDEX index) const { return symbols_->symbolAt(indexes_[index]).view(); }

const char* SymbolVector::cStringAt(INDEX index) const { return symbols_->symbolAt(indexes_[index]).c_str(); }

void SymbolVector::appendTexts(const std::string_view* texts, int count) {
    if (count <= 0) return;
    growTo(size_ + count);
    // Indexes land past the end first, so a failed insert leaves the vector as it was.
    symbols_->findOrInsert(texts, count, indexes_ + size_);
    // Index 0 is the empty text, which counts as null.
    bool any_null = false;
    for (int j = 0; j < count; ++j) any_null = any_null || indexes_[size_ + j] == 0;
    size_ += count;
    null_flag_ = null_flag_ || any_null;
}

// start is not checked here. Resolving into a temporary first means a failed insert overwrites
// none of the vector's cells.
void SymbolVector::setTexts(INDEX start, const std::string_view* texts, int count) {
    std::vector<int> found(static_cast<std::size_t>(count));
    symbols_->findOrInsert(texts, count, found.data());
    for (int j = 0; j < count; ++j) {
        indexes_[start + j] = found[j];
        null_flag_ = null_flag_ || found[j] == 0;
    }
}

ConstantSP SymbolVector::get(INDEX index) const {
    if (index < 0 || index >= size_) throwIndexOutOfRange(index, size_);
    return ConstantSP(new String(symbols_->symbolAt(indexes_[index]), DT_SYMBOL));
}

const KelvaString& SymbolVector::getStringReference(INDEX index) const {
    // Out-of-range positions give Constant::DEMPTY instead of throwing.
    return index >= 0 && index < size_ ? symbols_->symbolAt(indexes_[index]) : Constant::DEMPTY;
}

int SymbolVector::getInt(INDEX index) const {
    if (index < 0 || index >= size_) throwIndexOutOfRange(index, size_);
    return indexes_[index];
}

bool SymbolVector::getInt(INDEX start, int len, int* buf) const {
    // Written as start > size_ - len so the check cannot overflow: size 10, start 8, len 3 fails
    // since 8 > 7.
    if (start < 0 || len < 0 || start > size_ - len) return false;
    if (len > 0) std::memcpy(buf, indexes_ + start, sizeof(int) * len);
    return true;
}

bool SymbolVector::getInt(const INDEX* indices, int len, int* buf) const {
    // Positions out of range read as 0, the empty symbol, and the call still reports success.
    for (int j = 0; j < len; ++j) buf[j] = indices[j] >= 0 && indices[j] < size_ ? indexes_[indices[j]] : 0;
    return true;
}

// Returns a pointer into the vector's own buffer, valid until growth reallocates it; the scratch
// buffer is not used.
const int* SymbolVector::getIntConst(INDEX start, int len, int*) const {
    checkRange(start, len);
    return indexes_ + start;
}

// Translates cells into another table's indexes. With the same table it is a plain copy; otherwise
// texts are resolved in chunks of blockSize(), and with insert false, texts absent from base come
// back as -1.
bool SymbolVector::getSymbol(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const {
    if (!base || start < 0 || len < 0 || start > size_ - len) return false;
    if (base == symbols_) return getInt(start, len, buf);
    const int block = blockSize();
    std::vector<std::string_view> views(static_cast<std::size_t>(std::min(block, std::max(len, 1))));
    for (int done = 0; done < len;) {
        const int n = std::min(block, len - done);
        for (int j = 0; j < n; ++j) views[j] = textAt(start + done + j);
        if (insert)
            base->findOrInsert(views.data(), n, buf + done);
        else
            base->find(views.data(), n, buf + done);
        done += n;
    }
    return true;
}

const int* SymbolVector::getSymbolConst(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const {
    checkRange(start, len);
    if (!base) throw RuntimeException("getSymbolConst needs a symbol table");
    // With the same table there is no copy: the pointer goes straight into this vector's storage.
    if (base == symbols_) return indexes_ + start;
    getSymbol(start, len, buf, base, insert);
    return buf;
}

void SymbolVector::setInt(INDEX index, int v) {
    if (index < 0 || index >= size_) throwIndexOutOfRange(index, size_);
    checkIndexes(&v, 1);
    // INT_NULL is stored as 0, so cells never hold INT_NULL.
    indexes_[index] = v == INT_NULL ? 0 : v;
    null_flag_ = null_flag_ || indexes_[index] == 0;
}

bool SymbolVector::setInt(INDEX start, int len, const int* buf) {
    if (start < 0 || len < 0 || start > size_ - len) return false;
    checkIndexes(buf, len);
    for (int j = 0; j < len; ++j) {
        const int v = buf[j] == INT_NULL ? 0 : buf[j];
        indexes_[start + j] = v;
        null_flag_ = null_flag_ || v == 0;
    }
    return true;
}

// A negative count fails and zero succeeds with no change. Indexes are checked before growing, so
// a bad one leaves the vector as it was.
bool SymbolVector::appendInt(const int* buf, int count) {
    if (count <= 0) return count == 0;
    checkIndexes(buf, count);
    growTo(size_ + count);
    bool any_null = false;
    for (int j = 0; j < count; ++j) {
        const int v = buf[j] == INT_NULL ? 0 : buf[j];
        indexes_[size_ + j] = v;
        any_null = any_null || v == 0;
    }
    size_ += count;
    null_flag_ = null_flag_ || any_null;
    return true;
}

// No range check here: append() and getSubVector() validate start and len first. With the same
// table, indexes are copied directly; otherwise each text is found or added in this vector's
// table, chunk by chunk.
void SymbolVector::appendSymbols(const SymbolVector& source, INDEX start, INDEX len) {
    growTo(size_ + len);
    // Read the source only after growing: it may be this very vector.
    if (source.symbols_ == symbols_) {
        // The destination starts at size_ and the source range ends at or before it, so they do
        // not overlap even when source is this vector.
        std::memcpy(indexes_ + size_, source.indexes_ + start, sizeof(int) * len);
    } else {
        const int block = blockSize();
        std::vector<std::string_view> views(static_cast<std::size_t>(std::min<INDEX>(block, std::max<INDEX>(len, 1))));
        for (INDEX done = 0; done < len;) {
            const int n = static_cast<int>(std::min<INDEX>(block, len - done));
            for (int j = 0; j < n; ++j) views[j] = source.textAt(start + done + j);
            symbols_->findOrInsert(views.data(), n, indexes_ + size_ + done);
            done += n;
        }
    }
    bool any_null = false;
    for (INDEX j = 0; j < len; ++j) any_null = any_null || indexes_[size_ + j] == 0;
    size_ += len;
    null_flag_ = null_flag_ || any_null;
}

bool SymbolVector::append(const ConstantSP& value, INDEX start, INDEX length) {
    if (const auto* symbols = dynamic_cast<const SymbolVector*>(value.get())) {
        if (length < 0 || start < 0 || start > symbols->size_ - length) return false;
        appendSymbols(*symbols, start, length);
        return true;
    }
    // Any other kind of value goes through TextVector's generic append.
    return TextVector::append(value, start, length);
}

void SymbolVector::resize(INDEX size) {
    if (size < 0) throw RuntimeException("vector size must not be negative, got " + std::to_string(size));
    // Growing fills new cells with 0, the empty symbol, and so sets the null flag; shrinking keeps
    // the buffer and the flag.
    if (size > size_) {
        growTo(size);
        std::memset(indexes_ + size_, 0, sizeof(int) * (size - size_));
        null_flag_ = true;
    }
    size_ = size;
}

void SymbolVector::reserve(INDEX capacity) { growTo(capacity); }

void SymbolVector::clear() {
    // Keeps the buffer for reuse.
    size_ = 0;
    null_flag_ = false;
}

bool SymbolVector::remove(INDEX count) {
    // A positive count drops cells from the end and a negative count drops them from the front:
    // size 10 and count -3 moves cells 3..9 to 0..6 and leaves 7. The magnitude is taken in long
    // long so negation cannot overflow. The null flag is left as it was.
    const long long magnitude = count < 0 ? -static_cast<long long>(count) : count;
    if (magnitude > size_) return false;
    const auto n = static_cast<INDEX>(magnitude);
    if (count < 0) std::memmove(indexes_, indexes_ + n, sizeof(int) * (size_ - n));
    size_ -= n;
    return true;
}

void SymbolVector::reverse(INDEX start, INDEX length) {
    checkRange(start, length);
    std::reverse(indexes_ + start, indexes_ + start + length);
}

ConstantSP SymbolVector::getSubVector(INDEX start, INDEX length) const {
    checkRange(start, length);
    // The result shares this table, so appendSymbols takes its direct-copy path; holding it in
    // ConstantSP first frees it if that throws.
    auto* sub = new SymbolVector(base_, 0, length);
    ConstantSP result(sub);
    sub->appendSymbols(*this, start, length);
    return result;
}

long long SymbolVector::getAllocatedMemory() const {
    // Includes the whole shared symbol table, so every vector sharing one table counts it.
    return static_cast<long long>(sizeof(*this)) + static_cast<long long>(granted_bytes_) + symbols_->getAllocatedMemory();
}

// An empty vector on the same symbol table.
ConstantSP SymbolVector::getInstance() const { return ConstantSP(new SymbolVector(base_, 0, 0)); }

ConstantSP SymbolVector::getValue() const { return ConstantSP(new SymbolVector(*this)); }

// The caller owns the returned vector; a null base gets a private table.
Vector* createSymbolVector(const SymbolBaseSP& base, INDEX size, INDEX capacity) {
    return new SymbolVector(base, size, capacity);
}

}  // namespace kva
