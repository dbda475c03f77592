// Lexer of the script language: bytes to tokens in one pass, literals decoded on the way.
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <unordered_map>

#include "kva/core/util.h"
#include "kva/script/syntax_error.h"
#include "lexer_internal.h"

namespace kva {

SyntaxError::~SyntaxError() = default;

}  // namespace kva

namespace kva::script {

void throwSyntaxError(int line, int column, const std::string& what, std::string_view near) {
    std::string message = "Syntax Error: [line " + std::to_string(line) + ", column " + std::to_string(column) +
                          "] " + what;
    if (!near.empty()) {
        message += " near '";
        message.append(near.data(), near.size());
        message += "'";
    }
    throw SyntaxError(std::move(message), line, column);
}

int typeOfNullSymbol(char symbol) {
    // Built from the type table so that the script of a null scalar ("00" + symbol) always
    // reads back. Decimals are left out: their null carries a scale the literal cannot.
    static const std::array<signed char, 128> table = [] {
        std::array<signed char, 128> t;
        t.fill(-1);
        const int types[] = {DT_BOOL, DT_CHAR, DT_SHORT, DT_INT, DT_LONG, DT_DATE, DT_MONTH, DT_TIME,
                             DT_MINUTE, DT_SECOND, DT_DATETIME, DT_TIMESTAMP, DT_NANOTIME, DT_NANOTIMESTAMP,
                             DT_FLOAT, DT_DOUBLE, DT_SYMBOL, DT_STRING, DT_UUID, DT_DATEHOUR, DT_IPADDR,
                             DT_INT128, DT_BLOB, DT_COMPLEX, DT_POINT, DT_DURATION};
        // Types whose symbol is not an ASCII letter are skipped. When two types share a letter,
        // the one listed first keeps it.
        for (int type : types) {
            unsigned char c = static_cast<unsigned char>(Util::getDataTypeSymbol(type));
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (letter && t[c] < 0) t[c] = static_cast<signed char>(type);
        }
        return t;
    }();
    // Bytes of 128 and above fall outside the table and answer -1.
    unsigned char c = static_cast<unsigned char>(symbol);
    return c < 128 ? table[c] : -1;
}

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isIdentStart(unsigned char c) {
    // Every byte from 0x80 up counts as an identifier byte, so names may hold UTF-8 text without
    // it being decoded.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool isIdentChar(unsigned char c) { return isIdentStart(c) || isDigit(c); }
// Symbol text also allows dots, so `a.b lexes as one symbol.
bool isSymbolChar(unsigned char c) { return isIdentChar(c) || c == '.'; }

// Days from 1970.01.01 to a valid civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
    // January and February count as part of the previous year, so the leap day falls at the end of
    // the shifted year. Worked: 1970.01.01 gives y = 1969, era = 4, yoe = 369, doy = 306, doe =
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097LL + static_cast<long long>(doe) - 719468;
}

// Expects m in 1..12; lexDate checks the month range first and only calls this when that check
// passed.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

class Lexer {
public:
    Lexer(std::string_view source, LexResult& out) : s_(source), out_(out) {}

    void run() {
        // Token offsets are 32-bit, so sources of UINT32_MAX bytes or more are refused before
        // lexing.
        if (s_.size() >= UINT32_MAX) throwSyntaxError(1, 1, "script too long", "");
        out_.tokens.reserve(s_.size() / 4 + 2);
        // A UTF-8 byte-order mark is not part of the script.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") {
            p_ = 3;
            line_start_ = 3;
        }
        for (;;) {
            skipSpace();
            if (p_ >= s_.size()) break;
            lexToken();
        }
        // The End token sits at the end offset with length 0 and carries nl_before when the script
        // ended in a newline.
        tok_line_ = line_;
        tok_column_ = columnOf(p_);
        Token& end = push(Tok::End, p_);
        end.length = 0;
    }

private:
    // Answers 0 past the end, so lookahead like at(p_ + 1) needs no bounds check. 0 is neither a
    // digit nor an identifier byte, which stops every scanning loop.
    unsigned char at(std::size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }
    // Columns count bytes from the line start, beginning at 1, so a multi-byte UTF-8 character
    // advances the column by its byte count.
    int columnOf(std::size_t offset) const { return static_cast<int>(offset - line_start_) + 1; }

