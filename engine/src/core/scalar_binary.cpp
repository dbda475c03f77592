// 16-byte scalars: INT128, UUID, IPADDR, and the two-double COMPLEX and POINT.
#include <cstdio>
#include <random>

#include "kva/core/code_buffer.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "scalar_convert_internal.h"

namespace kva {

namespace {

// Sixteen zero bytes: the null form of INT128, UUID and IPADDR values, and the default when a
// constructor gets no bytes.
const unsigned char ZERO16[16] = {0};

// Value of one hex digit in either case, or -1 for any other character, which callers treat as a
// parse failure.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Groups of the 8-4-4-4-12 form: the dashes sit after these many hex digits.
constexpr int DASH_AFTER[] = {8, 12, 16, 20};

}  // namespace

// Writes exactly 36 characters with no terminator, starting from stored byte 15, so the text runs
// in reverse of storage order. A dash follows the hex of stored bytes 12, 10, 8 and 6, where 8,
// 12, 16 and 20 digits have been written.
void guidToString(const unsigned char* bytes, char* buf36) {
    static const char DIGITS[] = "0123456789abcdef";
    int out = 0;
    int dash = 0;
    for (int i = 0; i < 16; ++i) {
        unsigned char b = bytes[15 - i];
        buf36[out++] = DIGITS[b >> 4];
        buf36[out++] = DIGITS[b & 0xF];
        if (dash < 4 && 2 * (i + 1) == DASH_AFTER[dash]) {
            buf36[out++] = '-';
            ++dash;
        }
    }
}

// Reads exactly 36 characters, so text must hold that many, and requires dashes at positions 8,
// 13, 18 and 23. Each text byte i goes to stored index 15 - i, the inverse of guidToString.
// Decoding into tmp leaves bytes unchanged on failure.
bool guidFromString(const char* text, unsigned char* bytes) {
    unsigned char tmp[16];
    int pos = 0;
    for (int i = 0; i < 16; ++i) {
        for (int half = 0; half < 2; ++half) {
            if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
                if (text[pos] != '-') return false;
                ++pos;
            }
            int v = hexDigit(text[pos++]);
            if (v < 0) return false;
            if (half == 0) tmp[15 - i] = static_cast<unsigned char>(v << 4);
            else tmp[15 - i] = static_cast<unsigned char>(tmp[15 - i] | v);
        }
    }
    std::memcpy(bytes, tmp, 16);
    return true;
}

// COMPLEX and POINT are null when either double is the null marker; the other 16-byte types only
// when all bytes are zero.
bool isNull16(int type, const unsigned char* bytes) noexcept {
    if (type == DT_COMPLEX || type == DT_POINT) return Double2::isNullBytes(bytes);
    return std::memcmp(bytes, ZERO16, 16) == 0;
}

void setNull16(int type, unsigned char* bytes) noexcept {
    if (type == DT_COMPLEX || type == DT_POINT) Double2::setNullBytes(bytes);
    else std::memset(bytes, 0, 16);
}

Int128::Int128() : Constant(DF_SCALAR, DT_INT128, BINARY) {}
Int128::Int128(const unsigned char* bytes) : Constant(DF_SCALAR, DT_INT128, BINARY), value_(bytes) {}
// A null bytes pointer gives the all-zero value, which isNull reports as null.
Int128::Int128(DATA_TYPE type, DATA_CATEGORY category, const unsigned char* bytes)
    : Constant(DF_SCALAR, type, category), value_(bytes ? bytes : ZERO16) {}

// Null yields an empty string; any other value becomes exactly 32 hex characters.
std::string Int128::toString(const unsigned char* bytes) {
    if (std::memcmp(bytes, ZERO16, 16) == 0) return std::string();
    char buf[32];
    Util::toHex(bytes, 16, Util::LITTLE_ENDIAN_ORDER, buf);
    return std::string(buf, 32);
}

