// Small stateless helpers shared by the binding layer: safe text, joins, names, topics.
#include "module/helper.h"

#include <cctype>

#include "kva/container/table.h"
#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"

namespace helper {

namespace {

constexpr const char* HEX_DIGITS = "0123456789ABCDEF";

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Length of the well-formed sequence that starts at text[pos], or 0 when the byte there
// cannot start one. Second-byte bounds exclude overlong forms (E0, F0), surrogates (ED)
// and code points above U+10FFFF (F4); C0, C1 and F5-FF never start a sequence.
std::size_t wellFormedLength(const std::string& text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        second_low = 0xA0;
    } else if (lead == 0xED) {
        length = 3;
        second_high = 0x9F;
    } else if (inRange(lead, 0xE1, 0xEF)) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4;
        second_low = 0x90;
    } else if (lead == 0xF4) {
        length = 4;
        second_high = 0x8F;
    } else if (inRange(lead, 0xF1, 0xF3)) {
        length = 4;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    if (!inRange(static_cast<unsigned char>(text[pos + 1]), second_low, second_high)) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!inRange(static_cast<unsigned char>(text[pos + k]), 0x80, 0xBF)) return 0;
    }
    return length;
}

}  // namespace

std::string escapeInvalidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        const std::size_t length = wellFormedLength(text, pos);
        if (length > 0) {
            out.append(text, pos, length);
            pos += length;
            continue;
        }
        out.push_back('\\');
        out.push_back('x');
        out.push_back(HEX_DIGITS[byte >> 4]);
        out.push_back(HEX_DIGITS[byte & 0x0F]);
        ++pos;
    }
    return out;
}

std::string joinStrings(const std::string& separator, const std::vector<std::string>& parts) {
    if (parts.empty()) return std::string();
    std::size_t total = separator.size() * (parts.size() - 1);
    for (const auto& part : parts) total += part.size();
    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

kva::ConstantSP getValueByKey(const kva::TableSP& table, const std::string& column_name, const std::string& key) {
    kva::ConstantSP column = table->getColumn(column_name);
    kva::ConstantSP target(new kva::String(key));
    auto* vector = dynamic_cast<kva::Vector*>(column.get());
    const kva::INDEX position = vector != nullptr ? vector->find(target) : -1;
    if (position < 0) return kva::Expression::void_;
    return table->get(position);
}

std::string generateVariableName() {
    // Names grow by four characters of a random id until the engine accepts them. The
    // engine refuses a leading digit, which appending can never fix, so a leading digit is
    // mapped to a letter; the pass limit only guards against a stricter name rule.
    constexpr int MAX_PASSES = 64;
    std::string name;
    for (int pass = 0; pass < MAX_PASSES && !kva::Util::isVariableCandidate(name); ++pass) {
        kva::Uuid id(true);
        std::string chunk = id.getString().substr(0, 4);
        if (name.empty() && std::isdigit(static_cast<unsigned char>(chunk[0]))) {
            chunk[0] = static_cast<char>('g' + (chunk[0] - '0'));
        }
        name += chunk;
    }
    if (!kva::Util::isVariableCandidate(name)) {
        throw kva::RuntimeException("Failed to generate a variable name the engine accepts.");
    }
    return name;
}

std::string makeTopic(const std::string& host, const std::string& table_name, const std::string& action_name) {
    std::string topic = host.empty() ? std::string("<local>") : host;
    topic += '/';
    topic += table_name;
    if (!action_name.empty()) {
        topic += '/';
        topic += action_name;
    }
    return topic;
}

}  // namespace helper