    // The near text is at most 16 bytes from offset, cut at the end of the line.
    [[noreturn]] void fail(std::size_t offset, int line, int column, const std::string& what) const {
        std::size_t end = offset;
        while (end < s_.size() && end - offset < 16 && s_[end] != '\n' && s_[end] != '\r') ++end;
        throwSyntaxError(line, column, what, s_.substr(offset, end - offset));
    }
    [[noreturn]] void failHere(std::size_t offset, const std::string& what) const {
        fail(offset, line_, columnOf(offset), what);
    }

    // A malformed literal: the message names the kind, near shows the whole literal.
    [[noreturn]] void failLiteral(std::size_t start, const std::string& what) const {
        std::string shown = literalText(start);
        if (shown.size() > 40) shown.resize(40);
        throwSyntaxError(line_, columnOf(start), what, shown);
    }

    // Appends a token at the position held in tok_line_ and tok_column_. nl_before records whether
    // a newline, including one inside a block comment, came since the previous token, and the flag
    // is then reset. The caller fills in length.
    Token& push(Tok type, std::size_t start) {
        Token& t = out_.tokens.emplace_back();
        t.type = type;
        t.nl_before = nl_;
        nl_ = false;
        t.offset = static_cast<std::uint32_t>(start);
        t.line = tok_line_;
        t.column = tok_column_;
        return t;
    }

    void newLine(std::size_t next_line_start) {
        ++line_;
        line_start_ = next_line_start;
    }

    // Only '\n' starts a new line; '\r' is plain space, so CRLF counts as one line.
    void skipSpace() {
        while (p_ < s_.size()) {
            unsigned char c = at(p_);
            if (c == '\n') {
                nl_ = true;
                ++p_;
                newLine(p_);
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++p_;
            } else if (c == '/' && at(p_ + 1) == '/') {
                while (p_ < s_.size() && s_[p_] != '\n') ++p_;
            } else if (c == '/' && at(p_ + 1) == '*') {
                // A block comment keeps its opening line and column, so an unterminated one is
                // reported where it began; newlines inside it still count.
                std::size_t start = p_;
                int line = line_, column = columnOf(p_);
                p_ += 2;
                for (;;) {
                    if (p_ >= s_.size()) fail(start, line, column, "unterminated comment");
                    if (s_[p_] == '*' && at(p_ + 1) == '/') {
                        p_ += 2;
                        break;
                    }
                    if (s_[p_] == '\n') {
                        nl_ = true;
                        newLine(p_ + 1);
                    }
                    ++p_;
                }
            } else {
                break;
            }
        }
    }

    void lexToken() {
        std::size_t start = p_;
        // The token's position is fixed before lexing it, so a string spanning lines is reported
        // at its opening quote.
        tok_line_ = line_;
        tok_column_ = columnOf(p_);
        unsigned char c = at(p_);
        if (isDigit(c)) {
            lexNumber(start);
        } else if (isIdentStart(c)) {
            lexWord(start);
        } else if (c == '"' || c == '\'') {
            lexQuoted(start);
        } else if (c == '`') {
            lexSymbols(start);
        } else {
            lexOperator(start, c);
        }
        // Each lexer pushes one token, and its length is derived here from how far p_ moved.
        out_.tokens.back().length = static_cast<std::uint32_t>(p_ - start);
    }

