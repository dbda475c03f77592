// The recursive-descent parser over the token array; split over parse_expr.cpp,
// parse_stmt.cpp and parse_sql.cpp by grammar area.
//
// Context: three flags change how tokens read, and every bracketed construct resets them
// through ContextGuard: newline_ends (a line end may end the expression: statement level
// and blocks, not inside brackets), quote_top (a '>' closes the <quote> being read) and
// stop_at_assign ('=' ends the left side of an assignment instead of meaning equality).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grammar_internal.h"
#include "kva/script/ast.h"
#include "kva/script/parser.h"
#include "lexer_internal.h"

namespace kva::script {

class Parser {
public:
    explicit Parser(std::string_view source);

    CodeNodeSP parseWholeScript();
    CodeNodeSP parseWholeExpression();

private:
    struct Context {
        bool newline_ends = true;
        bool quote_top = false;
        bool stop_at_assign = false;
        int sql_depth = 0;
    };

    // Restores the context on scope exit.
    class ContextGuard {
    public:
        explicit ContextGuard(Parser& parser) : parser_(parser), saved_(parser.ctx_) {}
        ~ContextGuard() { parser_.ctx_ = saved_; }
        ContextGuard(const ContextGuard&) = delete;
        ContextGuard& operator=(const ContextGuard&) = delete;

    private:
        Parser& parser_;
        Context saved_;
    };

    // Bounds the recursion of the parser itself (nested brackets, unary chains).
    class NestGuard {
    public:
        explicit NestGuard(Parser& parser);
        ~NestGuard() { --parser_.nesting_; }
        NestGuard(const NestGuard&) = delete;
        NestGuard& operator=(const NestGuard&) = delete;

    private:
        Parser& parser_;
    };

    // Token access.
    const Token& tok() const { return tokens_[pos_]; }
    const Token& peek(std::size_t k = 1) const {
        return pos_ + k < tokens_.size() ? tokens_[pos_ + k] : tokens_.back();
    }
    bool is(Tok type) const { return tok().type == type; }
    bool isKw(Kw kw) const { return tok().type == Tok::Ident && tok().kw == kw; }
    static bool isKw(const Token& t, Kw kw) { return t.type == Tok::Ident && t.kw == kw; }
    void advance() {
        if (pos_ + 1 < tokens_.size()) ++pos_;
    }
    bool accept(Tok type) {
        if (!is(type)) return false;
        advance();
        return true;
    }
    std::string_view text(const Token& t) const { return source_.substr(t.offset, t.length); }
    std::string tokenName(const Token& t) const;

    // Errors name the current token and the text just before it.
    [[noreturn]] void errorAt(std::size_t index, const std::string& what) const;
    [[noreturn]] void error(const std::string& what) const { errorAt(pos_, what); }
    [[noreturn]] void unexpected() const;
    void expect(Tok type, const char* shown);
    void expectKw(Kw kw, const char* shown);
    /// Expect the token that closes the bracket opened at open_index.
    void expectClose(Tok type, const char* shown, std::size_t open_index);
    std::string expectName(const char* after);

    /// True when a line end before the current token ends the expression being read.
    bool lineEnds() const;
    static bool startsStatement(const Token& t);
    bool startsOperand(const Token& t) const;
    bool atInfixName() const;

    template <class T, class... Args>
    ObjectPtr<T> make(const Token& at, Args&&... args) {
        ObjectPtr<T> node(new T(std::forward<Args>(args)..., at.line, at.column));
        if (node->updateDepth() > MAX_TREE_DEPTH) error("expression nested too deeply");
        return node;
    }

    // Statements (parse_stmt.cpp).
    CodeNodeSP parseStatements(bool braces, std::size_t open_index);
    CodeNodeSP parseStatement();
    CodeNodeSP parseBlock(const char* what);
    CodeNodeSP parseSimpleStatement();
    void checkTarget(const CodeNodeSP& target, std::size_t index) const;
    CodeNodeSP parseIf();
    CodeNodeSP parseFor();
    CodeNodeSP parseWhile();
    CodeNodeSP parseDoWhile();
    CodeNodeSP parseTry();
    CodeNodeSP parseJump(NodeKind kind);
    CodeNodeSP parseShare();
    CodeNodeSP parseUndef();
    CodeNodeSP parseParenthesized(CodeNodeSP (Parser::*inner)());
    CodeNodeSP parseFullExpression() { return parseExpr(PREC_STATEMENT); }

    // Expressions (parse_expr.cpp).
    CodeNodeSP parseExpr(int min_prec);
    CodeNodeSP parseUnary();
    CodeNodeSP parseCasts(CodeNodeSP operand);
    CodeNodeSP parseCastType();
    CodeNodeSP parsePostfix(CodeNodeSP base);
    CodeNodeSP parsePrimary();
    CodeNodeSP parseLiterals();
    CodeNodeSP parseParen();
    CodeNodeSP parseVectorLiteral();
    CodeNodeSP parseDict();
    CodeNodeSP parseFunctionDef();
    CodeNodeSP parseLambda(const Token& at, std::vector<Parameter> params);
    std::vector<Parameter> lambdaParams(const std::vector<CodeNodeSP>& items, std::size_t index) const;
    CodeNodeSP parseMetaQuote();
    CodeNodeSP parseCaseWhen();
    std::vector<CodeNodeSP> parseArgs(Tok close, const char* shown, bool allow_empty_items);
    ConstantSP literalValue(const Token& t) const;
    bool foldsNegative() const;

    // SQL (parse_sql.cpp).
    bool atClause(Kw kw) const;
    CodeNodeSP parseSelect();
    CodeNodeSP parseUpdate();
    CodeNodeSP parseDelete();
    CodeNodeSP parseInsert();
    CodeNodeSP parseTableName();
    CodeNodeSP parseSqlCount(const char* after);
    CodeNodeSP parseSqlColumn();
    std::vector<CodeNodeSP> parseSqlList();
    std::vector<SqlOrderKey> parseOrderKeys();
    void parseSqlTail(SqlNode& sql, bool allow_order);
    /// Open a SQL statement at the current token: skip its keywords words, enter SQL
    /// context (the caller's ContextGuard restores it) and make the node at the statement's
    /// position.
    ObjectPtr<SqlNode> beginSql(SqlKind kind, int keywords);

    std::string_view source_;
    LexResult lexed_;
    std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
    Context ctx_;
    int nesting_ = 0;
};

}  // namespace kva::script
