// Expression grammar: operators by precedence, postfix forms, literals, brackets, functions.
#include <algorithm>
#include <climits>

#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"
#include "parser_internal.h"

namespace kva::script {

namespace {

// Deepest recursion of the parser; each level costs a few frames of stack.
constexpr int MAX_NESTING = 400;

// Maps one token to a binary operator and reports whether it is one; op is written only on
// success. A single '=' (Tok::Assign) reads as equality here, so `a = b` inside an expression
// compares, unless stop_at_assign makes parseExpr leave it to the caller. The words and/or arrive
// as identifiers and are matched by keyword.
bool binaryOperator(const Token& t, BinaryOp& op) {
    switch (t.type) {
        case Tok::PipePipe: op = BinaryOp::Or; return true;
        case Tok::AmpAmp: op = BinaryOp::And; return true;
        case Tok::EqEq: case Tok::Assign: op = BinaryOp::Eq; return true;
        case Tok::Ne: op = BinaryOp::Ne; return true;
        case Tok::Lt: op = BinaryOp::Lt; return true;
        case Tok::Le: op = BinaryOp::Le; return true;
        case Tok::Gt: op = BinaryOp::Gt; return true;
        case Tok::Ge: op = BinaryOp::Ge; return true;
        case Tok::Pipe: op = BinaryOp::BitOr; return true;
        case Tok::Caret: op = BinaryOp::BitXor; return true;
        case Tok::Amp: op = BinaryOp::BitAnd; return true;
        case Tok::Shl: op = BinaryOp::Shl; return true;
        case Tok::Shr: op = BinaryOp::Shr; return true;
        case Tok::Plus: op = BinaryOp::Add; return true;
        case Tok::Minus: op = BinaryOp::Sub; return true;
        case Tok::Star: op = BinaryOp::Mul; return true;
        case Tok::Slash: op = BinaryOp::Div; return true;
        case Tok::Backslash: op = BinaryOp::Ratio; return true;
        case Tok::Percent: op = BinaryOp::Mod; return true;
        case Tok::DotDot: op = BinaryOp::Range; return true;
        case Tok::Colon: op = BinaryOp::Pair; return true;
        case Tok::Ident:
            if (t.kw == Kw::And) {
                op = BinaryOp::And;
                return true;
            }
            if (t.kw == Kw::Or) {
                op = BinaryOp::Or;
                return true;
            }
            return false;
        default: return false;
    }
}

// Ranks the numeric types from narrowest (1) to widest (5), with 0 for anything else. Vector
// literals widen to the highest rank seen: `1 2.5` has INT (2) and DOUBLE (5), so it becomes a
// DOUBLE vector. A rank above 0 also marks a literal as a number for foldsNegative.
int numericRank(int type) {
    switch (type) {
        case DT_SHORT: return 1;
        case DT_INT: return 2;
        case DT_LONG: return 3;
        case DT_FLOAT: return 4;
        case DT_DOUBLE: return 5;
        default: return 0;
    }
}

}  // namespace

// Each parseExpr and parseUnary creates one of these guards, so nesting_ counts both kinds of
// level. Past MAX_NESTING the parse stops with an error instead of recursing until the stack runs
// out.
Parser::NestGuard::NestGuard(Parser& parser) : parser_(parser) {
    if (++parser_.nesting_ > MAX_NESTING) parser_.error("expression nested too deeply");
}

// The whole source is lexed up front. Parsing then walks tokens_ by the index pos_ and never goes
// back to the characters.
Parser::Parser(std::string_view source) : source_(source), tokens_(lexed_.tokens) { lex(source, lexed_); }

CodeNodeSP Parser::parseWholeExpression() {
    if (is(Tok::End)) error("empty expression");
    // A whole expression may span lines, so newlines never end it here. Any token left after it is
    // reported by unexpected.
    ctx_.newline_ends = false;
    CodeNodeSP expr = parseFullExpression();
    if (!is(Tok::End)) unexpected();
    return expr;
}

// Error text shows a token as its quoted source, cut to 30 characters; the end token has no text,
// so it gets a phrase instead.
std::string Parser::tokenName(const Token& t) const {
    if (t.type == Tok::End) return "end of input";
    std::string_view shown = text(t);
    if (shown.size() > 30) shown = shown.substr(0, 30);
    return "'" + std::string(shown) + "'";
}

void Parser::errorAt(std::size_t index, const std::string& what) const {
    const Token& t = tokens_[index];
    // Near: up to three tokens before this one on its line; at the end of the input, the
    // last tokens wherever they are.
    std::size_t first = index;
    // The end token can sit on a later line than the last real token. Taking the previous token's
    // line keeps the context on the line where the input stopped.
    int line = t.type == Tok::End && index > 0 ? tokens_[index - 1].line : t.line;
    while (first > 0 && index - first < 3 && tokens_[first - 1].line == line) --first;
    std::string_view near;
    // The context runs from the first collected token to the end of the token just before the
    // failing one, copied straight from the source with its spacing. Only when nothing precedes
    // the failing token on its line is the failing token itself shown.
    if (first < index) {
        const Token& last = tokens_[index - 1];
        near = source_.substr(tokens_[first].offset, last.offset + last.length - tokens_[first].offset);
    } else if (t.type != Tok::End) {
        near = text(t);
    }
    // Keeps the last 40 characters, which are the ones nearest the failing token.
    if (near.size() > 40) near = near.substr(near.size() - 40);
    throwSyntaxError(t.line, t.column, what, near);
}

void Parser::unexpected() const {
    const Token& t = tok();
    // Checked in order: end of input first, then reserved words, then any other token.
    if (t.type == Tok::End) error("unexpected end of input");
    if (t.type == Tok::Ident && isReserved(t.kw)) error("unexpected keyword " + tokenName(t));
    error("unexpected token " + tokenName(t));
}

void Parser::expect(Tok type, const char* shown) {
    if (!is(type)) error(std::string("expected '") + shown + "' but found " + tokenName(tok()));
    advance();
}

void Parser::expectKw(Kw kw, const char* shown) {
    if (!isKw(kw)) error(std::string("expected '") + shown + "' but found " + tokenName(tok()));
    advance();
}

void Parser::expectClose(Tok type, const char* shown, std::size_t open_index) {
    if (is(type)) {
        advance();
        return;
    }
    const Token& open = tokens_[open_index];
    error(std::string("missing '") + shown + "' for " + tokenName(open) + " at line " + std::to_string(open.line) +
          ", column " + std::to_string(open.column) + ", found " + tokenName(tok()));
}

std::string Parser::expectName(const char* after) {
    // Reserved words are refused as names. The word after which the name was expected appears in
    // the message.
    if (!is(Tok::Ident) || isReserved(tok().kw)) {
        error(std::string("expected a name after '") + after + "' but found " + tokenName(tok()));
    }
    std::string name(text(tok()));
    advance();
    return name;
}

// Tells whether a token can begin a new statement. lineEnds uses it so that a line starting with
// `+` or `and` continues the expression above. A line starting with `-`, `!`, `<` or a bracket
// starts a new one.
bool Parser::startsStatement(const Token& t) {
    switch (t.type) {
        case Tok::Ident: return t.kw != Kw::And && t.kw != Kw::Or;
        case Tok::Literal: case Tok::LParen: case Tok::LBracket: case Tok::LBrace: case Tok::Minus: case Tok::Bang:
        case Tok::Lt: case Tok::End: return true;
        default: return false;
    }
}

// All three must hold: newline handling is on, the token is the first on its line, and it can
// start a statement.
bool Parser::lineEnds() const { return ctx_.newline_ends && tok().nl_before && startsStatement(tok()); }

// Narrower than startsStatement: no '{', no '<' and no end token. Identifiers count only if they
// are neither reserved words nor clause words.
bool Parser::startsOperand(const Token& t) const {
    switch (t.type) {
        case Tok::Literal: case Tok::LParen: case Tok::LBracket: case Tok::Minus: case Tok::Bang: return true;
        case Tok::Ident: return !isReserved(t.kw) && !isClauseWord(t.kw);
        default: return false;
    }
}

// An identifier between two complete operands is a two-argument function written infix:
// `a in b`, `timestamp ge 2024.01.02`. Reserved words and SQL clause words never are.
bool Parser::atInfixName() const {
    const Token& t = tok();
    if (t.type != Tok::Ident || isReserved(t.kw) || isClauseWord(t.kw)) return false;
    const Token& next = peek(1);
    if (!startsOperand(next)) return false;
    // With newline handling on, neither the name nor the operand after it may start a line. So a
    // name at the start of a new line begins a statement rather than joining the one above as an
    // infix call.
    return !(ctx_.newline_ends && (t.nl_before || next.nl_before));
}

// expr -> unary { binop expr' }   (precedence climbing; binop includes infix names)
CodeNodeSP Parser::parseExpr(int min_prec) {
    NestGuard nest(*this);
    CodeNodeSP left = parseUnary();
    for (;;) {
        if (lineEnds()) break;
        const Token& at = tok();
        BinaryOp op = BinaryOp::Add;
        int prec;
        bool infix = false;
        if (binaryOperator(at, op)) {
            prec = binaryPrecedence(op);
        } else if (atInfixName()) {
            // Every infix name binds at comparison precedence. Arithmetic on either side groups
            // first, so `a+1 in b` reads as in(a+1, b).
            prec = PREC_COMPARE;
            infix = true;
        } else {
            break;
        }
        // Operators that bind more loosely than min_prec are left to an outer call, which is how
        // precedence climbing nests the tree.
        if (prec < min_prec) break;
        // Inside a meta quote, a bare '>' closes the quote instead of comparing. Brackets clear
        // quote_top, so <(a > b)> still compares.
        if (ctx_.quote_top && at.type == Tok::Gt) break;
        // Set by callers that parse assignments, so '=' stays for the statement instead of
        // becoming equality.
        if (ctx_.stop_at_assign && at.type == Tok::Assign) break;
        advance();
        // Parsing the right side at prec+1 makes operators of one level left-associative. For
        // `a-b-c`, the right side stops at the second '-', the loop builds (a-b) and then
        // subtracts c.
        CodeNodeSP right = parseExpr(prec + 1);
        if (infix) {
            // IN in capitals is the SQL spelling of the function in.
            std::string name = at.kw == Kw::In ? std::string("in") : std::string(text(at));
            CodeNodeSP callee = make<NameNode>(at, std::move(name));
            // An infix call passes the left operand first and the right operand second, the same
            // as a prefix call with two arguments.
            left = make<CallNode>(at, NodeKind::Call, callee, std::vector<CodeNodeSP>{left, right}, CallStyle::Infix);
        } else {
            left = make<BinaryNode>(at, op, left, right);
        }
    }
    return left;
}

// A '-' directly before a number makes a negative literal, unless the number is the start
// of a space-separated vector or is followed by a postfix form or a cast, which bind
// tighter than the sign (-x$INT is -(x$INT)).
bool Parser::foldsNegative() const {
    const Token& number = peek(1);
    // Only plain numbers fold: a null, a vector token or a non-numeric literal such as a date
    // keeps the '-' as an operator.
    if (number.type != Tok::Literal || number.lit_null || number.lit_vector || numericRank(number.lit_type) == 0) {
        return false;
    }
    const Token& after = peek(2);
    // With newline handling off, every following token counts as being on the same line.
    bool same_line = !(ctx_.newline_ends && after.nl_before);
    switch (after.type) {
        // Another literal on the same line would make a vector, so `-1 2 3` negates the whole
        // vector. A literal on the next line starts a new statement, so the fold goes ahead.
        case Tok::Literal: return !same_line;
        case Tok::Dollar: case Tok::Dot: return false;
        // A bracket right after the number on the same line would call or index the number, so the
        // sign must apply to that result instead.
        case Tok::LParen: case Tok::LBracket: case Tok::LBrace: return !same_line;
        // Any other follower, such as `+` in `-5 + 1`, leaves a plain number, which folds to the
        // literal -5.
        default: return true;
    }
}

// unary -> '-' unary | '!' unary | primary postfix { '$' type }
CodeNodeSP Parser::parseUnary() {
    NestGuard nest(*this);
    const Token& at = tok();
    if (at.type == Tok::Minus) {
        if (foldsNegative()) {
            // The token is copied so that negating it leaves the token stream unchanged.
            Token number = peek(1);
            // Floating literals carry their value in dval and integers in ival, so only the field
            // that is in use is negated.
            if (number.lit_type == DT_FLOAT || number.lit_type == DT_DOUBLE) {
                number.dval = -number.dval;
            } else {
                number.ival = -number.ival;
            }
            // Skips both the '-' and the number.
            advance();
            advance();
            return make<LiteralNode>(at, literalValue(number));
        }
        advance();
        // Recurses so that signs stack: `--x` is Neg(Neg(x)).
        return make<UnaryNode>(at, UnaryOp::Neg, parseUnary());
    }
    if (at.type == Tok::Bang) {
        advance();
        return make<UnaryNode>(at, UnaryOp::Not, parseUnary());
    }
    // Casts come after postfix forms and inside any sign, so `f(x)$INT` casts the call result and
    // `-x$INT` is Neg(Cast(x)).
    return parseCasts(parsePostfix(parsePrimary()));
}

CodeNodeSP Parser::parseCasts(CodeNodeSP operand) {
    // Casts chain from left to right: `x$INT$LONG` gives Cast(Cast(x, INT), LONG).
    while (is(Tok::Dollar)) {
        const Token& at = tok();
        advance();
        operand = make<CastNode>(at, operand, parseCastType());
    }
    return operand;
}

// type -> NAME '[' ']' | primary postfix
CodeNodeSP Parser::parseCastType() {
    const Token& at = tok();
    // `NAME[]` takes three tokens and becomes the single name "NAME[]". Any other type is a
    // primary with postfix forms but no casts, so the cast loop in parseCasts picks up the next
    // '$'.
    if (at.type == Tok::Ident && !isReserved(at.kw) && peek(1).type == Tok::LBracket &&
        peek(2).type == Tok::RBracket) {
        std::string name = std::string(text(at)) + "[]";
        advance();
        advance();
        advance();
        return make<NameNode>(at, std::move(name));
    }
    return parsePostfix(parsePrimary());
}

// postfix -> { '(' args ')' | '[' args ']' | '{' args '}' | '.' NAME [ '(' args ')' ] }
CodeNodeSP Parser::parsePostfix(CodeNodeSP base) {
    for (;;) {
        // A bracket that starts a new line ends the postfix chain, so `f` followed by `(x)` on the
        // next line gives two statements.
        if (lineEnds()) return base;
        const Token& at = tok();
        // Records the bracket's index so that errors can point back to where it opened.
        std::size_t open = pos_;
        switch (at.type) {
            case Tok::LParen: {
                advance();
                // `f()` gives no arguments, while `f(,1)` gives a nothing value followed by 1.
                std::vector<CodeNodeSP> args = parseArgs(Tok::RParen, ")", true);
                base = make<CallNode>(at, NodeKind::Call, base, std::move(args), CallStyle::Prefix);
                break;
            }
            case Tok::LBracket: {
                advance();
                std::vector<CodeNodeSP> indices = parseArgs(Tok::RBracket, "]", true);
                // `x[]` is refused, because indexing needs at least one index.
                if (indices.empty()) errorAt(open, "empty index");
                base = make<IndexNode>(at, base, std::move(indices));
                break;
            }
            case Tok::LBrace: {
                advance();
                std::vector<CodeNodeSP> args = parseArgs(Tok::RBrace, "}", true);
                // Braces apply some of the arguments now and give a partial application instead of
                // a call.
                base = make<CallNode>(at, NodeKind::PartialApply, base, std::move(args), CallStyle::Prefix);
                break;
            }
            case Tok::Dot: {
                advance();
                const Token& name_token = tok();
                std::string name = expectName(".");
                // `x.f(a)` becomes a method-style call f(x, a), with the receiver put in as the
                // first argument. Without a '(' on the same logical line, `x.f` is member access.
                if (is(Tok::LParen) && !lineEnds()) {
                    advance();
                    std::vector<CodeNodeSP> args = parseArgs(Tok::RParen, ")", true);
                    args.insert(args.begin(), base);
                    CodeNodeSP callee = make<NameNode>(name_token, std::move(name));
                    base = make<CallNode>(at, NodeKind::Call, callee, std::move(args), CallStyle::Method);
                } else {
                    base = make<MemberNode>(at, base, std::move(name));
                }
                break;
            }
            default: return base;
        }
    }
}

// args -> [ arg { ',' arg } ] close, where an empty arg is the nothing value when allowed;
// arg -> expr ['as' NAME] in calls.
std::vector<CodeNodeSP> Parser::parseArgs(Tok close, const char* shown, bool allow_empty_items) {
    // The caller has already consumed the opening bracket, so it sits just before pos_.
    std::size_t open = pos_ - 1;
    ContextGuard guard(*this);
    // Inside brackets, newlines don't end the expression, '>' doesn't close a quote and '='
    // compares.
    ctx_.newline_ends = false;
    ctx_.quote_top = false;
    ctx_.stop_at_assign = false;
    std::vector<CodeNodeSP> items;
    // A list that closes at once gives zero items, not one nothing item.
    if (accept(close)) return items;
    for (;;) {
        // A gap gives a nothing item: `f(1,,2)` gives 1, nothing, 2, and `f(1,)` gives 1, nothing.
        // Without empty items, a trailing comma before the close just ends the list (see below).
        if (allow_empty_items && (is(Tok::Comma) || is(close))) {
            items.push_back(make<LeafNode>(tok(), NodeKind::Nothing));
        } else {
            const Token& at = tok();
            items.push_back(parseExpr(PREC_LAMBDA));
            // Call arguments may be named as columns: table(1 2 3 as id).
            if (close == Tok::RParen && allow_empty_items && isKw(Kw::As)) {
                advance();
                std::string alias = expectName("as");
                // The alias node takes the position of the argument's first token.
                items.back() = make<AliasNode>(at, items.back(), std::move(alias));
            }
        }
        if (accept(Tok::Comma)) {
            if (!allow_empty_items && is(close)) {
                advance();
                return items;
            }
            continue;
        }
        expectClose(close, shown, open);
        return items;
    }
}

CodeNodeSP Parser::parsePrimary() {
    const Token& at = tok();
    switch (at.type) {
        case Tok::Literal: return parseLiterals();
        case Tok::LParen: return parseParen();
        case Tok::LBracket: return parseVectorLiteral();
        case Tok::LBrace: return parseDict();
        case Tok::Lt: return parseMetaQuote();
        case Tok::Star:
            // `*` is a value only inside SQL or a meta quote, where sql_depth is above zero;
            // `select *` uses it.
            if (ctx_.sql_depth == 0) unexpected();
            advance();
            return make<LeafNode>(at, NodeKind::Star);
        case Tok::Ident: break;
        default: unexpected();
    }
    switch (at.kw) {
        case Kw::Def: return parseFunctionDef();
        case Kw::Select: case Kw::Exec: return parseSelect();
        case Kw::Case:
            // `case` starts a case-when form only when `when` follows it. Otherwise the
            // reserved-word check below is skipped and `case` is read as a plain name.
            if (isKw(peek(1), Kw::When)) return parseCaseWhen();
            break;
        default:
            if (isReserved(at.kw)) unexpected();
            break;
    }
    std::string name(text(at));
    // `x -> body` is a one-parameter lambda. The name is consumed here and parseLambda consumes
    // the arrow.
    if (peek(1).type == Tok::Arrow) {
        advance();
        std::vector<Parameter> params(1);
        params[0].name = std::move(name);
        return parseLambda(at, std::move(params));
    }
    advance();
    // `ns::name` becomes one name node that carries both parts.
    if (is(Tok::ColonColon)) {
        advance();
        std::string member = expectName("::");
        return make<NameNode>(at, std::move(name), std::move(member));
    }
    return make<NameNode>(at, std::move(name));
}

ConstantSP Parser::literalValue(const Token& t) const {
    // A void literal is built directly, before the null check.
    if (t.lit_type == DT_VOID) return ConstantSP(new Void(true, false));
    if (t.lit_null) {
        Constant* value = Util::createNullConstant(t.lit_type);
        // Some types have no null constant. In that case an error is reported instead of returning
        // an empty pointer.
        if (!value) {
            throwSyntaxError(t.line, t.column, "no null literal of type " + Util::getDataTypeString(t.lit_type),
                             text(t));
        }
        return ConstantSP(value);
    }
    // 32-bit types take the low part of ival as an int.
    int iv = static_cast<int>(t.ival);
    switch (t.lit_type) {
        case DT_BOOL: return ConstantSP(new Bool(static_cast<char>(t.ival != 0)));
        case DT_CHAR: return ConstantSP(new Char(static_cast<char>(t.ival)));
        case DT_SHORT: return ConstantSP(new Short(static_cast<short>(t.ival)));
        case DT_INT: return ConstantSP(new Int(iv));
        case DT_LONG: return ConstantSP(new Long(t.ival));
        case DT_FLOAT: return ConstantSP(new Float(static_cast<float>(t.dval)));
        case DT_DOUBLE: return ConstantSP(new Double(t.dval));
        case DT_DATE: return ConstantSP(new Date(iv));
        case DT_MONTH: return ConstantSP(new Month(iv));
        case DT_TIME: return ConstantSP(new Time(iv));
        case DT_MINUTE: return ConstantSP(new Minute(iv));
        case DT_SECOND: return ConstantSP(new Second(iv));
        case DT_DATETIME: return ConstantSP(new DateTime(iv));
        case DT_DATEHOUR: return ConstantSP(new DateHour(iv));
        case DT_TIMESTAMP: return ConstantSP(new Timestamp(t.ival));
        case DT_NANOTIME: return ConstantSP(new NanoTime(t.ival));
        case DT_NANOTIMESTAMP: return ConstantSP(new NanoTimestamp(t.ival));
        // A duration literal carries its unit in lit_unit and its count in ival.
        case DT_DURATION: return ConstantSP(new Duration(static_cast<DURATION_UNIT>(t.lit_unit), iv));
        case DT_STRING: case DT_SYMBOL:
            // For strings and symbols, ival is an index into the lexer's string table, not a
            // value.
            return ConstantSP(new String(lexed_.strings[static_cast<std::size_t>(t.ival)],
                                         static_cast<DATA_TYPE>(t.lit_type)));
        default: break;
    }
    throwSyntaxError(t.line, t.column, "unsupported literal", text(t));
}

// literals -> LITERAL { LITERAL }: neighbours on one line make one vector (1 2 3, `a`b).
CodeNodeSP Parser::parseLiterals() {
    const std::size_t first = pos_;
    advance();
    while (is(Tok::Literal) && !(ctx_.newline_ends && tok().nl_before)) advance();
    const std::size_t end = pos_;
    const Token& head = tokens_[first];
    // A single token that is not itself a vector stays a scalar.
    if (end - first == 1 && !head.lit_vector) return make<LiteralNode>(head, literalValue(head));

    // The element type: all equal, numbers widened to the widest, NULL taking any type.
    int type = -1;
    std::size_t count = 0;
    for (std::size_t i = first; i < end; ++i) {
        const Token& t = tokens_[i];
        // A symbol token can hold several strings (str_count), so the capacity counts each of
        // them.
        count += t.lit_type == DT_SYMBOL ? t.str_count : 1;
        if (t.lit_type == DT_VOID) continue;
        if (type < 0 || type == t.lit_type) {
            type = t.lit_type;
        } else if (numericRank(type) && numericRank(t.lit_type)) {
            if (numericRank(t.lit_type) > numericRank(type)) type = t.lit_type;
        } else {
            errorAt(i, "mixed types in vector literal: " + Util::getDataTypeString(type) + " and " +
                           Util::getDataTypeString(t.lit_type));
        }
    }
    // If every element is void, the result is a void vector and each element is appended as a
    // constant.
    if (type < 0) type = DT_VOID;
    auto refuse = [&] {
        errorAt(first, "cannot make a vector literal of type " + Util::getDataTypeString(type));
    };
    if (type == DT_DURATION) refuse();
    // The element count is capped at INT_MAX so that it fits the index type used for the capacity.
    Vector* raw = Util::createVector(type, 0, static_cast<INDEX>(std::min<std::size_t>(count, INT_MAX)));
    if (!raw) refuse();
    VectorSP vec(raw);
    for (std::size_t i = first; i < end; ++i) {
        const Token& t = tokens_[i];
        bool null = t.lit_null;
        bool floating = t.lit_type == DT_FLOAT || t.lit_type == DT_DOUBLE;
        bool ok = true;
        switch (type) {
            case DT_VOID: ok = vec->append(literalValue(t)); break;
            case DT_BOOL: {
                char v = null ? CHAR_NULL : static_cast<char>(t.ival != 0);
                ok = vec->appendBool(&v, 1);
                break;
            }
            case DT_CHAR: {
                char v = null ? CHAR_NULL : static_cast<char>(t.ival);
                ok = vec->appendChar(&v, 1);
                break;
            }
            case DT_SHORT: {
                short v = null ? SHORT_NULL : static_cast<short>(t.ival);
                ok = vec->appendShort(&v, 1);
                break;
            }
            // The 64-bit temporal types share long storage with LONG.
            case DT_LONG: case DT_TIMESTAMP: case DT_NANOTIME: case DT_NANOTIMESTAMP: {
                long long v = null ? LONG_NULL : t.ival;
                ok = vec->appendLong(&v, 1);
                break;
            }
            case DT_FLOAT: {
                // Integer literals in a FLOAT or DOUBLE vector are converted from ival.
                float v = null ? FLOAT_NULL : floating ? static_cast<float>(t.dval) : static_cast<float>(t.ival);
                ok = vec->appendFloat(&v, 1);
                break;
            }
            case DT_DOUBLE: {
                double v = null ? DOUBLE_NULL : floating ? t.dval : static_cast<double>(t.ival);
                ok = vec->appendDouble(&v, 1);
                break;
            }
            case DT_STRING: case DT_SYMBOL: {
                // A null or void element in a string vector is stored as an empty string.
                if (null || t.lit_type == DT_VOID) {
                    std::string empty;
                    ok = vec->appendString(&empty, 1);
                } else {
                    // A symbol token appends all of its str_count strings, starting at its index
                    // in the string table.
                    ok = vec->appendString(&lexed_.strings[static_cast<std::size_t>(t.ival)],
                                           static_cast<int>(t.str_count));
                }
                break;
            }
            default: {
                // INT and the 32-bit temporal types.
                int v = null ? INT_NULL : static_cast<int>(t.ival);
                ok = vec->appendInt(&v, 1);
                break;
            }
        }
        // Any append that fails ends the parse with the same error as an unsupported type.
        if (!ok) refuse();
    }
    return make<LiteralNode>(head, ConstantSP(vec));
}

std::vector<Parameter> Parser::lambdaParams(const std::vector<CodeNodeSP>& items, std::size_t index) const {
    std::vector<Parameter> params;
    for (const CodeNodeSP& item : items) {
        // Parameters must be plain name nodes; errors point at the opening parenthesis.
        if (item->kind() != NodeKind::Variable) errorAt(index, "lambda parameters must be names");
        Parameter p;
        p.name = static_cast<const NameNode*>(item.get())->name;
        for (const Parameter& seen : params) {
            // Each name is compared with every earlier one, so a repeated name is caught wherever
            // it appears.
            if (seen.name == p.name) errorAt(index, "duplicate parameter '" + p.name + "'");
        }
        params.push_back(std::move(p));
    }
    return params;
}

// paren -> '(' ')' | '(' expr ')' | '(' expr ',' [ expr { ',' expr } [','] ] ')', then
// '->' body when the items are parameter names.
CodeNodeSP Parser::parseParen() {
    const Token& at = tok();
    const std::size_t open = pos_;
    advance();
    std::vector<CodeNodeSP> items;
    bool tuple = false;
    {
        ContextGuard guard(*this);
        ctx_.newline_ends = false;
        ctx_.quote_top = false;
        ctx_.stop_at_assign = false;
        // `()` is an empty tuple, `(a)` is just a, `(a,)` is a one-element tuple and `(a,b)` is a
        // two-element tuple.
        if (!is(Tok::RParen)) {
            items.push_back(parseFullExpression());
            while (accept(Tok::Comma)) {
                tuple = true;
                // A trailing comma before ')' is allowed and keeps the result a tuple.
                if (is(Tok::RParen)) break;
                items.push_back(parseExpr(PREC_LAMBDA));
            }
        } else {
            tuple = true;
        }
        expectClose(Tok::RParen, ")", open);
    }
    // An arrow after the parentheses turns the items into parameters: `(x, y) -> x + y`. `() -> 1`
    // has none.
    if (is(Tok::Arrow)) return parseLambda(at, lambdaParams(items, open));
    if (!tuple) return items[0];
    return make<ListNode>(at, NodeKind::TupleLiteral, std::move(items));
}

// lambda -> params '->' expr
CodeNodeSP Parser::parseLambda(const Token& at, std::vector<Parameter> params) {
    // The caller leaves pos_ on the arrow; this skips it.
    advance();
    ContextGuard guard(*this);
    // newline_ends is left as it is, so a lambda body can still end at a newline. '=' in the body
    // compares.
    ctx_.stop_at_assign = false;
    CodeNodeSP body = parseExpr(PREC_LAMBDA);
    return make<FunctionNode>(at, NodeKind::Lambda, std::string(), std::move(params), body);
}

// vector -> '[' [ expr { ',' expr } [','] ] ']'
CodeNodeSP Parser::parseVectorLiteral() {
    const Token& at = tok();
    advance();
    // Empty items are not allowed here: `[1,2,]` closes after the trailing comma, but `[1,,2]`
    // fails on the second comma.
    std::vector<CodeNodeSP> items = parseArgs(Tok::RBracket, "]", false);
    return make<ListNode>(at, NodeKind::VectorLiteral, std::move(items));
}

// dict -> '{' [ key ':' expr { ',' key ':' expr } [','] ] '}'
CodeNodeSP Parser::parseDict() {
    const Token& at = tok();
    const std::size_t open = pos_;
    advance();
    ContextGuard guard(*this);
    ctx_.newline_ends = false;
    ctx_.quote_top = false;
    ctx_.stop_at_assign = false;
    std::vector<CodeNodeSP> keys, values;
    while (!is(Tok::RBrace)) {
        // Keys are parsed at unary precedence, so the ':' pair operator is not taken into the key.
        // `{a:1}` has key a and value 1.
        keys.push_back(parseExpr(PREC_UNARY));
        expect(Tok::Colon, ":");
        values.push_back(parseExpr(PREC_LAMBDA));
        // After a comma the loop checks for '}' again, so a trailing comma is allowed and `{}` is
        // an empty dict.
        if (!accept(Tok::Comma)) break;
    }
    expectClose(Tok::RBrace, "}", open);
    return make<DictNode>(at, std::move(keys), std::move(values));
}

// def -> 'def' [NAME] '(' [ param { ',' param } ] ')' block
// param -> ['mutable'] NAME ['=' expr]
CodeNodeSP Parser::parseFunctionDef() {
    const Token& at = tok();
    advance();
    std::string name;
    // The name is optional; without one the function is anonymous.
    if (is(Tok::Ident) && !isReserved(tok().kw)) {
        name = std::string(text(tok()));
        advance();
    }
    if (!is(Tok::LParen)) {
        error("expected '(' after '" + (name.empty() ? std::string("def") : name) + "' but found " +
              tokenName(tok()));
    }
    const std::size_t open = pos_;
    advance();
    std::vector<Parameter> params;
    {
        ContextGuard guard(*this);
        ctx_.newline_ends = false;
        ctx_.quote_top = false;
        ctx_.stop_at_assign = false;
        while (!is(Tok::RParen)) {
            Parameter p;
            // `mutable` counts as a modifier only when a name follows, so a parameter can still be
            // called mutable.
            if (isKw(Kw::Mutable) && peek(1).type == Tok::Ident) {
                p.is_mutable = true;
                advance();
            }
            std::size_t name_index = pos_;
            p.name = expectName(params.empty() ? "(" : ",");
            for (const Parameter& seen : params) {
                if (seen.name == p.name) errorAt(name_index, "duplicate parameter '" + p.name + "'");
            }
            // A default value follows '='. Further '=' signs inside it compare, because
            // stop_at_assign is off.
            if (accept(Tok::Assign)) p.default_value = parseExpr(PREC_LAMBDA);
            params.push_back(std::move(p));
            if (!accept(Tok::Comma)) break;
        }
        expectClose(Tok::RParen, ")", open);
    }
    // The error text for a missing body names the function when it has a name.
    std::string what = name.empty() ? "to start the body of the anonymous function"
                                    : "to start the body of function '" + name + "'";
    CodeNodeSP body = parseBlock(what.c_str());
    return make<FunctionNode>(at, NodeKind::FunctionDef, std::move(name), std::move(params), body);
}

// quote -> '<' expr '>'; a bare '>' inside closes the quote, so write <(a > b)>.
CodeNodeSP Parser::parseMetaQuote() {
    const Token& at = tok();
    const std::size_t open = pos_;
    advance();
    CodeNodeSP expr;
    {
        ContextGuard guard(*this);
        ctx_.newline_ends = false;
        // A bare '>' now ends the quote, and the raised sql_depth lets `*` appear inside.
        ctx_.quote_top = true;
        ctx_.stop_at_assign = false;
        ++ctx_.sql_depth;
        // `<>` is refused as an empty quote.
        if (is(Tok::Gt)) error("empty quote");
        expr = parseFullExpression();
    }
    // The closing '>' is checked after the guard's block has ended.
    expectClose(Tok::Gt, ">", open);
    return make<MetaQuoteNode>(at, expr);
}

// case -> 'case' 'when' expr 'then' expr { 'when' expr 'then' expr } ['else' expr] 'end'
CodeNodeSP Parser::parseCaseWhen() {
    const Token& at = tok();
    // Skips `case`; the loop below then demands `when`.
    advance();
    ContextGuard guard(*this);
    ctx_.newline_ends = false;
    ctx_.quote_top = false;
    ctx_.stop_at_assign = false;
    std::vector<CodeNodeSP> conditions, values;
    CodeNodeSP default_value;
    // At least one when/then pair is required. More follow while `when` repeats.
    do {
        expectKw(Kw::When, "when");
        conditions.push_back(parseExpr(PREC_LAMBDA));
        expectKw(Kw::Then, "then");
        values.push_back(parseExpr(PREC_LAMBDA));
    } while (isKw(Kw::When));
    if (isKw(Kw::Else)) {
        advance();
        default_value = parseExpr(PREC_LAMBDA);
    }
    // `end` is required even when an else branch is present.
    expectKw(Kw::End, "end");
    return make<CaseWhen>(at, std::move(conditions), std::move(values), default_value);
}

}  // namespace kva::script