    void lexOperator(std::size_t start, unsigned char c) {
        // Two-byte operators are found by peeking at the next byte. <> and != both give Ne, and a
        // character with no matching partner falls back to its one-byte token.
        unsigned char n = at(p_ + 1);
        Tok type;
        int len = 1;
        switch (c) {
            case '(': type = Tok::LParen; break;
            case ')': type = Tok::RParen; break;
            case '[': type = Tok::LBracket; break;
            case ']': type = Tok::RBracket; break;
            case '{': type = Tok::LBrace; break;
            case '}': type = Tok::RBrace; break;
            case ',': type = Tok::Comma; break;
            case ';': type = Tok::Semicolon; break;
            case '$': type = Tok::Dollar; break;
            case '\\': type = Tok::Backslash; break;
            case '%': type = Tok::Percent; break;
            case '^': type = Tok::Caret; break;
            case '.': type = n == '.' ? (len = 2, Tok::DotDot) : Tok::Dot; break;
            case ':': type = n == ':' ? (len = 2, Tok::ColonColon) : Tok::Colon; break;
            case '-':
                type = n == '>' ? (len = 2, Tok::Arrow) : n == '=' ? (len = 2, Tok::MinusAssign) : Tok::Minus;
                break;
            case '+': type = n == '=' ? (len = 2, Tok::PlusAssign) : Tok::Plus; break;
            case '*': type = n == '=' ? (len = 2, Tok::StarAssign) : Tok::Star; break;
            case '/': type = n == '=' ? (len = 2, Tok::SlashAssign) : Tok::Slash; break;
            case '&': type = n == '&' ? (len = 2, Tok::AmpAmp) : Tok::Amp; break;
            case '|': type = n == '|' ? (len = 2, Tok::PipePipe) : Tok::Pipe; break;
            case '!': type = n == '=' ? (len = 2, Tok::Ne) : Tok::Bang; break;
            case '=': type = n == '=' ? (len = 2, Tok::EqEq) : Tok::Assign; break;
            case '<':
                type = n == '=' ? (len = 2, Tok::Le)
                       : n == '>' ? (len = 2, Tok::Ne)
                       : n == '<' ? (len = 2, Tok::Shl)
                                  : Tok::Lt;
                break;
            case '>': type = n == '=' ? (len = 2, Tok::Ge) : n == '>' ? (len = 2, Tok::Shr) : Tok::Gt; break;
            default: {
                // Unprintable bytes are shown in hex, so byte 0x01 appears as \x01 in the message.
                char shown[8];
                if (c >= 0x20 && c < 0x7f) {
                    shown[0] = static_cast<char>(c);
                    shown[1] = 0;
                } else {
                    static const char hex[] = "0123456789abcdef";
                    shown[0] = '\\';
                    shown[1] = 'x';
                    shown[2] = hex[c >> 4];
                    shown[3] = hex[c & 15];
                    shown[4] = 0;
                }
                failHere(start, std::string("unexpected character '") + shown + "'");
            }
        }
        push(type, start);
        p_ += len;
    }

    void lexWord(std::size_t start) {
        while (isIdentChar(at(p_))) ++p_;
        // In-place functions end in '!' (append!), but a!=b is a comparison.
        bool bang = at(p_) == '!' && at(p_ + 1) != '=';
        std::string_view word = s_.substr(start, p_ - start);
        // The '!' joins the word and classifyWord is skipped, so such a name is never a keyword.
        if (bang) {
            ++p_;
            push(Tok::Ident, start);
            return;
        }
        // true and false become BOOL literals with ival 1 or 0; NULL becomes a VOID literal marked
        // null.
        if (word == "true" || word == "false") {
            Token& t = push(Tok::Literal, start);
            t.lit_type = DT_BOOL;
            t.ival = word == "true";
            return;
        }
        if (word == "NULL") {
            Token& t = push(Tok::Literal, start);
            t.lit_type = DT_VOID;
            t.lit_null = true;
            return;
        }
        Token& t = push(Tok::Ident, start);
        t.kw = classifyWord(word);
    }

