// Default answers of Vector and the print form every vector shares.
#include "kva/vector/vector.h"

#include <algorithm>

namespace kva {

namespace {
// Marked noreturn, so getSubVector below can end on this call without a return statement.
[[noreturn]] void fail(const char* message) { throw RuntimeException(message); }

// Longer vectors print their first elements and then "...".
constexpr INDEX PRINT_LIMIT = 1024;
}  // namespace

// A null value appends nothing and reports false. Otherwise the whole of value, from 0 to
// value->size(), goes through the run overload, whose default below refuses it.
bool Vector::append(const ConstantSP& value) {
    if (!value) return false;
    return append(value, 0, value->size());
}
bool Vector::append(const ConstantSP&, INDEX, INDEX) { return false; }
// Every typed append in the base answers false, which tells the caller that this vector takes no
// values of that kind.
bool Vector::appendBool(const char*, int) { return false; }
bool Vector::appendChar(const char*, int) { return false; }
bool Vector::appendShort(const short*, int) { return false; }
bool Vector::appendInt(const int*, int) { return false; }
bool Vector::appendLong(const long long*, int) { return false; }
bool Vector::appendIndex(const INDEX*, int) { return false; }
bool Vector::appendFloat(const float*, int) { return false; }
bool Vector::appendDouble(const double*, int) { return false; }
bool Vector::appendString(const std::string*, int) { return false; }
bool Vector::appendString(const char* const*, int) { return false; }
bool Vector::appendString(const std::string_view*, int) { return false; }
bool Vector::appendString(const KelvaString*, int) { return false; }
bool Vector::appendBinary(const unsigned char*, int, int) { return false; }
// Each Guid is handed on as 16 raw bytes. With count 3, appendBinary reads 48 bytes, so a vector
// that accepts 16-byte binary units also accepts Guids.
bool Vector::appendGuid(const Guid* buf, int count) {
    return appendBinary(reinterpret_cast<const unsigned char*>(buf), count, 16);
}
bool Vector::appendDecimal32(const int*, int, int) { return false; }
bool Vector::appendDecimal64(const long long*, int, int) { return false; }
bool Vector::appendDecimal128(const __int128*, int, int) { return false; }

// fill and the run form of reverse change nothing by default. reverse() forwards the whole range
// 0..size() to the run form, so overriding the run form alone covers both.
void Vector::fill(INDEX, INDEX, const ConstantSP&, INDEX) {}
void Vector::reverse() { reverse(0, size()); }
void Vector::reverse(INDEX, INDEX) {}

// resize, clear and getSubVector throw, while append and remove answer false.
void Vector::resize(INDEX) { fail("resize method not supported"); }
void Vector::reserve(INDEX) {}
void Vector::clear() { fail("clear method not supported"); }
bool Vector::remove(INDEX) { return false; }
// With capacity equal to size there is no spare room by default.
INDEX Vector::getCapacity() const { return size(); }
bool Vector::isFastMode() const { return false; }
void* Vector::getDataArray() const { return nullptr; }
bool Vector::isView() const { return false; }
// An empty lease goes with the null data array and the non-fast mode above: no raw storage is
// exposed.
std::shared_ptr<const void> Vector::leaseData() const { return {}; }
ConstantSP Vector::getSubVector(INDEX, INDEX) const { fail("getSubVector method not supported"); }
INDEX Vector::find(const ConstantSP&) const { return -1; }

std::string Vector::getString() const { return printForm(); }

// Joins at most PRINT_LIMIT element texts with commas. For three elements this gives "[a,b,c]".
// For 2000 elements it gives the first 1024 texts followed by ",...".
std::string Vector::printForm() const {
    const INDEX n = size();
    const INDEX shown = std::min(n, PRINT_LIMIT);
    std::string text = "[";
    for (INDEX i = 0; i < shown; ++i) {
        if (i > 0) text += ',';
        text += getString(i);
    }
    // The comma before "..." is written only when some element text precedes it.
    if (shown < n) text += shown > 0 ? ",..." : "...";
    text += ']';
    return text;
}

}  // namespace kva
