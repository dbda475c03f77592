// ForwardingVector: element operations passed to a source vector with an offset.
#include "kva/vector/forwarding_vector.h"

#include <algorithm>
#include <string>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "vector_internal.h"

namespace kva {

namespace {
// Builds the header for a new view from the source vector's type and category, so the view reports
// the same element type as its source. A null source throws here, before the Vector base is built,
// so no view can exist without a source.
std::uint32_t headerOf(DATA_FORM form, const VectorSP& source) {
    if (!source) throw RuntimeException("A sub vector, pair or matrix needs a vector to hold its elements.");
    return Constant::makeHeader(form, source->getType(), source->getCategory());
}
}  // namespace

// Stores the source together with the window [offset, offset + length) into it. With owner set,
// size() and element() ignore offset and length and use the whole source. writable decides whether
// the mutating methods below run or throw.
ForwardingVector::ForwardingVector(DATA_FORM form, const VectorSP& source, INDEX offset, INDEX length, bool writable,
                                   bool owner)
    : Vector(headerOf(form, source)),
      source_(source),
      offset_(offset),
      length_(length),
      writable_(writable),
      owner_(owner) {}

// An owning view grows and shrinks with its source. A non-owning view keeps the fixed length it
// was built with.
INDEX ForwardingVector::size() const { return owner_ ? source_->size() : length_; }

// Maps a view position to a source position for the single-element getters and setters. Example:
// offset_ 10 and length_ 5 map index 3 to 13, while index 5 or -1 throws.
INDEX ForwardingVector::element(INDEX index) const {
    // An owning view passes the index through unchanged, with no bounds check and no offset added.
    if (owner_) return index;
    if (index < 0 || index >= length_) {
        throw RuntimeException("Index " + std::to_string(index) + " is outside a sub vector of size " +
                               std::to_string(length_) + ".");
    }
    return offset_ + index;
}

// Tests whether [start, start + len) lies inside the view. len is a long long, so the sum is
// formed at that width. Example: with size 5, start 3 and len 2 pass (5 <= 5), but len 3 fails. An
// empty range at start == size also passes.
bool ForwardingVector::inView(INDEX start, long long len) const {
    return start >= 0 && len >= 0 && start + len <= size();
}

// Throwing form of inView, used by the getSubVector, fill, reverse, Const and Buffer methods,
// which have no false result to return.
void ForwardingVector::checkView(INDEX start, long long len) const {
    if (!inView(start, len)) vecimpl::throwOutOfRange("sub vector", start, len, size());
}

// Every mutating method calls this first. On an immutable view it throws naming the method, even
// when the range would also be bad.
void ForwardingVector::checkWritable(const char* method) const {
    if (!writable_) throw RuntimeException(std::string("Immutable sub vector doesn't support method ") + method);
}

// Turns view positions into source positions for the index-array methods. Every position outside
// [0, size()) becomes -1 rather than throwing. Example: offset_ 10, size 5 and indices {0, 4, 7,
// -2} give {10, 14, -1, -1}. The result always has len entries, so the caller can pass the same
// len and buffer on.
std::vector<INDEX> ForwardingVector::shiftPositions(const INDEX* indices, int len) const {
    std::vector<INDEX> shifted(static_cast<std::size_t>(len));
    const INDEX n = size();
    for (int i = 0; i < len; ++i) {
        INDEX p = indices[i];
        shifted[static_cast<std::size_t>(i)] = p >= 0 && p < n ? offset_ + p : -1;
    }
    return shifted;
}

// Materialises the view's elements by asking the source for a sub vector starting at offset_ with
// size() elements. hash, equal and find compare against this copy.
ConstantSP ForwardingVector::copyElements() const { return source_->getSubVector(offset_, size()); }

// An owning view adds the source's allocation to its own object size. A non-owning view counts
// only itself, so the source's storage is not counted again through each view.
long long ForwardingVector::getAllocatedMemory() const {
    return static_cast<long long>(sizeof(*this)) + (owner_ ? source_->getAllocatedMemory() : 0);
}

// Gives the address of the view's first element inside the source's contiguous storage, when the
// source exposes one.
void* ForwardingVector::storageAddress() const {
    void* base = source_->storageAddress();
    // A null base means the source has no contiguous storage. A zero offset needs no pointer
    // arithmetic.
    if (!base || offset_ == 0) return base;
    int unit = Util::getDataTypeSize(source_->getType());
    // Types without a positive fixed element size cannot be offset by bytes, so no address is
    // given.
    if (unit <= 0) return nullptr;
    // Example: offset_ 3 over 8-byte elements gives base + 24 bytes. The product is taken in long
    // long before it is added.
    return static_cast<char*>(base) + static_cast<long long>(offset_) * unit;
}

// Reads either one element or a selection of elements. A null index throws through throwBadIndex.
ConstantSP ForwardingVector::get(const ConstantSP& index) const {
    if (!index) vecimpl::throwBadIndex();
    // A scalar index that is out of view does not throw. It yields a null constant of the view's
    // type and scale, and falls back to Void when no such null constant can be created.
    if (index->isScalar()) {
        INDEX i = index->getIndex();
        if (inView(i, 1)) return source_->get(offset_ + i);
        Constant* null_value = Util::createNullConstant(getType(), getTypeScale());
        return null_value ? ConstantSP(null_value) : ConstantSP(new Void());
    }
    // Resolves the non-scalar index into view positions against size(). Those positions are then
    // shifted into source positions, with out-of-view ones set to -1. They are packed into a new
    // DT_INT vector, which is handed to inner()->get, so the selection is done by the inner
    // vector.
    std::vector<INDEX> positions = vecimpl::selectPositions(*index, size());
    std::vector<INDEX> shifted = shiftPositions(positions.data(), static_cast<int>(positions.size()));
    INDEX n = static_cast<INDEX>(shifted.size());
    ConstantSP source_positions(Util::createVector(DT_INT, 0, n));
    static_cast<Vector*>(source_positions.get())->appendInt(shifted.data(), n);
    return inner()->get(source_positions);
}

// Goes through element(), so a non-owning view throws on an out-of-range index before the source
// compares anything.
int ForwardingVector::compare(INDEX index, const ConstantSP& target) const {
    return source_->compare(element(index), target);
}

// Hashes the materialised elements and mixes in the view's form. Two objects with the same
// elements but different forms therefore get different inputs to the mix.
std::uint64_t ForwardingVector::hash() const {
    return vecimpl::hashMix(copyElements()->hash(), static_cast<std::uint64_t>(getForm()));
}

// Cheap checks come first: null, identity, then form, type and size. Only if all of these match
// are the elements copied and compared.
bool ForwardingVector::equal(const ConstantSP& value) const {
    if (!value) return false;
    if (value.get() == this) return true;
    if (value->getForm() != getForm() || value->getType() != getType() || value->size() != size()) return false;
    ConstantSP theirs = value;
    // When the other side is also a ForwardingVector, its elements are materialised too. The
    // comparison then runs between two plain copies rather than through another view.
    if (auto* other = dynamic_cast<const ForwardingVector*>(value.get())) theirs = other->copyElements();
    return copyElements()->equal(theirs);
}

// Throws if the requested range leaves the view. Otherwise it asks the source for the shifted
// range, so the result comes from the source, not from this view.
ConstantSP ForwardingVector::getSubVector(INDEX start, INDEX length) const {
    checkView(start, length);
    return source_->getSubVector(offset_ + start, length);
}

// Searches a materialised copy. The position returned is the copy's position, which is counted
// from the start of the view.
INDEX ForwardingVector::find(const ConstantSP& target) const {
    ConstantSP copy = copyElements();
    return static_cast<Vector*>(copy.get())->find(target);
}

// The order matters: writability is checked first, then the range. value_offset is passed on
// unshifted because it indexes into value, not into this view.
void ForwardingVector::fill(INDEX start, INDEX len, const ConstantSP& value, INDEX value_offset) {
    checkWritable("fill");
    checkView(start, len);
    source_->fill(offset_ + start, len, value, value_offset);
}

// Reverses only the shifted range inside the source. Source elements outside the view keep their
// places.
void ForwardingVector::reverse(INDEX start, INDEX length) {
    checkWritable("reverse");
    checkView(start, length);
    source_->reverse(offset_ + start, length);
}

// Replaces null elements with value.
void ForwardingVector::nullFill(const ConstantSP& value) {
    checkWritable("nullFill");
    // An owning view covers the whole source, so the whole source is filled in one call.
    if (owner_) {
        source_->nullFill(value);
        return;
    }
    // A non-owning view walks its own window one element at a time and overwrites only the nulls
    // inside it. Source elements outside [offset_, offset_ + length_) are left untouched.
    for (INDEX i = 0; i < length_; ++i) {
        if (source_->isNull(offset_ + i)) source_->set(offset_ + i, value);
    }
}

// Unlike setInt and the other typed single-element setters, an out-of-view index makes this return
// false instead of throwing.
bool ForwardingVector::set(INDEX index, const ConstantSP& value) {
    checkWritable("set");
    if (!inView(index, 1)) return false;
    return source_->set(offset_ + index, value);
}

// Writes value at either one position or a vector of positions. A null index returns false.
bool ForwardingVector::set(const ConstantSP& index, const ConstantSP& value) {
    checkWritable("set");
    if (!index) return false;
    // A scalar index goes to the single-position overload, so it also returns false when out of
    // view.
    if (index->isScalar()) return set(index->getIndex(), value);
    // Only an integral vector is accepted as a position list. Any other form or category returns
    // false without writing.
    if (index->getForm() != DF_VECTOR || index->getCategory() != INTEGRAL) return false;
    INDEX n = index->size();
    std::vector<INDEX> positions(static_cast<std::size_t>(n));
    // The positions are read into a local buffer first. A failed read returns false before
    // anything is written, and an empty index skips the read.
    if (n > 0 && !index->getIndex(0, n, positions.data())) return false;
    // Positions outside the view become -1 before being packed into a DT_INT vector for
    // inner()->set. The handling of those -1 entries and of value is left to inner()->set.
    std::vector<INDEX> shifted = shiftPositions(positions.data(), n);
    ConstantSP source_positions(Util::createVector(DT_INT, 0, n));
    static_cast<Vector*>(source_positions.get())->appendInt(shifted.data(), n);
    return inner()->set(source_positions, value);
}

// Setting the flag is always passed to the source. Clearing it is passed on only by an owning
// view.
void ForwardingVector::writeNullFlag(bool flag) {
    // Clearing the source's flag from a view could hide nulls outside it.
    if (owner_ || flag) source_->writeNullFlag(flag);
}

// An owning view asks about the whole source. A non-owning view asks only about its window in the
// source.
bool ForwardingVector::hasNull() {
    if (owner_) return source_->hasNull();
    return source_->hasNull(offset_, length_);
}

// Unlike the bulk getters, this clamps the range to the view instead of rejecting it. Example:
// with size 5, start -2 and length 4 check [0, 2), start 4 and length 10 check [4, 5), and start 6
// returns false.
bool ForwardingVector::hasNull(INDEX start, INDEX length) {
    // The bounds are worked out in long long, so start + length is formed at that width before it
    // is clipped to size().
    long long begin = std::max<long long>(start, 0);
    long long end = std::min<long long>(static_cast<long long>(start) + length, size());
    if (end <= begin) return false;
    return source_->hasNull(offset_ + static_cast<INDEX>(begin), static_cast<INDEX>(end - begin));
}

// Forwarded element operations.

char ForwardingVector::getBool(INDEX index) const {
    // Each typed single-element getter from here on maps the index through element() and reads
    // from inner(). A non-owning view therefore throws on a bad index, while an owning view passes
    // the index through unchecked.
    return inner()->getBool(element(index));
}

char ForwardingVector::getChar(INDEX index) const {
    return inner()->getChar(element(index));
}

short ForwardingVector::getShort(INDEX index) const {
    return inner()->getShort(element(index));
}

int ForwardingVector::getInt(INDEX index) const {
    return inner()->getInt(element(index));
}

long long ForwardingVector::getLong(INDEX index) const {
    return inner()->getLong(element(index));
}

INDEX ForwardingVector::getIndex(INDEX index) const {
    return inner()->getIndex(element(index));
}

float ForwardingVector::getFloat(INDEX index) const {
    return inner()->getFloat(element(index));
}

double ForwardingVector::getDouble(INDEX index) const {
    return inner()->getDouble(element(index));
}

std::string ForwardingVector::getString(INDEX index) const {
    return inner()->getString(element(index));
}

const KelvaString& ForwardingVector::getStringReference(INDEX index) const {
    return inner()->getStringReference(element(index));
}

Guid ForwardingVector::getInt128(INDEX index) const {
    return inner()->getInt128(element(index));
}

const unsigned char* ForwardingVector::getBinary(INDEX index) const {
    return inner()->getBinary(element(index));
}

bool ForwardingVector::isNull(INDEX index) const {
    return inner()->isNull(element(index));
}

int ForwardingVector::getDecimal32(INDEX index, int scale) const {
    return inner()->getDecimal32(element(index), scale);
}

long long ForwardingVector::getDecimal64(INDEX index, int scale) const {
    return inner()->getDecimal64(element(index), scale);
}

__int128 ForwardingVector::getDecimal128(INDEX index, int scale) const {
    return inner()->getDecimal128(element(index), scale);
}

// Unlike get(const ConstantSP&), an out-of-range index here throws through element() rather than
// returning a null constant.
ConstantSP ForwardingVector::get(INDEX index) const {
    return inner()->get(element(index));
}

// The contiguous bulk getters from here on return false, without touching buf, when [start, start
// + len) is not inside the view. Otherwise they forward the shifted start with the same len and
// buf.
bool ForwardingVector::isNull(INDEX start, int len, char* buf) const {
    if (!inView(start, len)) return false;
    return inner()->isNull(offset_ + start, len, buf);
}

bool ForwardingVector::isValid(INDEX start, int len, char* buf) const {
    if (!inView(start, len)) return false;
    return inner()->isValid(offset_ + start, len, buf);
}

bool ForwardingVector::getBool(INDEX start, int len, char* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getBool(offset_ + start, len, buf);
}

bool ForwardingVector::getChar(INDEX start, int len, char* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getChar(offset_ + start, len, buf);
}

bool ForwardingVector::getShort(INDEX start, int len, short* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getShort(offset_ + start, len, buf);
}

bool ForwardingVector::getInt(INDEX start, int len, int* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getInt(offset_ + start, len, buf);
}

bool ForwardingVector::getLong(INDEX start, int len, long long* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getLong(offset_ + start, len, buf);
}

bool ForwardingVector::getIndex(INDEX start, int len, INDEX* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getIndex(offset_ + start, len, buf);
}

bool ForwardingVector::getFloat(INDEX start, int len, float* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getFloat(offset_ + start, len, buf);
}

bool ForwardingVector::getDouble(INDEX start, int len, double* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getDouble(offset_ + start, len, buf);
}

// base and insert are passed through unchanged. Only the start position is shifted into the
// source.
bool ForwardingVector::getSymbol(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const {
    if (!inView(start, len)) return false;
    return inner()->getSymbol(offset_ + start, len, buf, base, insert);
}

bool ForwardingVector::getString(INDEX start, int len, std::string_view* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getString(offset_ + start, len, buf);
}

bool ForwardingVector::getString(INDEX start, int len, char** buf) const {
    if (!inView(start, len)) return false;
    return inner()->getString(offset_ + start, len, buf);
}

// unit_length is passed through unchanged. The range check counts elements, not bytes.
bool ForwardingVector::getBinary(INDEX start, int len, int unit_length, unsigned char* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getBinary(offset_ + start, len, unit_length, buf);
}

bool ForwardingVector::getDecimal32(INDEX start, int len, int scale, int* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getDecimal32(offset_ + start, len, scale, buf);
}

bool ForwardingVector::getDecimal64(INDEX start, int len, int scale, long long* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getDecimal64(offset_ + start, len, scale, buf);
}

bool ForwardingVector::getDecimal128(INDEX start, int len, int scale, __int128* buf) const {
    if (!inView(start, len)) return false;
    return inner()->getDecimal128(offset_ + start, len, scale, buf);
}

// The index-array getters from here on reject only a negative len. Positions outside the view are
// not refused; they reach the inner vector as -1 through shiftPositions.
bool ForwardingVector::isNull(const INDEX* indices, int len, char* buf) const {
    if (len < 0) return false;
    // The shifted copy is needed because indices belongs to the caller and holds view positions,
    // not source positions.
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->isNull(shifted.data(), len, buf);
}

bool ForwardingVector::isValid(const INDEX* indices, int len, char* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->isValid(shifted.data(), len, buf);
}

bool ForwardingVector::getBool(const INDEX* indices, int len, char* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getBool(shifted.data(), len, buf);
}

bool ForwardingVector::getChar(const INDEX* indices, int len, char* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getChar(shifted.data(), len, buf);
}

bool ForwardingVector::getShort(const INDEX* indices, int len, short* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getShort(shifted.data(), len, buf);
}

bool ForwardingVector::getInt(const INDEX* indices, int len, int* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getInt(shifted.data(), len, buf);
}

bool ForwardingVector::getLong(const INDEX* indices, int len, long long* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getLong(shifted.data(), len, buf);
}

bool ForwardingVector::getIndex(const INDEX* indices, int len, INDEX* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getIndex(shifted.data(), len, buf);
}

bool ForwardingVector::getFloat(const INDEX* indices, int len, float* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getFloat(shifted.data(), len, buf);
}

bool ForwardingVector::getDouble(const INDEX* indices, int len, double* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getDouble(shifted.data(), len, buf);
}

// Symbol lookups go through the same shifted positions. base and insert reach the inner vector
// unchanged.
bool ForwardingVector::getSymbol(const INDEX* indices, int len, int* buf, SymbolBase* base, bool insert) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getSymbol(shifted.data(), len, buf, base, insert);
}

bool ForwardingVector::getString(const INDEX* indices, int len, std::string_view* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getString(shifted.data(), len, buf);
}

bool ForwardingVector::getString(const INDEX* indices, int len, char** buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getString(shifted.data(), len, buf);
}

bool ForwardingVector::getBinary(const INDEX* indices, int len, int unit_length, unsigned char* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getBinary(shifted.data(), len, unit_length, buf);
}

bool ForwardingVector::getDecimal32(const INDEX* indices, int len, int scale, int* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getDecimal32(shifted.data(), len, scale, buf);
}

bool ForwardingVector::getDecimal64(const INDEX* indices, int len, int scale, long long* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getDecimal64(shifted.data(), len, scale, buf);
}

bool ForwardingVector::getDecimal128(const INDEX* indices, int len, int scale, __int128* buf) const {
    if (len < 0) return false;
    std::vector<INDEX> shifted = shiftPositions(indices, len);
    return inner()->getDecimal128(shifted.data(), len, scale, buf);
}

// The Const getters from here on throw through checkView on a bad range instead of returning
// false. They return whatever pointer the inner vector gives for the shifted range, which may be
// buf or storage of its own.
const char* ForwardingVector::getBoolConst(INDEX start, int len, char* buf) const {
    checkView(start, len);
    return inner()->getBoolConst(offset_ + start, len, buf);
}

const char* ForwardingVector::getCharConst(INDEX start, int len, char* buf) const {
    checkView(start, len);
    return inner()->getCharConst(offset_ + start, len, buf);
}

const short* ForwardingVector::getShortConst(INDEX start, int len, short* buf) const {
    checkView(start, len);
    return inner()->getShortConst(offset_ + start, len, buf);
}

const int* ForwardingVector::getIntConst(INDEX start, int len, int* buf) const {
    checkView(start, len);
    return inner()->getIntConst(offset_ + start, len, buf);
}

const long long* ForwardingVector::getLongConst(INDEX start, int len, long long* buf) const {
    checkView(start, len);
    return inner()->getLongConst(offset_ + start, len, buf);
}

const INDEX* ForwardingVector::getIndexConst(INDEX start, int len, INDEX* buf) const {
    checkView(start, len);
    return inner()->getIndexConst(offset_ + start, len, buf);
}

const float* ForwardingVector::getFloatConst(INDEX start, int len, float* buf) const {
    checkView(start, len);
    return inner()->getFloatConst(offset_ + start, len, buf);
}

const double* ForwardingVector::getDoubleConst(INDEX start, int len, double* buf) const {
    checkView(start, len);
    return inner()->getDoubleConst(offset_ + start, len, buf);
}

// Same range rule as the other Const getters. base and insert are forwarded as given.
const int* ForwardingVector::getSymbolConst(INDEX start, int len, int* buf, SymbolBase* base, bool insert) const {
    checkView(start, len);
    return inner()->getSymbolConst(offset_ + start, len, buf, base, insert);
}

const std::string_view* ForwardingVector::getStringConst(INDEX start, int len, std::string_view* buf) const {
    checkView(start, len);
    return inner()->getStringConst(offset_ + start, len, buf);
}

char** ForwardingVector::getStringConst(INDEX start, int len, char** buf) const {
    checkView(start, len);
    return inner()->getStringConst(offset_ + start, len, buf);
}

const unsigned char* ForwardingVector::getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const {
    checkView(start, len);
    return inner()->getBinaryConst(offset_ + start, len, unit_length, buf);
}

const int* ForwardingVector::getDecimal32Const(INDEX start, int len, int scale, int* buf) const {
    checkView(start, len);
    return inner()->getDecimal32Const(offset_ + start, len, scale, buf);
}

const long long* ForwardingVector::getDecimal64Const(INDEX start, int len, int scale, long long* buf) const {
    checkView(start, len);
    return inner()->getDecimal64Const(offset_ + start, len, scale, buf);
}

const __int128* ForwardingVector::getDecimal128Const(INDEX start, int len, int scale, __int128* buf) const {
    checkView(start, len);
    return inner()->getDecimal128Const(offset_ + start, len, scale, buf);
}

// The Buffer getters from here on follow the same rule: an out-of-view range throws, and the inner
// vector's pointer for the shifted range is returned unchanged.
char* ForwardingVector::getBoolBuffer(INDEX start, int len, char* buf) const {
    checkView(start, len);
    return inner()->getBoolBuffer(offset_ + start, len, buf);
}

char* ForwardingVector::getCharBuffer(INDEX start, int len, char* buf) const {
    checkView(start, len);
    return inner()->getCharBuffer(offset_ + start, len, buf);
}

short* ForwardingVector::getShortBuffer(INDEX start, int len, short* buf) const {
    checkView(start, len);
    return inner()->getShortBuffer(offset_ + start, len, buf);
}

int* ForwardingVector::getIntBuffer(INDEX start, int len, int* buf) const {
    checkView(start, len);
    return inner()->getIntBuffer(offset_ + start, len, buf);
}

long long* ForwardingVector::getLongBuffer(INDEX start, int len, long long* buf) const {
    checkView(start, len);
    return inner()->getLongBuffer(offset_ + start, len, buf);
}

INDEX* ForwardingVector::getIndexBuffer(INDEX start, int len, INDEX* buf) const {
    checkView(start, len);
    return inner()->getIndexBuffer(offset_ + start, len, buf);
}

float* ForwardingVector::getFloatBuffer(INDEX start, int len, float* buf) const {
    checkView(start, len);
    return inner()->getFloatBuffer(offset_ + start, len, buf);
}

double* ForwardingVector::getDoubleBuffer(INDEX start, int len, double* buf) const {
    checkView(start, len);
    return inner()->getDoubleBuffer(offset_ + start, len, buf);
}

unsigned char* ForwardingVector::getBinaryBuffer(INDEX start, int len, int unit_length, unsigned char* buf) const {
    checkView(start, len);
    return inner()->getBinaryBuffer(offset_ + start, len, unit_length, buf);
}

// The raw buffer is requested for the shifted range of the source. Its element size is whatever
// the inner vector uses for its type.
void* ForwardingVector::getRawBuffer(INDEX start, int len, void* buf) const {
    checkView(start, len);
    return inner()->getRawBuffer(offset_ + start, len, buf);
}

int* ForwardingVector::getDecimal32Buffer(INDEX start, int len, int scale, int* buf) const {
    checkView(start, len);
    return inner()->getDecimal32Buffer(offset_ + start, len, scale, buf);
}

long long* ForwardingVector::getDecimal64Buffer(INDEX start, int len, int scale, long long* buf) const {
    checkView(start, len);
    return inner()->getDecimal64Buffer(offset_ + start, len, scale, buf);
}

__int128* ForwardingVector::getDecimal128Buffer(INDEX start, int len, int scale, __int128* buf) const {
    checkView(start, len);
    return inner()->getDecimal128Buffer(offset_ + start, len, scale, buf);
}

// The typed single-element setters from here on check writability first, then map the index
// through element(). A non-owning view therefore throws both for being immutable and for a bad
// index, where set(INDEX, value) would return false instead.
void ForwardingVector::setBool(INDEX index, char v) {
    checkWritable("setBool");
    return inner()->setBool(element(index), v);
}

void ForwardingVector::setChar(INDEX index, char v) {
    checkWritable("setChar");
    return inner()->setChar(element(index), v);
}

void ForwardingVector::setShort(INDEX index, short v) {
    checkWritable("setShort");
    return inner()->setShort(element(index), v);
}

void ForwardingVector::setInt(INDEX index, int v) {
    checkWritable("setInt");
    return inner()->setInt(element(index), v);
}

void ForwardingVector::setLong(INDEX index, long long v) {
    checkWritable("setLong");
    return inner()->setLong(element(index), v);
}

void ForwardingVector::setIndex(INDEX index, INDEX v) {
    checkWritable("setIndex");
    return inner()->setIndex(element(index), v);
}

void ForwardingVector::setFloat(INDEX index, float v) {
    checkWritable("setFloat");
    return inner()->setFloat(element(index), v);
}

void ForwardingVector::setDouble(INDEX index, double v) {
    checkWritable("setDouble");
    return inner()->setDouble(element(index), v);
}

void ForwardingVector::setString(INDEX index, const std::string& v) {
    checkWritable("setString");
    return inner()->setString(element(index), v);
}

void ForwardingVector::setString(INDEX index, const KelvaString& v) {
    checkWritable("setString");
    return inner()->setString(element(index), v);
}

void ForwardingVector::setBinary(INDEX index, int unit_length, const unsigned char* bytes) {
    checkWritable("setBinary");
    return inner()->setBinary(element(index), unit_length, bytes);
}

// Nulls one element through the same index mapping. Clearing the null flag is left to
// writeNullFlag.
void ForwardingVector::setNull(INDEX index) {
    checkWritable("setNull");
    return inner()->setNull(element(index));
}

void ForwardingVector::setDecimal32(INDEX index, int scale, int v) {
    checkWritable("setDecimal32");
    return inner()->setDecimal32(element(index), scale, v);
}

void ForwardingVector::setDecimal64(INDEX index, int scale, long long v) {
    checkWritable("setDecimal64");
    return inner()->setDecimal64(element(index), scale, v);
}

void ForwardingVector::setDecimal128(INDEX index, int scale, __int128 v) {
    checkWritable("setDecimal128");
    return inner()->setDecimal128(element(index), scale, v);
}

// The contiguous bulk setters from here on throw when the view is immutable. When the view is
// writable, an out-of-view range returns false and writes nothing. Otherwise the shifted range is
// written through inner().
bool ForwardingVector::setBool(INDEX start, int len, const char* buf) {
    checkWritable("setBool");
    if (!inView(start, len)) return false;
    return inner()->setBool(offset_ + start, len, buf);
}

bool ForwardingVector::setChar(INDEX start, int len, const char* buf) {
    checkWritable("setChar");
    if (!inView(start, len)) return false;
    return inner()->setChar(offset_ + start, len, buf);
}

bool ForwardingVector::setShort(INDEX start, int len, const short* buf) {
    checkWritable("setShort");
    if (!inView(start, len)) return false;
    return inner()->setShort(offset_ + start, len, buf);
}

bool ForwardingVector::setInt(INDEX start, int len, const int* buf) {
    checkWritable("setInt");
    if (!inView(start, len)) return false;
    return inner()->setInt(offset_ + start, len, buf);
}

bool ForwardingVector::setLong(INDEX start, int len, const long long* buf) {
    checkWritable("setLong");
    if (!inView(start, len)) return false;
    return inner()->setLong(offset_ + start, len, buf);
}

bool ForwardingVector::setIndex(INDEX start, int len, const INDEX* buf) {
    checkWritable("setIndex");
    if (!inView(start, len)) return false;
    return inner()->setIndex(offset_ + start, len, buf);
}

bool ForwardingVector::setFloat(INDEX start, int len, const float* buf) {
    checkWritable("setFloat");
    if (!inView(start, len)) return false;
    return inner()->setFloat(offset_ + start, len, buf);
}

bool ForwardingVector::setDouble(INDEX start, int len, const double* buf) {
    checkWritable("setDouble");
    if (!inView(start, len)) return false;
    return inner()->setDouble(offset_ + start, len, buf);
}

bool ForwardingVector::setString(INDEX start, int len, const std::string* buf) {
    checkWritable("setString");
    if (!inView(start, len)) return false;
    return inner()->setString(offset_ + start, len, buf);
}

// Same rule for C-string arrays: buf holds len pointers, and they are written from the shifted
// start.
bool ForwardingVector::setString(INDEX start, int len, char* const* buf) {
    checkWritable("setString");
    if (!inView(start, len)) return false;
    return inner()->setString(offset_ + start, len, buf);
}

bool ForwardingVector::setBinary(INDEX start, int len, int unit_length, const unsigned char* buf) {
    checkWritable("setBinary");
    if (!inView(start, len)) return false;
    return inner()->setBinary(offset_ + start, len, unit_length, buf);
}

// Writes len elements of raw data at the shifted start. The range check counts elements, so buf
// must hold len elements of the inner vector's raw size.
bool ForwardingVector::setRawData(INDEX start, int len, const void* buf) {
    checkWritable("setRawData");
    if (!inView(start, len)) return false;
    return inner()->setRawData(offset_ + start, len, buf);
}

bool ForwardingVector::setDecimal32(INDEX start, int len, int scale, const int* buf) {
    checkWritable("setDecimal32");
    if (!inView(start, len)) return false;
    return inner()->setDecimal32(offset_ + start, len, scale, buf);
}

bool ForwardingVector::setDecimal64(INDEX start, int len, int scale, const long long* buf) {
    checkWritable("setDecimal64");
    if (!inView(start, len)) return false;
    return inner()->setDecimal64(offset_ + start, len, scale, buf);
}

// This is the last of the bulk setters. scale is forwarded unchanged, and the window check uses
// the same element count as every other bulk setter.
bool ForwardingVector::setDecimal128(INDEX start, int len, int scale, const __int128* buf) {
    checkWritable("setDecimal128");
    if (!inView(start, len)) return false;
    return inner()->setDecimal128(offset_ + start, len, scale, buf);
}

}  // namespace kva
