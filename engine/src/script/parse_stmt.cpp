// Statement grammar: blocks, assignments, control flow, share/undef, and the entry points.
#include "kva/script/parser.h"
#include "parser_internal.h"

namespace kva::script {

// Parses script statements into syntax tree nodes, sharing Parser's token cursor pos_ and its
// context flags with the expression and SQL parsers. parseWholeScript and the free functions
// parseScript and parseExpression are the entry points. parseStatements loops over statements and
// enforces separators, and parseStatement dispatches on a leading keyword to the construct
// parsers. Anything else goes to parseSimpleStatement, which handles expressions and assignments.
// Bracketed headers turn off line-end termination, quote closing and assignment stopping through a
// ContextGuard, while blocks reset the context to its defaults.
CodeNodeSP Parser::parseWholeScript() { return parseStatements(false, 0); }

// statements -> { ';' } [ statement { separator statement } ] ;
// A statement ends at ';', at '}', at the end, at a line end, or after a closing '}'.
CodeNodeSP Parser::parseStatements(bool braces, std::size_t open_index) {
    // The block node is placed at the opening '{' when braced, otherwise at the first token of the
    // script.
    const Token& at = braces ? tokens_[open_index] : tok();
    std::vector<CodeNodeSP> statements;
    for (;;) {
        // Any run of ';' is skipped before each statement, so ';;x' and a trailing ';' add no
        // nodes.
        while (accept(Tok::Semicolon)) {
        }
        if (is(Tok::End)) {
            // A braced list that reaches the end lacks its '}', so expectClose is given the
            // opening index to relate the missing bracket to where it opened.
            if (braces) expectClose(Tok::RBrace, "}", open_index);
            break;
        }
        if (is(Tok::RBrace)) {
            // A '}' closes a braced list and is consumed here; at script level no brace is open,
            // so it is an error.
            if (!braces) unexpected();
            advance();
            break;
        }
        statements.push_back(parseStatement());
        // A statement must be followed by ';', '}', the end, or a token on a new line, so 'x = 1 y
        // = 2' on one line fails at 'y' while two lines give two statements.
        if (is(Tok::Semicolon) || is(Tok::RBrace) || is(Tok::End) || tok().nl_before) continue;
        // A statement that itself ended with '}' needs no separator, so 'if (c) { f() } g()' on
        // one line is accepted.
        if (pos_ > 0 && tokens_[pos_ - 1].type == Tok::RBrace) continue;
        unexpected();
    }
    return make<BlockNode>(at, std::move(statements), braces);
}

// block -> '{' statements '}'
CodeNodeSP Parser::parseBlock(const char* what) {
    if (!is(Tok::LBrace)) error(std::string("expected '{' ") + what + " but found " + tokenName(tok()));
    const std::size_t open = pos_;
    advance();
    ContextGuard guard(*this);
    // The block's statements are read with a default context even when the block sits inside
    // brackets or SQL, and the guard restores the caller's flags on return.
    ctx_ = Context();
    return parseStatements(true, open);
}

CodeNodeSP Parser::parseStatement() {
    // NestGuard counts this recursion level for the whole statement, nested statements included,
    // and undoes it on return.
    NestGuard nest(*this);
    const Token& at = tok();
    if (at.type == Tok::LBrace) return parseBlock("");
    if (at.type == Tok::Ident) {
        // Several keywords start their construct only when the following tokens fit; otherwise the
        // switch breaks and parseSimpleStatement reads the tokens.
        const Token& next = peek(1);
        switch (at.kw) {
            case Kw::If: return parseIf();
            case Kw::For: return parseFor();
            case Kw::While: return parseWhile();
            case Kw::Do: return parseDoWhile();
            case Kw::Try: return parseTry();
            case Kw::Return: return parseJump(NodeKind::Return);
            case Kw::Throw: return parseJump(NodeKind::Throw);
            case Kw::Break:
                advance();
                return make<LeafNode>(at, NodeKind::Break);
            case Kw::Continue:
                advance();
                return make<LeafNode>(at, NodeKind::Continue);
            case Kw::Def:
                if (next.type == Tok::Ident) return parseFunctionDef();
                break;
            case Kw::Update:
                if (next.type == Tok::Ident && isKw(peek(2), Kw::Set)) return parseUpdate();
                break;
            case Kw::Delete:
                if (isKw(next, Kw::From)) return parseDelete();
                break;
            case Kw::Insert:
                if (isKw(next, Kw::Into)) return parseInsert();
                break;
            case Kw::Share:
                // share and undef need their operand on the same line; a line end after the
                // keyword leaves the keyword to parseSimpleStatement.
                if ((next.type == Tok::Ident || next.type == Tok::Literal) && !next.nl_before) return parseShare();
                break;
            case Kw::Undef:
                if (next.type == Tok::Ident && !next.nl_before) return parseUndef();
                break;
            // 'else' and 'catch' are consumed only by parseIf and parseTry, so one seen here has
            // no matching construct; unexpected never returns, so nothing falls through.
            case Kw::Else: case Kw::Catch: unexpected();
            default: break;
        }
    }
    return parseSimpleStatement();
}

void Parser::checkTarget(const CodeNodeSP& target, std::size_t index) const {
    NodeKind kind = target->kind();
    // Only a variable, an index or a member can be assigned, and index is the target's first
    // token, so the error points at its start.
    if (kind == NodeKind::Variable || kind == NodeKind::Index || kind == NodeKind::Member) return;
    errorAt(index, "cannot assign to '" + target->getScript() + "'");
}

// simple -> expr [ ('=' | '+=' | '-=' | '*=' | '/=') expr ]
//         | target { ',' target } '=' expr { ',' expr }
CodeNodeSP Parser::parseSimpleStatement() {
    const Token& at = tok();
    const std::size_t lhs_index = pos_;
    CodeNodeSP lhs;
    {
        ContextGuard guard(*this);
        // While the left side is read, '=' ends it instead of being compared. The guard ends with
        // this scope, so the right side is read with the caller's flags.
        ctx_.stop_at_assign = true;
        lhs = parseFullExpression();
    }
    const Token& op = tok();
    // Add is only a starting value: each compound case overwrites it, and Assign and Comma return
    // without reading it.
    BinaryOp compound = BinaryOp::Add;
    switch (op.type) {
        case Tok::Assign: {
            checkTarget(lhs, lhs_index);
            advance();
            CodeNodeSP value = parseFullExpression();
            return make<AssignNode>(at, lhs, value);
        }
        case Tok::PlusAssign: compound = BinaryOp::Add; break;
        case Tok::MinusAssign: compound = BinaryOp::Sub; break;
        case Tok::StarAssign: compound = BinaryOp::Mul; break;
        case Tok::SlashAssign: compound = BinaryOp::Div; break;
        case Tok::Comma: {
            checkTarget(lhs, lhs_index);
            std::vector<CodeNodeSP> targets{lhs};
            while (accept(Tok::Comma)) {
                const std::size_t index = pos_;
                ContextGuard guard(*this);
                ctx_.stop_at_assign = true;
                // Each further target is read at PREC_LAMBDA with '=' stopping it, and it must
                // leave the ',' or '=' for accept and expect.
                targets.push_back(parseExpr(PREC_LAMBDA));
                checkTarget(targets.back(), index);
            }
            expect(Tok::Assign, "=");
            const std::size_t values_index = pos_;
            std::vector<CodeNodeSP> values;
            do {
                values.push_back(parseExpr(PREC_LAMBDA));
            } while (accept(Tok::Comma));
            // One value may serve any number of targets; otherwise the counts must match, so 'a, b
            // = 1, 2, 3' fails with 3 values to 2 names.
            if (values.size() != 1 && values.size() != targets.size()) {
                errorAt(values_index, "assignment of " + std::to_string(values.size()) + " values to " +
                                          std::to_string(targets.size()) + " names");
            }
            return make<MultiAssignNode>(at, std::move(targets), std::move(values));
        }
        // With no assignment operator the expression itself is the statement, and no target check
        // applies.
        default: return lhs;
    }
    // Compound forms such as 'x += 2' reach here and build an AssignNode carrying the chosen
    // BinaryOp.
    checkTarget(lhs, lhs_index);
    advance();
    CodeNodeSP value = parseFullExpression();
    return make<AssignNode>(at, compound, lhs, value);
}

// '(' inner ')' with the line-end, quote and assignment rules of a bracket.
CodeNodeSP Parser::parseParenthesized(CodeNodeSP (Parser::*inner)()) {
    // The caller has already advanced past the keyword, so the token before pos_ names it in the
    // error.
    const Token& keyword = tokens_[pos_ - 1];
    if (!is(Tok::LParen)) {
        error("expected '(' after " + tokenName(keyword) + " but found " + tokenName(tok()));
    }
    const std::size_t open = pos_;
    advance();
    ContextGuard guard(*this);
    // Inside the parentheses a line end does not end the expression, '>' does not close a quote,
    // and '=' is not read as assignment, whatever the outer context.
    ctx_.newline_ends = false;
    ctx_.quote_top = false;
    ctx_.stop_at_assign = false;
    CodeNodeSP node = (this->*inner)();
    expectClose(Tok::RParen, ")", open);
    return node;
}

// if -> 'if' '(' expr ')' statement [ [';'] 'else' statement ]
CodeNodeSP Parser::parseIf() {
    const Token& at = tok();
    advance();
    CodeNodeSP condition = parseParenthesized(&Parser::parseFullExpression);
    CodeNodeSP then_branch = parseStatement();
    CodeNodeSP else_branch;
    // A ';' directly before 'else' is dropped so 'if (c) a; else b' works; a ';' not followed by
    // else is left for the statement list.
    if (is(Tok::Semicolon) && isKw(peek(1), Kw::Else)) advance();
    if (isKw(Kw::Else)) {
        advance();
        // A nested if inside the then-branch takes any else first, so an else binds to the nearest
        // if.
        else_branch = parseStatement();
    }
    return make<IfNode>(at, condition, then_branch, else_branch);
}

// for -> 'for' '(' NAME 'in' expr ')' statement
//      | 'for' '(' [simple] ';' [expr] ';' [simple] ')' statement
CodeNodeSP Parser::parseFor() {
    const Token& at = tok();
    advance();
    if (!is(Tok::LParen)) error("expected '(' after 'for' but found " + tokenName(tok()));
    const std::size_t open = pos_;
    advance();
    // The for-in form is chosen only for a non-reserved name followed by 'in'; anything else, such
    // as 'for (i = 0; ...)', takes the three-part form.
    const bool for_in = is(Tok::Ident) && !isReserved(tok().kw) && isKw(peek(1), Kw::In);
    std::string variable;
    CodeNodeSP iterable, init, condition, step;
    {
        ContextGuard guard(*this);
        ctx_.newline_ends = false;
        ctx_.quote_top = false;
        ctx_.stop_at_assign = false;
        if (for_in) {
            variable = std::string(text(tok()));
            advance();
            advance();
            iterable = parseFullExpression();
        } else {
            // Each part is optional, but both ';' are required, as in 'for (;;)'; init and step
            // are simple statements so they may assign.
            if (!is(Tok::Semicolon)) init = parseSimpleStatement();
            expect(Tok::Semicolon, ";");
            if (!is(Tok::Semicolon)) condition = parseFullExpression();
            expect(Tok::Semicolon, ";");
            if (!is(Tok::RParen)) step = parseSimpleStatement();
        }
        expectClose(Tok::RParen, ")", open);
    }
    // The body is read after the guard ends, so it follows the caller's context, not the bracket
    // rules.
    CodeNodeSP body = parseStatement();
    if (for_in) return make<ForInNode>(at, std::move(variable), iterable, body);
    return make<ForNode>(at, init, condition, step, body);
}

// while -> 'while' '(' expr ')' statement
CodeNodeSP Parser::parseWhile() {
    const Token& at = tok();
    advance();
    CodeNodeSP condition = parseParenthesized(&Parser::parseFullExpression);
    CodeNodeSP body = parseStatement();
    return make<WhileNode>(at, NodeKind::While, condition, body);
}

// do -> 'do' statement [';'] 'while' '(' expr ')'
CodeNodeSP Parser::parseDoWhile() {
    const Token& at = tok();
    advance();
    CodeNodeSP body = parseStatement();
    // A ';' between the body and 'while' is skipped, as in 'do x += 1; while (x < 3)'.
    if (is(Tok::Semicolon) && isKw(peek(1), Kw::While)) advance();
    expectKw(Kw::While, "while");
    CodeNodeSP condition = parseParenthesized(&Parser::parseFullExpression);
    return make<WhileNode>(at, NodeKind::DoWhile, condition, body);
}

// try -> 'try' block 'catch' [ '(' NAME ')' ] block
CodeNodeSP Parser::parseTry() {
    const Token& at = tok();
    advance();
    CodeNodeSP body = parseBlock("after 'try'");
    expectKw(Kw::Catch, "catch");
    std::string variable;
    // Without '(' the catch variable stays empty and the handler block follows directly.
    if (is(Tok::LParen)) {
        const std::size_t open = pos_;
        advance();
        variable = expectName("(");
        expectClose(Tok::RParen, ")", open);
    }
    CodeNodeSP handler = parseBlock("after 'catch'");
    return make<TryNode>(at, body, std::move(variable), handler);
}

// return -> 'return' [expr]    throw -> 'throw' expr
CodeNodeSP Parser::parseJump(NodeKind kind) {
    const Token& at = tok();
    advance();
    CodeNodeSP value;
    // return has no value when followed by the end, ';', '}' or a line end; throw always reads an
    // expression.
    bool bare = is(Tok::End) || is(Tok::Semicolon) || is(Tok::RBrace) || tok().nl_before;
    if (kind == NodeKind::Throw || !bare) value = parseFullExpression();
    return make<JumpNode>(at, kind, value);
}

// share -> 'share' expr 'as' (NAME | STRING)
CodeNodeSP Parser::parseShare() {
    const Token& at = tok();
    advance();
    CodeNodeSP value = parseExpr(PREC_LAMBDA);
    expectKw(Kw::As, "as");
    std::string name;
    const Token& t = tok();
    // A non-null string literal supplies the name from the lexer's string table at index ival; any
    // other token must be a plain name.
    if (t.type == Tok::Literal && t.lit_type == DT_STRING && !t.lit_null) {
        name = lexed_.strings[static_cast<std::size_t>(t.ival)];
        advance();
    } else {
        name = expectName("as");
    }
    return make<ShareNode>(at, value, std::move(name));
}

// undef -> 'undef' NAME { ',' NAME }
CodeNodeSP Parser::parseUndef() {
    const Token& at = tok();
    advance();
    std::vector<std::string> names;
    do {
        names.push_back(expectName(names.empty() ? "undef" : ","));
    } while (accept(Tok::Comma));
    return make<UndefNode>(at, std::move(names));
}

}  // namespace kva::script

namespace kva {

CodeNodeSP parseScript(const std::string& text) {
    script::Parser parser(text);
    return parser.parseWholeScript();
}

CodeNodeSP parseExpression(const std::string& text) {
    script::Parser parser(text);
    return parser.parseWholeExpression();
}

}  // namespace kva
