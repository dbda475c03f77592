// Helpers shared by the string-holding vectors: memory accounting and the quoted print form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kva/core/exceptions.h"
#include "kva/core/kelva_string.h"
#include "kva/core/types.h"
#include "kva/core/util.h"

namespace kva::detail {

/// Bytes of the heap buffer behind a long KelvaString (0 for the inline form).
inline long long longStringBytes(const KelvaString& text) noexcept {
    if (text.isShort()) return 0;
    std::uint64_t capacity;
    std::memcpy(&capacity, text.bytes() + 16, sizeof(capacity));
    return static_cast<long long>(capacity & ~(std::uint64_t{1} << 63));
}

/// Append text in double quotes: backslash, quote, \n, \r and \t get a backslash escape,
/// other bytes below 0x20 and 0x7F print as \xHH; bytes from 0x80 on (UTF-8) pass through.
void appendQuoted(std::string& out, std::string_view text);

/// Hash of a text, the same for equal texts in every string-holding vector.
inline std::uint64_t hashText(std::string_view text) noexcept {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

/// Mix an element hash into a running vector hash (order matters).
inline std::uint64_t mixHash(std::uint64_t seed, std::uint64_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

/// Longer vectors print their first PRINT_LIMIT elements and then "...", as every vector does.
constexpr INDEX PRINT_LIMIT = 1024;

/// Elements per block in bulk loops (Util::BUF_SIZE, at least 1).
inline int blockSize() noexcept { return std::max(1, Util::BUF_SIZE); }

[[noreturn]] inline void throwIndexOutOfRange(INDEX index, INDEX size) {
    throw RuntimeException("index " + std::to_string(index) + " out of range [0, " + std::to_string(size) + ")");
}

}  // namespace kva::detail