    // Reads the text between quotes at p_ (which holds the quote) into text.
    void readQuoted(std::string& text) {
        // Either quote may open a string and only the same quote closes it, so "it's" needs no
        // escape. Errors point at the opening quote.
        unsigned char quote = at(p_);
        std::size_t start = p_;
        int line = line_, column = columnOf(p_);
        ++p_;
        for (;;) {
            if (p_ >= s_.size()) fail(start, line, column, "unterminated string");
            unsigned char c = at(p_);
            if (c == quote) {
                ++p_;
                return;
            }
            // A backslash on the last byte of the source is kept as an ordinary character, and the
            // string is then reported unterminated.
            if (c == '\\' && p_ + 1 < s_.size()) {
                unsigned char e = at(p_ + 1);
                p_ += 2;
                switch (e) {
                    case 'n': text += '\n'; break;
                    case 't': text += '\t'; break;
                    case 'r': text += '\r'; break;
                    case '0': text += '\0'; break;
                    case '\\': text += '\\'; break;
                    case '"': text += '"'; break;
                    case '\'': text += '\''; break;
                    case 'x': {
                        // \x takes exactly two hex digits, so \x41z gives one byte followed by z.
                        // With fewer than two digits the text \x stays as written.
                        int hi = hexValue(at(p_)), lo = hexValue(at(p_ + 1));
                        if (hi >= 0 && lo >= 0) {
                            text += static_cast<char>(hi * 16 + lo);
                            p_ += 2;
                        } else {
                            text += "\\x";
                        }
                        break;
                    }
                    default:
                        // Unknown escapes stay as written, so Windows paths survive.
                        text += '\\';
                        // Stepping back leaves the escaped byte to be read as an ordinary
                        // character next, so \d keeps both bytes, and an escaped newline is still
                        // counted.
                        --p_;
                        break;
                }
                continue;
            }
            // Newlines inside a string are kept and counted as new lines.
            if (c == '\n') newLine(p_ + 1);
            text += static_cast<char>(c);
            ++p_;
        }
    }

