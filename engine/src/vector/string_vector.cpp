// TextVector's shared operations and the STRING/BLOB vector.
#include "kva/vector/string_vector.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "kva/core/memory.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/symbol_base.h"
#include "string_util_internal.h"

namespace kva {

namespace detail {

// Implements text vectors in two layers. TextVector validates ranges, turns every input into
// blocks of std::string_view, reads through textAt and cStringAt, and sends every write through
// the subclass hooks appendTexts and setTexts. StringVector stores KelvaString cells in a raw
// buffer that it grows, constructs and destroys in place. forEachText streams a source value's
// texts to those hooks in blocks of blockSize(). Empty text is the null value throughout;
// null_flag_ is raised by writes and recomputed by hasNull(). appendQuoted produces the quoted
// print form.
void appendQuoted(std::string& out, std::string_view text) {
    static const char* const HEX = "0123456789ABCDEF";
    out.push_back('"');
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\x";
                    out.push_back(HEX[byte >> 4]);
                    out.push_back(HEX[byte & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace detail

namespace {

using detail::blockSize;
using detail::throwIndexOutOfRange;

// VOID is accepted alongside text values because it stands for the null, empty text.
bool isTextCategory(const ConstantSP& value) {
    return value->getCategory() == LITERAL || value->getType() == DT_VOID;
}

// Calls emit(views, n) for the texts of value[start, start + length) in blocks. The views
// stay valid during the call only. A scalar is repeated length times; VOID gives "".
template <class Emit>
bool forEachText(const ConstantSP& value, INDEX start, INDEX length, Emit emit) {
    if (!isTextCategory(value)) return false;
    const int block = blockSize();
    // At least one slot is allocated, so views.data() is usable even when length is 0.
    std::vector<std::string_view> views(static_cast<std::size_t>(std::min<INDEX>(block, std::max<INDEX>(length, 1))));
    // A scalar or VOID ignores start and repeats one text. The local string outlives every emit
    // call, so the views pointing at it stay valid.
    if (value->getType() == DT_VOID || value->isScalar()) {
        const std::string text = value->getType() == DT_VOID ? std::string() : value->getString();
        std::fill(views.begin(), views.end(), std::string_view(text));
        for (INDEX done = 0; done < length;) {
            const int n = static_cast<int>(std::min<INDEX>(block, length - done));
            emit(views.data(), n);
            done += n;
        }
        return true;
    }
    // Written as start > size - length so that start + length can't overflow.
    if (start < 0 || length < 0 || start > value->size() - length) return false;
    std::vector<std::string> holders;
    for (INDEX done = 0; done < length;) {
        const int n = static_cast<int>(std::min<INDEX>(block, length - done));
        // The bulk getter fills views that may point into the value's own storage.
        if (!value->getString(start + done, n, views.data())) {
            // A vector without the bulk getter: copy its texts one at a time.
            holders.resize(static_cast<std::size_t>(n));
            for (int j = 0; j < n; ++j) {
                holders[j] = value->getString(start + done + j);
                views[j] = holders[j];
            }
        }
        emit(views.data(), n);
        done += n;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TextVector

void TextVector::checkRange(INDEX start, INDEX len) const {
    // The bound is checked as start > size() - len to avoid overflowing start + len.
    if (start < 0 || len < 0 || start > size() - len)
        throw RuntimeException("range [" + std::to_string(start) + ", " + std::to_string(static_cast<long long>(start) + len) +
                               ") out of range [0, " + std::to_string(size()) + ")");
}

std::string TextVector::getString() const {
    std::string out = "[";
    const INDEX n = size();
    // Long vectors are cut at PRINT_LIMIT: 1500 elements print the first 1024 quoted texts
    // followed by ",...". An empty vector prints [].
    const INDEX shown = std::min(n, detail::PRINT_LIMIT);
    for (INDEX i = 0; i < shown; ++i) {
        if (i) out.push_back(',');
        detail::appendQuoted(out, textAt(i));
    }
    if (shown < n) out += shown > 0 ? ",..." : "...";
    out.push_back(']');
    return out;
}

std::string TextVector::getString(INDEX index) const {
    // Out of range throws here, whereas the index-list getters below return the null text.
    if (index < 0 || index >= size()) throwIndexOutOfRange(index, size());
    return std::string(textAt(index));
}

// The views point into cell storage and stay valid only until the next write or growth.
bool TextVector::getString(INDEX start, int len, std::string_view* buf) const {
    if (start < 0 || len < 0 || start > size() - len) return false;
    for (int j = 0; j < len; ++j) buf[j] = textAt(start + j);
    return true;
}

bool TextVector::getString(INDEX start, int len, char** buf) const {
    if (start < 0 || len < 0 || start > size() - len) return false;
    // The pointers are cast away from const only for the interface; the cells must not be written
    // through them.
    for (int j = 0; j < len; ++j) buf[j] = const_cast<char*>(cStringAt(start + j));
    return true;
}

bool TextVector::getString(const INDEX* indices, int len, std::string_view* buf) const {
    const INDEX n = size();
    for (int j = 0; j < len; ++j) {
        const INDEX i = indices[j];
        // Positions outside the vector yield an empty view, which is the null text.
        buf[j] = i >= 0 && i < n ? textAt(i) : std::string_view();
    }
    return true;
}

bool TextVector::getString(const INDEX* indices, int len, char** buf) const {
    const INDEX n = size();
    for (int j = 0; j < len; ++j) {
        const INDEX i = indices[j];
        buf[j] = const_cast<char*>(i >= 0 && i < n ? cStringAt(i) : Constant::DEMPTY.c_str());
    }
    return true;
}

// Unlike getString, a bad range throws, so the buffer is always filled on return.
const std::string_view* TextVector::getStringConst(INDEX start, int len, std::string_view* buf) const {
    checkRange(start, len);
    getString(start, len, buf);
    return buf;
}

char** TextVector::getStringConst(INDEX start, int len, char** buf) const {
    checkRange(start, len);
    getString(start, len, buf);
    return buf;
}

// A position outside the vector counts as null, like an empty cell.
bool TextVector::isNull(INDEX index) const { return index < 0 || index >= size() || textAt(index).empty(); }

bool TextVector::isNull(INDEX start, int len, char* buf) const {
    if (start < 0 || len < 0 || start > size() - len) return false;
    for (int j = 0; j < len; ++j) buf[j] = textAt(start + j).empty();
    return true;
}

bool TextVector::isValid(INDEX start, int len, char* buf) const {
    // Reuses the range check and flags from isNull, then inverts each flag in place.
    if (!isNull(start, len, buf)) return false;
    for (int j = 0; j < len; ++j) buf[j] = !buf[j];
    return true;
}

bool TextVector::isNull(const INDEX* indices, int len, char* buf) const {
    for (int j = 0; j < len; ++j) buf[j] = isNull(indices[j]);
    return true;
}

bool TextVector::isValid(const INDEX* indices, int len, char* buf) const {
    for (int j = 0; j < len; ++j) buf[j] = !isNull(indices[j]);
    return true;
}

bool TextVector::hasNull() {
    // Rescans and caches, since writes only raise null_flag_ and it can stay set after nulls are
    // overwritten.
    null_flag_ = hasNull(0, size());
    return null_flag_;
}

bool TextVector::hasNull(INDEX start, INDEX length) {
    // A negative length scans nothing, and start is clamped to 0.
    const INDEX end = std::min<INDEX>(size(), start + std::max<INDEX>(length, 0));
    for (INDEX i = std::max<INDEX>(start, 0); i < end; ++i)
        if (textAt(i).empty()) return true;
    return false;
}

bool TextVector::appendString(const std::string* buf, int count) {
    const int block = blockSize();
    std::vector<std::string_view> views(static_cast<std::size_t>(std::min(block, std::max(count, 1))));
    // Reserving first makes the batched append all or nothing for allocation failures.
    reserve(size() + std::max(count, 0));
    for (int done = 0; done < count;) {
        const int n = std::min(block, count - done);
        for (int j = 0; j < n; ++j) views[j] = buf[done + j];
        appendTexts(views.data(), n);
        done += n;
    }
    return true;
}

bool TextVector::appendString(const char* const* buf, int count) {
    const int block = blockSize();
    std::vector<std::string_view> views(static_cast<std::size_t>(std::min(block, std::max(count, 1))));
    reserve(size() + std::max(count, 0));
    for (int done = 0; done < count;) {
        const int n = std::min(block, count - done);
        for (int j = 0; j < n; ++j) {
            const char* text = buf[done + j];
            // A null char pointer is stored as the empty text, that is, as null.
            views[j] = text ? std::string_view(text) : std::string_view();
        }
        appendTexts(views.data(), n);
        done += n;
    }
    return true;
}

bool TextVector::appendString(const std::string_view* buf, int count) {
    // The views are passed straight through, since appendTexts reserves its own room.
    if (count > 0) appendTexts(buf, count);
    return true;
}

bool TextVector::appendString(const KelvaString* buf, int count) {
    const int block = blockSize();
    std::vector<std::string_view> views(static_cast<std::size_t>(std::min(block, std::max(count, 1))));
    reserve(size() + std::max(count, 0));
    for (int done = 0; done < count;) {
        const int n = std::min(block, count - done);
        for (int j = 0; j < n; ++j) views[j] = buf[done + j].view();
        appendTexts(views.data(), n);
        done += n;
    }
    return true;
}

bool TextVector::append(const ConstantSP& value, INDEX start, INDEX length) {
    if (!value || length < 0 || !isTextCategory(value)) return false;
    // Scalars and VOID repeat and need no range in the source; a vector must hold [start, start +
    // length).
    if (!value->isScalar() && value->getType() != DT_VOID && (start < 0 || start > value->size() - length)) return false;
    // Appending a vector to itself would read cells the growth may move.
    const ConstantSP source = value.get() == this ? getValue() : value;
    const INDEX old_size = size();
    try {
        reserve(old_size + length);
        return forEachText(source, start, length,
                           [this](const std::string_view* views, int n) { appendTexts(views, n); });
    } catch (...) {
        // Shrinks back to old_size, destroying any cells already appended before the exception,
        // then rethrows. If forEachText only returns false, nothing has been appended.
        resize(old_size);
        throw;
    }
}

void TextVector::setString(INDEX index, const std::string& v) {
    if (index < 0 || index >= size()) throwIndexOutOfRange(index, size());
    const std::string_view view(v);
    setTexts(index, &view, 1);
}

void TextVector::setString(INDEX index, const KelvaString& v) {
    if (index < 0 || index >= size()) throwIndexOutOfRange(index, size());
    // v may be one of this vector's own cells; copy it before the write.
    const std::string copy = v.str();
    const std::string_view view(copy);
    setTexts(index, &view, 1);
}

bool TextVector::setString(INDEX start, int len, const std::string* buf) {
    if (start < 0 || len < 0 || start > size() - len) return false;
    // The views point into the caller's strings, which outlive the setTexts call.
    std::vector<std::string_view> views(buf, buf + len);
    if (len > 0) setTexts(start, views.data(), len);
    return true;
}

bool TextVector::setString(INDEX start, int len, char* const* buf) {
    if (start < 0 || len < 0 || start > size() - len) return false;
    std::vector<std::string_view> views(static_cast<std::size_t>(len));
    for (int j = 0; j < len; ++j) views[j] = buf[j] ? std::string_view(buf[j]) : std::string_view();
    if (len > 0) setTexts(start, views.data(), len);
    return true;
}

void TextVector::setNull(INDEX index) {
    if (index < 0 || index >= size()) throwIndexOutOfRange(index, size());
    const std::string_view empty;
    setTexts(index, &empty, 1);
}

bool TextVector::set(INDEX index, const ConstantSP& value) {
    // Only a scalar text or VOID is taken; VOID stores the empty text.
    if (!value || index < 0 || index >= size() || !value->isScalar() || !isTextCategory(value)) return false;
    const std::string text = value->getType() == DT_VOID ? std::string() : value->getString();
    const std::string_view view(text);
    setTexts(index, &view, 1);
    return true;
}

void TextVector::fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset) {
    checkRange(start, len);
    if (!value || !isTextCategory(value))
        throw RuntimeException("fill: a " + Util::getDataTypeString(getType()) + " vector can't take a value of type " +
                               (value ? Util::getDataTypeString(value->getType()) : std::string("NULL")));
    // A copy is needed when filling from itself, because setTexts would overwrite cells that are
    // still to be read.
    const ConstantSP source = value.get() == this ? getValue() : value;
    INDEX at = start;
    // at advances by each block's count, so consecutive blocks land in consecutive cells. A scalar
    // ignores value_offset. For a vector, the range check fails before anything is emitted, so the
    // throw leaves the cells unchanged.
    if (!forEachText(source, value_offset, len, [&](const std::string_view* views, int n) {
            setTexts(at, views, n);
            at += n;
        }))
        throw RuntimeException("fill: the value holds fewer than " + std::to_string(len) + " elements from offset " +
                               std::to_string(value_offset));
}

void TextVector::nullFill(const ConstantSP& value) {
    // A VOID value is ignored, since it would only write the null text again.
    if (!value || !value->isScalar() || !isTextCategory(value) || value->getType() == DT_VOID) return;
    const std::string text = value->getString();
    const std::string_view view(text);
    const INDEX n = size();
    for (INDEX i = 0; i < n; ++i)
        if (textAt(i).empty()) setTexts(i, &view, 1);
    // After the fill, nulls remain only if the fill text is itself empty.
    null_flag_ = text.empty() && null_flag_;
}

std::uint64_t TextVector::hash() const {
    // Seeded with the type, then each text hash is mixed in order, so order and type both change
    // the result.
    std::uint64_t h = static_cast<std::uint64_t>(getType());
    const INDEX n = size();
    for (INDEX i = 0; i < n; ++i) h = detail::mixHash(h, detail::hashText(textAt(i)));
    return h;
}

bool TextVector::equal(const ConstantSP& value) const {
    // The same object is equal to itself; a missing value is never equal.
    if (!value || value.get() == this) return value.get() == this;
    if (!value->isVector() || value->getType() != getType() || value->size() != size()) return false;
    bool same = true;
    // i counts cells across blocks, and same stops the inner loop at the first mismatch.
    forEachText(value, 0, size(), [&, i = INDEX{0}](const std::string_view* views, int n) mutable {
        for (int j = 0; j < n && same; ++j, ++i) same = views[j] == textAt(i);
    });
    return same;
}

// A missing or VOID target compares as the empty text, and the comparison is byte by byte. "ab"
// against "b" gives -1, and an empty (null) cell orders before any text.
int TextVector::compare(INDEX index, const ConstantSP& target) const {
    if (index < 0 || index >= size()) throwIndexOutOfRange(index, size());
    const std::string other = !target || target->getType() == DT_VOID ? std::string() : target->getString();
    const int c = textAt(index).compare(other);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

INDEX TextVector::find(const ConstantSP& target) const {
    if (!target || !target->isScalar() || !isTextCategory(target)) return -1;
    // A VOID target finds the first null, empty cell.
    const std::string text = target->getType() == DT_VOID ? std::string() : target->getString();
    const INDEX n = size();
    for (INDEX i = 0; i < n; ++i)
        if (textAt(i) == text) return i;
    return -1;
}

ConstantSP TextVector::get(const ConstantSP& index) const {
    if (!index) return ConstantSP();
    if (index->isScalar()) {
        const INDEX i = index->getInt();
        // A scalar index out of range gives an empty String of this vector's type instead of
        // throwing.
        return i >= 0 && i < size() ? get(i) : ConstantSP(new String(std::string(), getType()));
    }
    // Gather: positions outside the vector (or null) give the null text.
    const INDEX n = index->size();
    // The result comes from getInstance and is emptied before the gathered texts are appended.
    ConstantSP result = getInstance();
    auto* out = static_cast<TextVector*>(result.get());
    out->resize(0);
    out->reserve(n);
    const int block = blockSize();
    std::vector<int> positions(static_cast<std::size_t>(std::min(block, std::max(n, 1))));
    std::vector<std::string_view> views(positions.size());
    for (INDEX done = 0; done < n;) {
        const int m = static_cast<int>(std::min<INDEX>(block, n - done));
        // An index without the bulk int getter is read one position at a time.
        if (!index->getInt(done, m, positions.data())) {
            for (int j = 0; j < m; ++j) positions[j] = index->getInt(done + j);
        }
        // The index-list getString turns out-of-range positions into empty views, so they append
        // as nulls.
        getString(positions.data(), m, views.data());
        out->appendTexts(views.data(), m);
        done += m;
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// StringVector

StringVector::StringVector(DATA_TYPE type, INDEX size, INDEX capacity) : TextVector(type, LITERAL) {
    if (type != DT_STRING && type != DT_BLOB)
        throw RuntimeException("a string vector holds STRING or BLOB, not " + Util::getDataTypeString(type));
    if (size < 0) throw RuntimeException("vector size must not be negative, got " + std::to_string(size));
    // The buffer holds the larger of size and capacity, and the first size cells are constructed
    // as empty texts.
    growTo(std::max(size, capacity));
    for (INDEX i = 0; i < size; ++i) new (&cells_[i]) KelvaString();
    size_ = size;
    // Every initial cell is empty, so any non-empty vector starts out flagged as holding nulls.
    null_flag_ = size > 0;
}

StringVector::StringVector(DATA_TYPE type, INDEX size, KelvaString* cells, std::size_t granted_bytes,
                           bool contains_null)
    : TextVector(type, LITERAL) {
    if (type != DT_STRING && type != DT_BLOB)
        throw RuntimeException("a string vector holds STRING or BLOB, not " + Util::getDataTypeString(type));
    // Adopts cells already constructed in a buffer of granted_bytes. The buffer must hold at least
    // size cells, and the destructor destroys them and releases it through memory::release.
    if (size < 0 || granted_bytes / sizeof(KelvaString) < static_cast<std::size_t>(size))
        throw RuntimeException("adopted string cells do not fit their buffer");
    cells_ = cells;
    size_ = size;
    granted_bytes_ = granted_bytes;
    capacity_ = static_cast<INDEX>(std::min<std::size_t>(granted_bytes / sizeof(KelvaString), INT_MAX));
    null_flag_ = contains_null;
}

StringVector::StringVector(const StringVector& other) : TextVector(other) {
    null_flag_ = other.null_flag_;
    growTo(other.size_);
    try {
        // size_ grows one cell at a time, so if a copy throws, exactly the cells built so far are
        // destroyed before the buffer is released.
        for (; size_ < other.size_; ++size_) new (&cells_[size_]) KelvaString(other.cells_[size_]);
    } catch (...) {
        for (INDEX i = 0; i < size_; ++i) cells_[i].~KelvaString();
        memory::release(cells_, granted_bytes_);
        throw;
    }
}

StringVector::~StringVector() {
    // Only the live cells are destroyed; spare capacity was never constructed.
    for (INDEX i = 0; i < size_; ++i) cells_[i].~KelvaString();
    if (cells_) memory::release(cells_, granted_bytes_);
}

void StringVector::growTo(INDEX required) {
    if (required <= capacity_) return;
    const long long wanted = std::min<long long>(memory::grownCapacity(capacity_, required), INT_MAX);
    std::size_t granted = 0;
    // Cells hold no pointer to themselves, so moving their bytes relocates them.
    void* grown = cells_ ? memory::reallocate(cells_, granted_bytes_, sizeof(KelvaString) * size_,
                                              sizeof(KelvaString) * wanted, granted)
                         : memory::allocate(sizeof(KelvaString) * wanted, granted);
    if (!grown) throw MemoryException();
    cells_ = static_cast<KelvaString*>(grown);
    granted_bytes_ = granted;
    // Capacity comes from the bytes actually granted, which may exceed the request, capped at
    // INT_MAX.
    capacity_ = static_cast<INDEX>(std::min<std::size_t>(granted / sizeof(KelvaString), INT_MAX));
}

void StringVector::appendTexts(const std::string_view* texts, int count) {
    if (count <= 0) return;
    if (size_ + count > capacity_) {
        // Growth moves the cells, and with them any inline text a view points into.
        const char* begin = reinterpret_cast<const char*>(cells_);
        const char* end = reinterpret_cast<const char*>(cells_ + size_);
        // std::less gives a total order over pointers, which the built-in < does not promise for
        // unrelated objects.
        const std::less<const char*> before;
        for (int j = 0; j < count; ++j) {
            if (!before(texts[j].data(), begin) && before(texts[j].data(), end)) {
                // The copies live outside the cell buffer, so the recursive call passes this check
                // and grows normally.
                std::vector<std::string> copies(texts, texts + count);
                std::vector<std::string_view> views(copies.begin(), copies.end());
                appendTexts(views.data(), count);
                return;
            }
        }
        growTo(size_ + count);
    }
    int made = 0;
    bool any_null = false;
    try {
        for (; made < count; ++made) {
            new (&cells_[size_ + made]) KelvaString(texts[made].data(), texts[made].size());
            any_null = any_null || texts[made].empty();
        }
    } catch (...) {
        for (int j = 0; j < made; ++j) cells_[size_ + j].~KelvaString();
        throw;
    }
    size_ += count;
    null_flag_ = null_flag_ || any_null;
}

void StringVector::setTexts(INDEX start, const std::string_view* texts, int count) {
    for (int j = 0; j < count; ++j) {
        // Assigns into the existing cell in place, and a null write raises the flag.
        cells_[start + j].assign(texts[j].data(), texts[j].size());
        null_flag_ = null_flag_ || texts[j].empty();
    }
}

ConstantSP StringVector::get(INDEX index) const {
    // Throws out of range, unlike the reference getter below, which returns the shared empty text.
    if (index < 0 || index >= size_) throwIndexOutOfRange(index, size_);
    return ConstantSP(new String(cells_[index], getType()));
}

const KelvaString& StringVector::getStringReference(INDEX index) const {
    return index >= 0 && index < size_ ? cells_[index] : Constant::DEMPTY;
}

// Resolves texts to symbol ids in base, in blocks of blockSize(). insert chooses findOrInsert,
// which adds unknown texts, over find.
bool StringVector::getSymbol(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const {
    if (!base || start < 0 || len < 0 || start > size_ - len) return false;
    const int block = blockSize();
    std::vector<std::string_view> views(static_cast<std::size_t>(std::min(block, std::max(len, 1))));
    for (int done = 0; done < len;) {
        const int n = std::min(block, len - done);
        for (int j = 0; j < n; ++j) views[j] = cells_[start + done + j].view();
        if (insert)
            base->findOrInsert(views.data(), n, buf + done);
        else
            base->find(views.data(), n, buf + done);
        done += n;
    }
    return true;
}

const int* StringVector::getSymbolConst(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const {
    checkRange(start, len);
    if (!base) throw RuntimeException("getSymbolConst needs a symbol table");
    getSymbol(start, len, buf, base, insert);
    return buf;
}

void StringVector::resize(INDEX size) {
    if (size < 0) throw RuntimeException("vector size must not be negative, got " + std::to_string(size));
    // Shrinking destroys the dropped tail cells and keeps the buffer. Growing constructs empty
    // cells, which are nulls, so the flag is raised.
    if (size <= size_) {
        for (INDEX i = size; i < size_; ++i) cells_[i].~KelvaString();
        size_ = size;
        return;
    }
    growTo(size);
    for (INDEX i = size_; i < size; ++i) new (&cells_[i]) KelvaString();
    size_ = size;
    null_flag_ = true;
}

void StringVector::reserve(INDEX capacity) { growTo(capacity); }

void StringVector::clear() {
    // Destroys every cell and keeps the buffer. No cell is left, so the flag can be cleared.
    resize(0);
    null_flag_ = false;
}

bool StringVector::remove(INDEX count) {
    const long long magnitude = count < 0 ? -static_cast<long long>(count) : count;
    if (magnitude > size_) return false;
    const auto n = static_cast<INDEX>(magnitude);
    // A positive count drops cells from the end; a negative one drops them from the front.
    if (count >= 0) {
        resize(size_ - n);
        return true;
    }
    for (INDEX i = 0; i < n; ++i) cells_[i].~KelvaString();
    // remove(-2) on 5 cells destroys cells 0 and 1, then moves the bytes of cells 2 to 4 down to 0
    // to 2. Moving bytes relocates cells, as growTo relies on.
    std::memmove(static_cast<void*>(cells_), static_cast<const void*>(cells_ + n), sizeof(KelvaString) * (size_ - n));
    size_ -= n;
    return true;
}

void StringVector::reverse(INDEX start, INDEX length) {
    checkRange(start, length);
    // Cells are swapped whole, so no text is copied.
    std::reverse(cells_ + start, cells_ + start + length);
}

ConstantSP StringVector::getSubVector(INDEX start, INDEX length) const {
    checkRange(start, length);
    auto* sub = new StringVector(getType(), 0, length);
    ConstantSP result(sub);
    std::vector<std::string_view> views(static_cast<std::size_t>(length));
    for (INDEX j = 0; j < length; ++j) views[j] = cells_[start + j].view();
    // Deep copy through appendTexts, which also sets the copy's null flag from the copied texts.
    sub->appendTexts(views.data(), length);
    return result;
}

long long StringVector::getAllocatedMemory() const {
    // Counts the object, the whole cell buffer, and the heap bytes of every long text.
    long long bytes = static_cast<long long>(sizeof(*this)) + static_cast<long long>(granted_bytes_);
    for (INDEX i = 0; i < size_; ++i) bytes += detail::longStringBytes(cells_[i]);
    return bytes;
}

ConstantSP StringVector::getInstance() const { return ConstantSP(new StringVector(getType(), 0, 0)); }

// Deep copy through the copy constructor, keeping the null flag.
ConstantSP StringVector::getValue() const { return ConstantSP(new StringVector(*this)); }

Vector* createStringVector(DATA_TYPE type, INDEX size, INDEX capacity) {
    // Any type other than STRING or BLOB gives nullptr rather than an exception.
    if (type != DT_STRING && type != DT_BLOB) return nullptr;
    return new StringVector(type, size, capacity);
}

}  // namespace kva