bool Int128::parseInt128(const char* text, std::size_t len, unsigned char* buf) {
    if (len != 32) return false;
    return Util::fromHex(text, 32, Util::LITTLE_ENDIAN_ORDER, buf);
}

// Empty text gives a null INT128 rather than a failure, while a negative length or bad text gives
// nullptr. The caller owns the result.
Constant* Int128::parseInt128(const char* text, int len) {
    unsigned char bytes[16] = {0};
    if (len == 0) return new Int128();
    if (len < 0 || !parseInt128(text, static_cast<std::size_t>(len), bytes)) return nullptr;
    return new Int128(bytes);
}

std::string Int128::getString() const { return toString(value_.bytes); }

std::string Int128::getScript() const {
    std::string type = Util::lower(Util::getDataTypeString(getType()));
    if (isNull()) return type + "(\"\")";
    return type + "(\"" + getString() + "\")";
}

bool Int128::isNull() const { return value_.isZero(); }

// Any unit length other than 16 is ignored, and the value stays as it was.
void Int128::setBinary(const unsigned char* bytes, int unit_length) {
    if (unit_length == 16) std::memcpy(value_.bytes, bytes, 16);
}

void Int128::setNull() { std::memset(value_.bytes, 0, 16); }

// A scalar answers every position alike: all len flags get the same value and the index is
// ignored, as in the index-array overloads below.
bool Int128::isNull(INDEX, int len, char* buf) const {
    char v = isNull() ? 1 : 0;
    for (int i = 0; i < len; ++i) buf[i] = v;
    return true;
}
bool Int128::isValid(INDEX, int len, char* buf) const {
    char v = isNull() ? 0 : 1;
    for (int i = 0; i < len; ++i) buf[i] = v;
    return true;
}
bool Int128::isNull(const INDEX*, int len, char* buf) const { return isNull(0, len, buf); }
bool Int128::isValid(const INDEX*, int len, char* buf) const { return isValid(0, len, buf); }

// Repeats the one value len times, so buf must hold 16 * len bytes. Returns false without writing
// when the unit length is not 16.
bool Int128::getBinary(INDEX, int len, int unit_length, unsigned char* buf) const {
    if (unit_length != 16) return false;
    for (int i = 0; i < len; ++i) std::memcpy(buf + 16 * i, value_.bytes, 16);
    return true;
}
bool Int128::getBinary(const INDEX*, int len, int unit_length, unsigned char* buf) const {
    return getBinary(0, len, unit_length, buf);
}
const unsigned char* Int128::getBinaryConst(INDEX start, int len, int unit_length, unsigned char* buf) const {
    if (!getBinary(start, len, unit_length, buf)) {
        throw RuntimeException("A " + Util::getDataTypeString(getType()) + " value has 16-byte units, not " +
                               std::to_string(unit_length));
    }
    return buf;
}
unsigned char* Int128::getBinaryBuffer(INDEX start, int len, int unit_length, unsigned char* buf) const {
    getBinaryConst(start, len, unit_length, buf);
    return buf;
}
// Only a single 16-byte element can be stored into a scalar; other shapes return false and change
// nothing.
bool Int128::setBinary(INDEX, int len, int unit_length, const unsigned char* buf) {
    if (len != 1 || unit_length != 16) return false;
    std::memcpy(value_.bytes, buf, 16);
    return true;
}

// Writes 19 bytes: a zero byte, the 2-byte little-endian type code, then the 16 value bytes in
// storage order.
void Int128::serialize(ByteArrayCodeBuffer& buffer) const {
    std::string head;
    head.push_back('\0');
    detail::appendLittleEndian<std::uint16_t>(head, static_cast<std::uint16_t>(getType()));
    buffer.write(head.data(), 1);
    buffer.write(head.data() + 1, 2);
    buffer.write(reinterpret_cast<const char*>(value_.bytes), 16);
}

int Int128::serialize(char* buf, int buf_size, INDEX, int offset, int& num_element, int& partial) const {
    return detail::serializeBytes(value_.bytes, 16, buf, buf_size, offset, num_element, partial);
}