    static int hexValue(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void lexQuoted(std::size_t start) {
        bool single = at(p_) == '\'';
        std::string text;
        readQuoted(text);
        Token& t = push(Tok::Literal, start);
        // Single-quoted text of exactly one byte is a CHAR literal, with the byte sign-extended
        // into ival. Every other quoted text, "a" included, is a STRING stored in out_.strings
        // with ival as its index.
        if (single && text.size() == 1) {
            t.lit_type = DT_CHAR;
            t.ival = static_cast<signed char>(text[0]);
            return;
        }
        t.lit_type = DT_STRING;
        t.ival = static_cast<long long>(out_.strings.size());
        t.str_count = 1;
        out_.strings.push_back(std::move(text));
    }

    // `a, `a`b`c (a SYMBOL vector), and `"any text" for names that are not plain words.
    void lexSymbols(std::size_t start) {
        // Each backquote starts one symbol. Their texts go into out_.strings contiguously from
        // index first, and the token records first and count, so `a`b`c stores three texts and is
        // a vector while `a stays scalar.
        std::size_t first = out_.strings.size();
        std::uint32_t count = 0;
        do {
            ++p_;
            if (at(p_) == '"') {
                std::string text;
                readQuoted(text);
                out_.strings.push_back(std::move(text));
            } else {
                // A bare symbol runs over identifier bytes and dots, and is empty when none follow
                // the backquote.
                std::size_t q = p_;
                while (isSymbolChar(at(p_))) ++p_;
                out_.strings.emplace_back(s_.substr(q, p_ - q));
            }
            ++count;
        } while (at(p_) == '`');
        Token& t = push(Tok::Literal, start);
        t.lit_type = DT_SYMBOL;
        t.lit_vector = count > 1;
        t.ival = static_cast<long long>(first);
        t.str_count = count;
    }

    // Reads exactly two digits at i into value.
    bool twoDigits(std::size_t i, int& value) const {
        if (!isDigit(at(i)) || !isDigit(at(i + 1))) return false;
        value = (at(i) - '0') * 10 + (at(i + 1) - '0');
        return true;
    }

    // Reads ".ddd" at p_ (1 to 9 digits) into nanoseconds; digits = 0 when absent.
    long long readFraction(std::size_t start, int& digits) {
        digits = 0;
        if (at(p_) != '.' || !isDigit(at(p_ + 1))) return 0;
        ++p_;
        long long value = 0;
        while (isDigit(at(p_))) {
            if (++digits > 9) failLiteral(start, "too many fraction digits");
            value = value * 10 + (at(p_) - '0');
            ++p_;
        }
        // Short fractions are scaled up to nanoseconds: .5 gives 500000000 and .123 gives
        // 123000000. Ten or more digits fail.
        for (int i = digits; i < 9; ++i) value *= 10;
        return value;
    }

    std::string literalText(std::size_t start) const {
        // The shown text runs past p_ over any identifier bytes, so the error shows the whole bad
        // token.
        std::size_t end = p_;
        while (isIdentChar(at(end))) ++end;
        return std::string(s_.substr(start, end - start));
    }

    void endLiteral(std::size_t start) {
        // A literal followed directly by identifier bytes is refused, as in 2024.01.01x.
        if (isIdentChar(at(p_))) failLiteral(start, "invalid literal");
    }

    Token& pushTemporal(std::size_t start, DATA_TYPE type, long long value) {
        Token& t = push(Tok::Literal, start);
        t.lit_type = static_cast<std::uint8_t>(type);
        t.ival = value;
        return t;
    }

    // hh:mm:ss[.fraction] or hh:mmm, with p_ just after hh.
    bool lexTimeOfDay(std::size_t start) {
        int hour = (at(start) - '0') * 10 + (at(start + 1) - '0');
        int minute = 0, second = 0;
        // Returning false without moving p_ lets lexNumber read the digits as a plain number;
        // three or more minute digits never match.
        if (at(p_) != ':' || !twoDigits(p_ + 1, minute) || isDigit(at(p_ + 3))) return false;
        // An m right after the minutes makes a MINUTE literal: 12:30m gives 12 * 60 + 30 = 750.
        if (at(p_ + 3) == 'm' && !isIdentChar(at(p_ + 4))) {
            p_ += 4;
            if (hour > 23 || minute > 59) failLiteral(start, "invalid minute literal");
            pushTemporal(start, DT_MINUTE, hour * 60 + minute);
            return true;
        }
        if (at(p_ + 3) != ':' || !twoDigits(p_ + 4, second) || isDigit(at(p_ + 6))) return false;
        p_ += 6;
        int digits;
        long long nanos = readFraction(start, digits);
        endLiteral(start);
        if (hour > 23 || minute > 59 || second > 59) {
            failLiteral(start, "invalid time literal");
        }
        // The fraction's digit count picks the type. 12:30:15 is a SECOND of 45015, 12:30:15.5 a
        // TIME in milliseconds of 45015500, and four to nine fraction digits give a NANOTIME.
        long long seconds = hour * 3600LL + minute * 60 + second;
        if (digits == 0) {
            pushTemporal(start, DT_SECOND, seconds);
        } else if (digits <= 3) {
            pushTemporal(start, DT_TIME, seconds * 1000 + nanos / 1000000);
        } else {
            pushTemporal(start, DT_NANOTIME, seconds * 1000000000LL + nanos);
        }
        return true;
    }

    // yyyy.mm.dd[Thh[:mm[:ss[.fraction]]]] or yyyy.mmM, with p_ just after yyyy.
    bool lexDate(std::size_t start) {
        int month = 0, day = 0;
        // The month needs exactly two digits followed by M or a dot. 2024.5 and 2024.50 both
        // return false here and become DOUBLE literals.
        if (at(p_) != '.' || !twoDigits(p_ + 1, month)) return false;
        int year = 0;
        for (std::size_t i = start; i < start + 4; ++i) year = year * 10 + (at(i) - '0');
        // 2024.03M gives a MONTH of 2024 * 12 + 2 = 24290.
        if (at(p_ + 3) == 'M' && !isIdentChar(at(p_ + 4))) {
            p_ += 4;
            if (month < 1 || month > 12) failLiteral(start, "invalid month literal");
            pushTemporal(start, DT_MONTH, year * 12LL + month - 1);
            return true;
        }
        if (at(p_ + 3) != '.' || !twoDigits(p_ + 4, day) || isDigit(at(p_ + 6))) return false;
        p_ += 6;
        // Validity is computed first and days left at 0 when invalid, so daysFromCivil and
        // daysInMonth only see a real month. The error waits until the whole literal is consumed,
        // so the message shows it in full.
        bool valid_date = month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
        long long days = valid_date ? daysFromCivil(year, month, day) : 0;
        int hour = 0, minute = 0, second = 0;
        if (at(p_) != 'T' || !twoDigits(p_ + 1, hour)) {
            endLiteral(start);
            if (!valid_date) failLiteral(start, "invalid date literal");
            pushTemporal(start, DT_DATE, days);
            return true;
        }
        // After T the hour is required; minutes and seconds are optional in turn, and a fraction
        // is read only after seconds.
        p_ += 3;
        bool has_minute = at(p_) == ':' && twoDigits(p_ + 1, minute);
        if (has_minute) p_ += 3;
        bool has_second = has_minute && at(p_) == ':' && twoDigits(p_ + 1, second);
        if (has_second) p_ += 3;
        int digits = 0;
        long long nanos = has_second ? readFraction(start, digits) : 0;
        endLiteral(start);
        if (!valid_date || hour > 23 || minute > 59 || second > 59) {
            failLiteral(start, "invalid date-time literal");
        }
        long long seconds = days * 86400 + hour * 3600LL + minute * 60 + second;
        // An hour alone gives a DATEHOUR counted in hours since 1970.01.01. Minutes without a
        // fraction give a DATETIME in seconds, up to three fraction digits a TIMESTAMP in
        // milliseconds, and more digits a NANOTIMESTAMP.
        if (!has_minute) {
            pushTemporal(start, DT_DATEHOUR, days * 24 + hour);
        } else if (digits == 0) {
            // A DATETIME must fit in 32 bits and lie strictly above INT_MIN.
            if (seconds <= INT_MIN || seconds > INT_MAX) {
                failLiteral(start, "date-time literal out of range");
            }
            pushTemporal(start, DT_DATETIME, seconds);
        } else if (digits <= 3) {
            pushTemporal(start, DT_TIMESTAMP, seconds * 1000 + nanos / 1000000);
        } else {
            // The nanosecond product is formed in __int128, so a value beyond the long long range
            // is caught rather than wrapped.
            __int128 value = static_cast<__int128>(seconds) * 1000000000 + nanos;
            if (value <= LLONG_MIN || value > LLONG_MAX) {
                failLiteral(start, "date-time literal out of range");
            }
            pushTemporal(start, DT_NANOTIMESTAMP, static_cast<long long>(value));
        }
        return true;
    }

    // Suffixes match case-sensitively, so m means minutes and M months. An unknown suffix answers
    // -1.
    static int durationUnit(std::string_view suffix) {
        static const std::pair<std::string_view, DURATION_UNIT> units[] = {
            {"ns", DU_NS}, {"us", DU_US}, {"ms", DU_MS}, {"s", DU_SECOND}, {"m", DU_MINUTE}, {"H", DU_HOUR},
            {"d", DU_DAY}, {"w", DU_WEEK}, {"M", DU_MONTH}, {"y", DU_YEAR}, {"B", DU_BUSINESS_DAY},
        };
        for (const auto& [name, unit] : units) {
            if (name == suffix) return unit;
        }
        return -1;
    }

    void lexNumber(std::size_t start) {
        while (isDigit(at(p_))) ++p_;
        std::size_t int_len = p_ - start;
        // Two leading digits may start a time and four a date. When those patterns do not match,
        // lexing continues as a number from the same p_.
        if (int_len == 2 && lexTimeOfDay(start)) return;
        if (int_len == 4 && lexDate(start)) return;

        bool fractional = false;
        // A dot counts only when a digit follows, so 1..5 lexes as 1, DotDot, 5.
        if (at(p_) == '.' && isDigit(at(p_ + 1))) {
            ++p_;
            while (isDigit(at(p_))) ++p_;
            fractional = true;
        }
        // An exponent needs a digit, optionally after a sign; 1e5 counts as fractional and becomes
        // a DOUBLE.
        if ((at(p_) == 'e' || at(p_) == 'E') &&
            (isDigit(at(p_ + 1)) || ((at(p_ + 1) == '+' || at(p_ + 1) == '-') && isDigit(at(p_ + 2))))) {
            p_ += 2;
            while (isDigit(at(p_))) ++p_;
            fractional = true;
        }
        std::size_t number_end = p_;
        while (isIdentChar(at(p_))) ++p_;
        // All identifier bytes right after the digits form the suffix, so 10ms reads the digits 10
        // and the suffix ms.
        std::string_view suffix = s_.substr(number_end, p_ - number_end);
        const char* first = s_.data() + start;
        const char* last = s_.data() + number_end;

        // The null check comes before the other suffixes. A two-zero literal whose letter
        // typeOfNullSymbol maps is therefore a null of that type rather than a number.
        if (!fractional && int_len == 2 && first[0] == '0' && first[1] == '0' && suffix.size() == 1) {
            int type = typeOfNullSymbol(suffix[0]);
            if (type >= 0) {
                Token& t = push(Tok::Literal, start);
                t.lit_type = static_cast<std::uint8_t>(type);
                t.lit_null = true;
                return;
            }
        }
        if (suffix.empty() && fractional) {
            double value = 0;
            auto [ptr, ec] = std::from_chars(first, last, value);
            // from_chars must consume the whole text and yield a finite value, so 1e999 fails as
            // out of range.
            if (ec != std::errc() || ptr != last || !std::isfinite(value)) {
                failLiteral(start, "number out of range");
            }
            Token& t = push(Tok::Literal, start);
            t.lit_type = DT_DOUBLE;
            t.dval = value;
            return;
        }
        if (suffix == "f") {
            float value = 0;
            auto [ptr, ec] = std::from_chars(first, last, value);
            if (ec != std::errc() || ptr != last || !std::isfinite(value)) {
                failLiteral(start, "number out of range");
            }
            Token& t = push(Tok::Literal, start);
            t.lit_type = DT_FLOAT;
            t.dval = value;
            return;
        }
        // A fraction or exponent with any suffix other than f is invalid, as in 1.5l.
        if (fractional) failLiteral(start, "invalid number literal");

        unsigned long long value = 0;
        auto [ptr, ec] = std::from_chars(first, last, value);
        // Literals carry no sign here, and anything above LLONG_MAX counts as overflow. The token
        // is pushed first and its type is set per suffix.
        bool overflow = ec != std::errc() || ptr != last || value > static_cast<unsigned long long>(LLONG_MAX);
        Token& t = push(Tok::Literal, start);
        t.ival = static_cast<long long>(value);
        if (suffix.empty()) {
            if (overflow) failLiteral(start, "integer literal out of range");
            // Without a suffix the value picks INT up to INT_MAX and LONG above, so 2147483648 is
            // a LONG.
            t.lit_type = value <= static_cast<unsigned long long>(INT_MAX) ? DT_INT : DT_LONG;
        } else if (suffix == "l") {
            if (overflow) failLiteral(start, "integer literal out of range");
            t.lit_type = DT_LONG;
        } else if (suffix == "h") {
            if (overflow || value > static_cast<unsigned long long>(SHRT_MAX)) {
                failLiteral(start, "integer literal out of range");
            }
            t.lit_type = DT_SHORT;
        } else if (int unit = durationUnit(suffix); unit >= 0) {
            if (overflow || value > static_cast<unsigned long long>(INT_MAX)) {
                failLiteral(start, "duration literal out of range");
            }
            t.lit_type = DT_DURATION;
            t.lit_unit = static_cast<std::uint8_t>(unit);
        } else {
            // An unknown suffix removes the token pushed above before raising the error.
            out_.tokens.pop_back();
            failLiteral(start, "invalid number literal");
        }
    }

    std::string_view s_;
    LexResult& out_;
    // Byte offset of the next unread character.
    std::size_t p_ = 0;
    int line_ = 1;
    // Offset where the current line begins; columns are measured from it.
    std::size_t line_start_ = 0;
    // Set by a newline and consumed by the next push.
    bool nl_ = false;
    // Position of the token being lexed, fixed in lexToken, or in run for the End token.
    int tok_line_ = 1;
    int tok_column_ = 1;
};

}  // namespace

