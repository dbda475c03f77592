// Tokens of the script language and the one-pass lexer that makes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kva/core/types.h"

namespace kva::script {

enum class Tok : std::uint8_t {
    End,
    Ident,
    Literal,
    LParen, RParen, LBracket, RBracket, LBrace, RBrace,
    Comma, Semicolon, Dot, DotDot, Colon, ColonColon, Dollar, Arrow,
    Plus, Minus, Star, Slash, Backslash, Percent, Caret, Amp, AmpAmp, Pipe, PipePipe, Bang,
    Lt, Le, Gt, Ge, EqEq, Ne, Assign, Shl, Shr,
    PlusAssign, MinusAssign, StarAssign, SlashAssign,
};

// Words the parser gives a meaning. Only the reserved ones (see isReserved) are barred
// from use as names; the rest are keywords only where the grammar expects them.
enum class Kw : std::uint8_t {
    None,
    // reserved
    Def, If, Else, For, While, Do, Break, Continue, Return, Try, Catch, Throw, And, Or, Select, Exec,
    // contextual
    From, Where, Group, Context, Csort, By, Order, Limit, Top, Having, As, Asc, Desc, Set, Into, Values,
    Update, Delete, Insert, Case, When, Then, End, Share, Undef, Mutable, In,
};

inline bool isReserved(Kw kw) { return kw >= Kw::Def && kw <= Kw::Exec; }

/// Words that end an expression inside SQL and so are never read as infix function names.
inline bool isClauseWord(Kw kw) {
    return (kw >= Kw::From && kw <= Kw::Values) || kw == Kw::When || kw == Kw::Then || kw == Kw::End ||
           kw == Kw::Else;
}

struct Token {
    Tok type = Tok::End;
    Kw kw = Kw::None;
    bool nl_before = false;      // a line end separates this token from the previous one
    bool lit_null = false;       // a typed null (00i) or NULL
    bool lit_vector = false;     // a chain of symbols `a`b`c
    std::uint8_t lit_type = 0;   // DATA_TYPE of a literal
    std::uint8_t lit_unit = 0;   // DURATION_UNIT of a duration literal
    std::uint32_t offset = 0;    // byte range in the source
    std::uint32_t length = 0;
    int line = 1;
    int column = 1;
    long long ival = 0;          // integral and temporal literals; first string index
    double dval = 0;             // FLOAT and DOUBLE literals
    std::uint32_t str_count = 0; // STRING/SYMBOL literals: strings[ival .. ival + str_count)
};

struct LexResult {
    std::vector<Token> tokens;  // ends with one End token
    std::vector<std::string> strings;
};

/// Split source into tokens; throws SyntaxError on a malformed token.
void lex(std::string_view source, LexResult& out);

/// Throw the SyntaxError "Syntax Error: [line L, column C] what near 'near'" (no near
/// part when near is empty).
[[noreturn]] void throwSyntaxError(int line, int column, const std::string& what, std::string_view near);

/// The keyword a word is, or Kw::None.
Kw classifyWord(std::string_view word);
/// True for text that reads as one identifier.
bool isNameText(std::string_view text);
/// True for text that may follow a backtick as a symbol without quotes.
bool isPlainSymbolText(std::string_view text);

/// The DATA_TYPE written as "00" + symbol (00i), or -1.
int typeOfNullSymbol(char symbol);

}  // namespace kva::script
