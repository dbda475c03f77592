// Util: text helpers, calendar arithmetic, clocks and hex.
#include <cctype>
#include <chrono>

#include "kva/core/util.h"

namespace kva {

// Accepts a name whose first character is a letter or underscore and whose other characters are
// letters, digits or underscores, so "_a1" passes while "1a" and "" fail. Casting to unsigned char
// keeps negative char values out of the <cctype> calls, where they would be undefined.
bool Util::isVariableCandidate(const std::string& name) {
    if (name.empty()) return false;
    unsigned char first = static_cast<unsigned char>(name[0]);
    if (!std::isalpha(first) && first != '_') return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && u != '_') return false;
    }
    return true;
}

// Empty fields are kept and at least one element is always returned: "a,,b" gives {"a","","b"},
// "a," gives {"a",""}, and "" gives {""}.
std::vector<std::string> Util::split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (true) {
        std::size_t end = text.find(separator, begin);
        if (end == std::string::npos) {
            parts.emplace_back(text, begin);
            return parts;
        }
        parts.emplace_back(text, begin, end - begin);
        begin = end + 1;
    }
}

std::string Util::upper(const std::string& text) {
    std::string out(text);
    // The unsigned char cast keeps negative chars away from toupper, where they would be
    // undefined.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Util::lower(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Util::endWith(const std::string& text, const std::string& suffix) {
    // The size test runs first so the subtraction cannot wrap. An empty suffix always matches.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool Util::startWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Gregorian rule: 2000 and 2024 are leap years, while 1900 is not.
bool Util::isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

namespace {
constexpr int DAYS_IN_MONTH[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Years beyond this range would overflow an int day count.
constexpr int MAX_ABS_YEAR = 5000000;
}  // namespace

// Returns days since 1970-01-01, which is day 0, with negative values before it; 2000-03-01 gives
// 11017. A month, day or year out of range gives INT_NULL.
int Util::countDays(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || year < -MAX_ABS_YEAR || year > MAX_ABS_YEAR) return INT_NULL;
    // February gets 29 days in leap years, so 2023-02-29 yields INT_NULL.
    int limit = DAYS_IN_MONTH[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    if (day > limit) return INT_NULL;
    // Days from civil: shift the year to start in March so the leap day is last.
    long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
    // Floor division into 400-year eras of 146097 days. Subtracting 399 first makes negative years
    // round down rather than toward zero.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    // mp counts months from March: March is 0, January is 10 and February is 11.
    long long mp = (month + 9) % 12;
    long long doy = (153 * mp + 2) / 5 + day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the count for 1970-01-01 in this era numbering, so subtracting it maps that date
    // to 0.
    return static_cast<int>(era * 146097 + doe - 719468);
}

// Inverse of countDays: 11017 gives year 2000, month 3, day 1. The input is not range-checked.
void Util::parseDate(int days, int& year, int& month, int& day) {
    long long z = static_cast<long long>(days) + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February fall in the next civil year because the computed year starts in March.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

long long Util::getEpochTime() {
    using namespace std::chrono;
    // Wall-clock milliseconds since the Unix epoch. system_clock can be reset, so differences
    // between two calls are not guaranteed to be monotonic.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

long long Util::getNanoEpochTime() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// Writes exactly 2*len lowercase digits to out, with no terminator. LITTLE_ENDIAN_ORDER emits the
// bytes last to first, so {0x01,0x02} becomes "0201".
void Util::toHex(const unsigned char* bytes, int len, ByteOrder order, char* out) {
    static const char DIGITS[] = "0123456789abcdef";
    for (int i = 0; i < len; ++i) {
        unsigned char b = order == LITTLE_ENDIAN_ORDER ? bytes[len - 1 - i] : bytes[i];
        out[2 * i] = DIGITS[b >> 4];
        out[2 * i + 1] = DIGITS[b & 0xF];
    }
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Decodes len digits of either case into len/2 bytes and rejects odd or negative len.
// LITTLE_ENDIAN_ORDER stores the first pair last, which undoes toHex: "0201" gives {0x01,0x02}.
bool Util::fromHex(const char* text, int len, ByteOrder order, unsigned char* out) {
    if (len < 0 || len % 2 != 0) return false;
    int n = len / 2;
    for (int i = 0; i < n; ++i) {
        int hi = hexValue(text[2 * i]);
        int lo = hexValue(text[2 * i + 1]);
        // Returns false with the bytes decoded so far already written to out.
        if (hi < 0 || lo < 0) return false;
        unsigned char b = static_cast<unsigned char>(hi << 4 | lo);
        if (order == LITTLE_ENDIAN_ORDER) {
            out[n - 1 - i] = b;
        } else {
            out[i] = b;
        }
    }
    return true;
}

}  // namespace kva