// Matching is exact. Keywords such as def or if have no capital form, and mixed case like Select
// is never a keyword.
Kw classifyWord(std::string_view word) {
    static const std::unordered_map<std::string_view, Kw> words = {
        {"def", Kw::Def}, {"if", Kw::If}, {"else", Kw::Else}, {"for", Kw::For}, {"while", Kw::While},
        {"do", Kw::Do}, {"break", Kw::Break}, {"continue", Kw::Continue}, {"return", Kw::Return},
        {"try", Kw::Try}, {"catch", Kw::Catch}, {"throw", Kw::Throw}, {"and", Kw::And}, {"or", Kw::Or},
        {"select", Kw::Select}, {"exec", Kw::Exec}, {"from", Kw::From}, {"where", Kw::Where},
        {"group", Kw::Group}, {"context", Kw::Context}, {"csort", Kw::Csort}, {"by", Kw::By},
        {"order", Kw::Order}, {"limit", Kw::Limit}, {"top", Kw::Top}, {"having", Kw::Having}, {"as", Kw::As},
        {"asc", Kw::Asc}, {"desc", Kw::Desc}, {"set", Kw::Set}, {"into", Kw::Into}, {"values", Kw::Values},
        {"update", Kw::Update}, {"delete", Kw::Delete}, {"insert", Kw::Insert}, {"case", Kw::Case},
        {"when", Kw::When}, {"then", Kw::Then}, {"end", Kw::End}, {"share", Kw::Share}, {"undef", Kw::Undef},
        {"mutable", Kw::Mutable}, {"in", Kw::In},
        // SQL words also in capitals.
        {"AND", Kw::And}, {"OR", Kw::Or}, {"SELECT", Kw::Select}, {"EXEC", Kw::Exec}, {"FROM", Kw::From},
        {"WHERE", Kw::Where}, {"GROUP", Kw::Group}, {"CONTEXT", Kw::Context}, {"CSORT", Kw::Csort},
        {"BY", Kw::By}, {"ORDER", Kw::Order}, {"LIMIT", Kw::Limit}, {"TOP", Kw::Top}, {"HAVING", Kw::Having},
        {"AS", Kw::As}, {"ASC", Kw::Asc}, {"DESC", Kw::Desc}, {"SET", Kw::Set}, {"INTO", Kw::Into},
        {"VALUES", Kw::Values}, {"UPDATE", Kw::Update}, {"DELETE", Kw::Delete}, {"INSERT", Kw::Insert},
        {"CASE", Kw::Case}, {"WHEN", Kw::When}, {"THEN", Kw::Then}, {"ELSE", Kw::Else}, {"END", Kw::End},
        {"IN", Kw::In},
    };
    auto it = words.find(word);
    return it == words.end() ? Kw::None : it->second;
}

// True when text reads as one identifier: a letter, underscore or high byte first, then identifier
// bytes only, with no '!' and no dots.
bool isNameText(std::string_view text) {
    if (text.empty() || !isIdentStart(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text) {
        if (!isIdentChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// True when text can follow a backquote without quotes and lexSymbols reads it back whole. Digits
// may lead and dots are allowed; empty text answers false.
bool isPlainSymbolText(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isSymbolChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Clears both outputs first, so string indices in the new tokens start at 0.
void lex(std::string_view source, LexResult& out) {
    out.tokens.clear();
    out.strings.clear();
    Lexer(source, out).run();
}

}  // namespace kva::script