// Takes the other value's bytes only when this one is null; a non-null value is kept.
void Int128::nullFill(const ConstantSP& value) {
    if (isNull()) value_ = value->getInt128();
}

// The target index is ignored; only value_index selects the source element.
bool Int128::set(INDEX, const ConstantSP& value, INDEX value_index) {
    value_ = value->getInt128(value_index);
    return true;
}

// NOTHING clears to null. A value of the same type, or any BINARY value into a BINARY scalar, is
// copied as raw bytes. Text is parsed by this scalar's own type. Anything else returns false,
// including text for COMPLEX or POINT, which no branch parses.
bool Int128::assign(const ConstantSP& value) {
    if (value->getCategory() == NOTHING) {
        setNull();
        return true;
    }
    if (value->getType() == getType() || (value->getCategory() == BINARY && getCategory() == BINARY)) {
        value_ = value->getInt128();
        return true;
    }
    if (value->getCategory() == LITERAL) {
        std::string text = value->getString();
        ConstantSP parsed;
        if (getType() == DT_UUID) parsed = Uuid::parseUuid(text.data(), static_cast<int>(text.size()));
        else if (getType() == DT_IPADDR) parsed = IPAddr::parseIPAddr(text.data(), static_cast<int>(text.size()));
        else if (getType() == DT_INT128) parsed = Int128::parseInt128(text.data(), static_cast<int>(text.size()));
        if (!parsed) return false;
        value_ = parsed->getInt128();
        return true;
    }
    return false;
}

// Example: if byte 15 is 0x01 here and 0x00 in the target, the result is 1 whatever the lower
// bytes hold. An all-zero null therefore sorts before every other value.
int Int128::compare(INDEX, const ConstantSP& target) const {
    Guid other = target->getInt128();
    // Compare as unsigned 128-bit numbers: most significant byte (15) first.
    for (int i = 15; i >= 0; --i) {
        if (value_.bytes[i] != other.bytes[i]) return value_.bytes[i] < other.bytes[i] ? -1 : 1;
    }
    return 0;
}

std::uint64_t Int128::hash() const { return detail::hashBytes(value_.bytes, 16); }

// Needs the same type as well as the same bytes, so a UUID and an INT128 with equal bytes are not
// equal.
bool Int128::equal(const ConstantSP& value) const {
    return value && value->isScalar() && value->getType() == getType() && value->getInt128() == value_;
}

ConstantSP Int128::getInstance() const { return ConstantSP(new Int128()); }
ConstantSP Int128::getValue() const { return ConstantSP(new Int128(value_.bytes)); }

// Each thread seeds its own generator once from random_device and fills all 16 bytes. It then sets
// the version nibble to 4 and the variant bits to 10, as for a random UUID. With random false the
// value stays null.
Uuid::Uuid(bool random) : Int128(DT_UUID, BINARY, nullptr) {
    if (!random) return;
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t a = engine();
    std::uint64_t b = engine();
    std::memcpy(value_.bytes, &a, 8);
    std::memcpy(value_.bytes + 8, &b, 8);
    // Text byte 6 (stored byte 9) carries the version, text byte 8 (stored byte 7) the variant.
    value_.bytes[9] = static_cast<unsigned char>((value_.bytes[9] & 0x0F) | 0x40);
    value_.bytes[7] = static_cast<unsigned char>((value_.bytes[7] & 0x3F) | 0x80);
}

Uuid::Uuid(const unsigned char* bytes) : Int128(DT_UUID, BINARY, bytes) {}

std::string Uuid::toString(const unsigned char* bytes) {
    if (std::memcmp(bytes, ZERO16, 16) == 0) return std::string();
    char buf[36];
    guidToString(bytes, buf);
    return std::string(buf, 36);
}

bool Uuid::parseUuid(const char* text, std::size_t len, unsigned char* buf) {
    if (len != 36) return false;
    return guidFromString(text, buf);
}

