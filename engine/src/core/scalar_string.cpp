// STRING, BLOB and SYMBOL scalars.
#include "kva/core/code_buffer.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "scalar_convert_internal.h"

namespace kva {

namespace {

// The DATA_TYPE constructors run this check in the base initializer, before value_ is built, and
// throw for anything other than STRING, BLOB or SYMBOL.
DATA_TYPE checkedLiteralType(DATA_TYPE type) {
    if (type != DT_STRING && type != DT_BLOB && type != DT_SYMBOL) {
        throw RuntimeException("A string scalar cannot have type " + Util::getDataTypeString(type));
    }
    return type;
}

// Wraps the text in double quotes, escaping the quote, backslash, newline, carriage return, tab
// and NUL; every other byte passes through unchanged. For example, a"b becomes "a\"b".
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default: out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

// The bool overloads can only pick BLOB or STRING; a SYMBOL needs one of the DATA_TYPE overloads.
String::String(KelvaString value, bool blob)
    : Constant(DF_SCALAR, blob ? DT_BLOB : DT_STRING, LITERAL), value_(std::move(value)) {}

String::String(std::string value, bool blob)
    : Constant(DF_SCALAR, blob ? DT_BLOB : DT_STRING, LITERAL), value_(value.data(), value.size()) {}

String::String(std::string value, DATA_TYPE type)
    : Constant(DF_SCALAR, checkedLiteralType(type), LITERAL), value_(value.data(), value.size()) {}

String::String(KelvaString value, DATA_TYPE type)
    : Constant(DF_SCALAR, checkedLiteralType(type), LITERAL), value_(std::move(value)) {}

// A SYMBOL that passes isVariableCandidate prints in backquote form, such as `abc; any other
// SYMBOL prints as symbol("..."). STRING and BLOB values always print quoted.
std::string String::getScript() const {
    if (getType() == DT_SYMBOL) {
        std::string text = value_.str();
        if (Util::isVariableCandidate(text)) return "`" + text;
        return "symbol(" + quoted(value_.view()) + ")";
    }
    return quoted(value_.view());
}

// The scalar has a single null state, so the start index is ignored and every slot gets the same
// answer.
bool String::isNull(INDEX, int len, char* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = isNull() ? 1 : 0;
    return true;
}
bool String::isValid(INDEX, int len, char* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = isNull() ? 0 : 1;
    return true;
}
// The index array is ignored for the same reason: every index refers to the one value.
bool String::isNull(const INDEX*, int len, char* buf) const { return isNull(0, len, buf); }
bool String::isValid(const INDEX*, int len, char* buf) const { return isValid(0, len, buf); }

// Each view points into value_, so it is only valid until value_ is changed or the scalar is
// destroyed.
bool String::getString(INDEX, int len, std::string_view* buf) const {
    for (int i = 0; i < len; ++i) buf[i] = value_.view();
    return true;
}
bool String::getString(INDEX, int len, char** buf) const {
    // The text is NUL-terminated in both forms; the pointers stay valid while the scalar lives
    // and is not changed.
    for (int i = 0; i < len; ++i) buf[i] = const_cast<char*>(value_.c_str());
    return true;
}
bool String::getString(const INDEX*, int len, std::string_view* buf) const { return getString(0, len, buf); }
bool String::getString(const INDEX*, int len, char** buf) const { return getString(0, len, buf); }
const std::string_view* String::getStringConst(INDEX start, int len, std::string_view* buf) const {
    getString(start, len, buf);
    return buf;
}
char** String::getStringConst(INDEX start, int len, char** buf) const {
    getString(start, len, buf);
    return buf;
}

// Exactly one element is accepted. Any other len returns false and leaves the text unchanged.
bool String::setString(INDEX, int len, const std::string* buf) {
    if (len != 1) return false;
    setString(buf[0]);
    return true;
}
bool String::setString(INDEX, int len, char* const* buf) {
    if (len != 1) return false;
    // A null pointer is stored as empty text.
    const char* text = buf[0] ? buf[0] : "";
    value_.assign(text, std::strlen(text));
    return true;
}

// Only a null string takes the filler's text; a non-null value is left as it is.
void String::nullFill(const ConstantSP& value) {
    if (!isNull()) return;
    std::string text = value->getString();
    value_.assign(text.data(), text.size());
}

// The index into this scalar is ignored; the element at value_index of the source is copied in as
// text.
bool String::set(INDEX, const ConstantSP& value, INDEX value_index) {
    std::string text = value->getString(value_index);
    value_.assign(text.data(), text.size());
    return true;
}

bool String::assign(const ConstantSP& value) {
    // A NOTHING source clears the text. A source that is not a literal scalar returns false and
    // changes nothing.
    if (value->getCategory() == NOTHING) {
        value_.clear();
        return true;
    }
    if (value->getCategory() != LITERAL || !value->isScalar()) return false;
    const KelvaString& ref = value->getStringReference();
    // An empty reference from a non-null source is not taken as the value; the text is fetched
    // through getString instead. Otherwise the reference is copied directly.
    if (ref.empty() && !value->isNull()) {
        std::string text = value->getString();
        value_.assign(text.data(), text.size());
    } else {
        value_ = ref;
    }
    return true;
}

// Compares bytes lexicographically against the target's text form and clamps the result to -1, 0
// or 1.
int String::compare(INDEX, const ConstantSP& target) const {
    std::string other = target->getString();
    int c = value_.view().compare(other);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Only the bytes are hashed, not the type, which matches equal comparing text alone.
std::uint64_t String::hash() const { return detail::hashBytes(value_.data(), value_.size()); }

// Any literal scalar with the same text matches, so a STRING and a SYMBOL or BLOB holding the same
// bytes are equal. Non-literal values never are.
bool String::equal(const ConstantSP& value) const {
    if (!value || !value->isScalar() || value->getCategory() != LITERAL) return false;
    return value->getString() == value_.view();
}

// The head is a zero byte, then the type as two little-endian bytes. A BLOB follows with a 4-byte
// little-endian length and the raw bytes. STRING and SYMBOL write size() + 1 bytes to include the
// terminating NUL, so "ab" gives three head bytes, then 'a', 'b', 0.
void String::serialize(ByteArrayCodeBuffer& buffer) const {
    std::string head;
    head.push_back('\0');
    detail::appendLittleEndian<std::uint16_t>(head, static_cast<std::uint16_t>(getType()));
    buffer.write(head.data(), 1);
    buffer.write(head.data() + 1, 2);
    if (getType() == DT_BLOB) {
        std::string len;
        detail::appendLittleEndian<std::uint32_t>(len, static_cast<std::uint32_t>(value_.size()));
        buffer.write(len.data(), len.size());
        buffer.write(value_.data(), value_.size());
    } else {
        buffer.write(value_.data(), value_.size() + 1);
    }
}

// Builds the whole encoding, then copies from offset through serializeBytes. If the buffer is
// smaller than what remains, it is filled, num_element is 0 and partial records where to resume.
// Example: "abc" is 4 bytes; with buf_size 3 a call writes 3 and sets partial 3, then a call at
// offset 3 writes 1 byte with num_element 1.
int String::serialize(char* buf, int buf_size, INDEX, int offset, int& num_element, int& partial) const {
    // The text and its terminating NUL (BLOB: a 4-byte length, then the bytes).
    std::string bytes;
    if (getType() == DT_BLOB) {
        detail::appendLittleEndian<std::uint32_t>(bytes, static_cast<std::uint32_t>(value_.size()));
        bytes.append(value_.data(), value_.size());
    } else {
        bytes.assign(value_.data(), value_.size());
        bytes.push_back('\0');
    }
    return detail::serializeBytes(bytes.data(), static_cast<int>(bytes.size()), buf, buf_size, offset, num_element,
                                  partial);
}

// The text and its NUL are counted only when value_ is not in its short form.
long long String::getAllocatedMemory() const {
    long long size = static_cast<long long>(sizeof(String));
    if (!value_.isShort()) size += static_cast<long long>(value_.size()) + 1;
    return size;
}

// A SYMBOL scalar reports STRING as its storage type; a BLOB keeps BLOB.
DATA_TYPE String::getStorageType() const { return getType() == DT_BLOB ? DT_BLOB : DT_STRING; }

// getInstance keeps the type but starts with empty text; getValue copies both the text and the
// type.
ConstantSP String::getInstance() const { return ConstantSP(new String(std::string(), getType())); }
ConstantSP String::getValue() const { return ConstantSP(new String(value_, getType())); }

}  // namespace kva