// Empty text gives a null UUID; otherwise only the 36-character dashed form is accepted.
Constant* Uuid::parseUuid(const char* text, int len) {
    unsigned char bytes[16] = {0};
    if (len == 0) return new Uuid(false);
    if (len < 0 || !parseUuid(text, static_cast<std::size_t>(len), bytes)) return nullptr;
    return new Uuid(bytes);
}

ConstantSP Uuid::getInstance() const { return ConstantSP(new Uuid(false)); }
ConstantSP Uuid::getValue() const { return ConstantSP(new Uuid(value_.bytes)); }

IPAddr::IPAddr() : Int128(DT_IPADDR, BINARY, nullptr) {}
IPAddr::IPAddr(const unsigned char* bytes) : Int128(DT_IPADDR, BINARY, bytes) {}
// A non-positive length leaves the address null, and text that fails to parse also ends null.
IPAddr::IPAddr(const char* text, int len) : Int128(DT_IPADDR, BINARY, nullptr) {
    if (len > 0 && !parseIPAddr(text, static_cast<std::size_t>(len), value_.bytes)) setNull();
}

namespace {

bool parseIPv4(const char* text, std::size_t len, unsigned char* buf) {
    unsigned int parts[4];
    int n = 0;
    std::size_t i = 0;
    while (n < 4) {
        if (i >= len || text[i] < '0' || text[i] > '9') return false;
        unsigned int v = 0;
        int digits = 0;
        while (i < len && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
            if (++digits > 3 || v > 255) return false;
            ++i;
        }
        parts[n++] = v;
        if (n < 4) {
            if (i >= len || text[i] != '.') return false;
            ++i;
        }
    }
    if (i != len) return false;
    std::memset(buf, 0, 16);
    for (int k = 0; k < 4; ++k) buf[3 - k] = static_cast<unsigned char>(parts[k]);
    return true;
}

// Groups of 1-4 hex digits, one "::" at most, an IPv4 tail allowed in the last 32 bits.
bool parseIPv6(const char* text, std::size_t len, unsigned char* buf) {
    std::uint16_t groups[8] = {0};
    int count = 0;
    int gap = -1;
    std::size_t i = 0;
    // A leading "::" opens the gap at group 0; a single leading ':' is rejected.
    if (len >= 2 && text[0] == ':' && text[1] == ':') {
        gap = 0;
        i = 2;
        if (i == len) {
            std::memset(buf, 0, 16);
            return true;
        }
    } else if (len >= 1 && text[0] == ':') {
        return false;
    }
    while (i < len) {
        // An IPv4 tail: digits followed by '.' before the next ':'.
        std::size_t j = i;
        while (j < len && text[j] != ':' && text[j] != '.') ++j;
        if (j < len && text[j] == '.') {
            if (count > 6) return false;
            unsigned char v4[16];
            if (!parseIPv4(text + i, len - i, v4)) return false;
            groups[count++] = static_cast<std::uint16_t>(v4[3] << 8 | v4[2]);
            groups[count++] = static_cast<std::uint16_t>(v4[1] << 8 | v4[0]);
            i = len;
            break;
        }
        // Rejects an empty group, more than four digits, or a ninth group.
        if (j == i || j - i > 4 || count >= 8) return false;
        unsigned int v = 0;
        for (std::size_t k = i; k < j; ++k) {
            int d = hexDigit(text[k]);
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        groups[count++] = static_cast<std::uint16_t>(v);
        i = j;
        if (i == len) break;
        ++i;  // the ':'
        // A second ':' right after the first marks the one allowed gap, recorded as the number of
        // groups before it.
        if (i < len && text[i] == ':') {
            if (gap >= 0) return false;
            gap = count;
            ++i;
        } else if (i == len) {
            return false;  // a trailing single ':'
        }
    }
    // Without a gap, all eight groups must be given. With one, at most seven are allowed, so the
    // gap stands for at least one zero group.
    if (gap < 0 && count != 8) return false;
    if (gap >= 0 && count > 7) return false;
    std::uint16_t full[8] = {0};
    if (gap < 0) {
        std::memcpy(full, groups, sizeof(full));
    } else {
        // Groups after the gap move to the end. Example: "fe80::1" gives groups fe80 and 1 with
        // gap 1, so full[0] is 0xfe80, full[7] is 1 and the groups between stay zero.
        int tail = count - gap;
        for (int k = 0; k < gap; ++k) full[k] = groups[k];
        for (int k = 0; k < tail; ++k) full[8 - tail + k] = groups[gap + k];
    }
    // Group 0 is the most significant: it lands in bytes 15 and 14.
    for (int k = 0; k < 8; ++k) {
        buf[15 - 2 * k] = static_cast<unsigned char>(full[k] >> 8);
        buf[14 - 2 * k] = static_cast<unsigned char>(full[k] & 0xFF);
    }
    return true;
}

}  // namespace

bool IPAddr::parseIPAddr(const char* text, std::size_t len, unsigned char* buf) {
    // Any colon selects IPv6 parsing; otherwise the whole text must be dotted IPv4.
    bool has_colon = std::memchr(text, ':', len) != nullptr;
    return has_colon ? parseIPv6(text, len, buf) : parseIPv4(text, len, buf);
}

// Empty text is a null address, not an error. A failed parse returns nullptr, and the caller owns
// any returned object.
Constant* IPAddr::parseIPAddr(const char* text, int len) {
    if (len == 0) return new IPAddr();
    unsigned char bytes[16];
    if (len < 0 || !parseIPAddr(text, static_cast<std::size_t>(len), bytes)) return nullptr;
    return new IPAddr(bytes);
}

std::string IPAddr::toString(const unsigned char* bytes) {
    if (std::memcmp(bytes, ZERO16, 16) == 0) return std::string();
    char buf[64];
    // When bytes 4 to 15 are zero the address prints as dotted IPv4, byte 3 first, matching the
    // layout parseIPv4 writes.
    if (std::memcmp(bytes + 4, ZERO16, 12) == 0) {
        std::snprintf(buf, sizeof(buf), "%u.%u.%u.%u", bytes[3], bytes[2], bytes[1], bytes[0]);
        return buf;
    }
    std::uint16_t groups[8];
    for (int k = 0; k < 8; ++k) groups[k] = static_cast<std::uint16_t>(bytes[15 - 2 * k] << 8 | bytes[14 - 2 * k]);
    // The longest run of two or more zero groups becomes "::" (the first such run on ties).
    int best_start = -1, best_len = 0;
    for (int k = 0; k < 8;) {
        if (groups[k] != 0) {
            ++k;
            continue;
        }
        int start = k;
        while (k < 8 && groups[k] == 0) ++k;
        if (k - start > best_len && k - start >= 2) {
            best_start = start;
            best_len = k - start;
        }
    }
    std::string out;
    for (int k = 0; k < 8; ++k) {
        // Example: groups fe80,0,0,0,0,0,0,1 give best_start 1 and best_len 6. "::" is appended
        // and k skips to group 7, which needs no separator because out already ends in ':', giving
        // "fe80::1".
        if (k == best_start) {
            out += "::";
            k += best_len - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out.push_back(':');
        std::snprintf(buf, sizeof(buf), "%x", groups[k]);
        out += buf;
    }
    return out;
}

ConstantSP IPAddr::getInstance() const { return ConstantSP(new IPAddr()); }
ConstantSP IPAddr::getValue() const { return ConstantSP(new IPAddr(value_.bytes)); }

// COMPLEX and POINT both use the COMPLEX category; the default value has both halves set to the
// double null marker.
Double2::Double2(DATA_TYPE type) : Int128(type, COMPLEX, nullptr) { setNullBytes(value_.bytes); }

// x occupies bytes 0 to 7 and y bytes 8 to 15 in native double layout, the layout that x(), y()
// and the toString functions read back.
Double2::Double2(DATA_TYPE type, double x, double y) : Int128(type, COMPLEX, nullptr) {
    std::memcpy(value_.bytes, &x, 8);
    std::memcpy(value_.bytes + 8, &y, 8);
}

Double2::Double2(DATA_TYPE type, const unsigned char* bytes) : Int128(type, COMPLEX, bytes) {}

double Double2::x() const noexcept {
    double v;
    std::memcpy(&v, value_.bytes, 8);
    return v;
}

double Double2::y() const noexcept {
    double v;
    std::memcpy(&v, value_.bytes + 8, 8);
    return v;
}

// Either half being the null marker makes the whole pair null.
bool Double2::isNullBytes(const unsigned char* bytes) noexcept {
    double a, b;
    std::memcpy(&a, bytes, 8);
    std::memcpy(&b, bytes + 8, 8);
    return a == DOUBLE_NULL || b == DOUBLE_NULL;
}

void Double2::setNullBytes(unsigned char* bytes) noexcept {
    double n = DOUBLE_NULL;
    std::memcpy(bytes, &n, 8);
    std::memcpy(bytes + 8, &n, 8);
}

// Two nulls are equal, and a null never equals a non-null. Otherwise both halves are compared with
// ==, so 0.0 and -0.0 count as equal.
bool Double2::equal(const ConstantSP& value) const {
    if (!value || !value->isScalar() || value->getType() != getType()) return false;
    Guid other = value->getInt128();
    bool self_null = isNull();
    if (self_null || isNullBytes(other.bytes)) return self_null && isNullBytes(other.bytes);
    double ox, oy;
    std::memcpy(&ox, other.bytes, 8);
    std::memcpy(&oy, other.bytes + 8, 8);
    return x() == ox && y() == oy;
}

std::uint64_t Double2::hash() const {
    if (isNull()) return detail::mix64(static_cast<std::uint64_t>(getType()));
    // Zeros are rewritten to +0.0 so that -0.0 and 0.0, which equal treats as the same, also hash
    // the same. Null pairs hash by type alone.
    double parts[2] = {x() == 0 ? 0.0 : x(), y() == 0 ? 0.0 : y()};
    return detail::hashBytes(parts, sizeof(parts));
}

std::string Double2::getScript() const {
    std::string name = Util::lower(Util::getDataTypeString(getType()));
    // A null pair prints both parts as NULL; otherwise each part uses the DOUBLE script form.
    if (isNull()) return name + "(NULL, NULL)";
    return name + "(" + Double(x()).getScript() + ", " + Double(y()).getScript() + ")";
}

std::string Complex::toString(const unsigned char* bytes) {
    if (Double2::isNullBytes(bytes)) return std::string();
    double re, im;
    std::memcpy(&re, bytes, 8);
    std::memcpy(&im, bytes + 8, 8);
    std::string out = Double::toString(re);
    std::string imag = Double::toString(im);
    // A '+' joins the parts unless the imaginary text already begins with '-'; an empty imaginary
    // text also gets the '+'.
    if (imag.empty() || (imag[0] != '-')) out.push_back('+');
    return out + imag + "i";
}

ConstantSP Complex::getInstance() const { return ConstantSP(new Complex()); }
ConstantSP Complex::getValue() const { return ConstantSP(new Complex(value_.bytes)); }

std::string Point::toString(const unsigned char* bytes) {
    if (Double2::isNullBytes(bytes)) return std::string();
    double px, py;
    std::memcpy(&px, bytes, 8);
    std::memcpy(&py, bytes + 8, 8);
    // A null point gives an empty string; otherwise both coordinates appear in DOUBLE text form
    // inside parentheses.
    return "(" + Double::toString(px) + ", " + Double::toString(py) + ")";
}

// getInstance makes a fresh null point, while getValue makes a copy with the same bytes.
ConstantSP Point::getInstance() const { return ConstantSP(new Point()); }
ConstantSP Point::getValue() const { return ConstantSP(new Point(value_.bytes)); }

}  // namespace kva
