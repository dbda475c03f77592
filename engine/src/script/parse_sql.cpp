// SQL grammar: select/exec, update, delete and insert, each into one SqlNode.
#include "kva/core/scalar.h"
#include "parser_internal.h"

namespace kva::script {

// A clause word at the start of a line goes on with the statement above, unless what follows
// shows it is a name starting a statement of its own (limit = 5, where[0], from.x).
bool Parser::atClause(Kw kw) const {
    if (!isKw(kw)) return false;
    if (!tok().nl_before || !ctx_.newline_ends) return true;
    switch (peek(1).type) {
        case Tok::Assign: case Tok::PlusAssign: case Tok::MinusAssign: case Tok::StarAssign:
        case Tok::SlashAssign: case Tok::LBracket: case Tok::Dot: case Tok::Comma:
            return false;
        default: return true;
    }
}

ObjectPtr<SqlNode> Parser::beginSql(SqlKind kind, int keywords) {
    const Token& at = tok();
    ObjectPtr<SqlNode> sql(new SqlNode(kind, at.line, at.column));
    for (int k = 0; k < keywords; ++k) advance();
    ctx_.stop_at_assign = false;
    ++ctx_.sql_depth;
    return sql;
}

// select -> ('select' | 'exec') ['top' count [':' count]] column { ',' column }
//           ['from' expr] tail
// Clause words may start a following line: the clauses of one statement go on until a
// word that is none of them.
CodeNodeSP Parser::parseSelect() {
    const Token& at = tok();
    ContextGuard guard(*this);
    ObjectPtr<SqlNode> sql = beginSql(at.kw == Kw::Select ? SqlKind::Select : SqlKind::Exec, 1);
    if (isKw(Kw::Top)) {
        advance();
        sql->top.push_back(parseSqlCount("top"));
        if (accept(Tok::Colon)) sql->top.push_back(parseSqlCount(":"));
    }
    if (isKw(Kw::From)) error("expected a column after '" + std::string(text(at)) + "' but found 'from'");
    do {
        sql->columns.push_back(parseSqlColumn());
    } while (accept(Tok::Comma));
    if (atClause(Kw::From)) {
        advance();
        sql->from = parseExpr(PREC_LAMBDA);
    }
    parseSqlTail(*sql, true);
    if (sql->updateDepth() > MAX_TREE_DEPTH) error("expression nested too deeply");
    return sql;
}

// tail -> ['where' expr { ',' expr }]
//         ['group' 'by' list | 'context' 'by' list ['csort' keys]]
//         ['having' expr] ['order' 'by' keys] ['limit' count [',' count]]
void Parser::parseSqlTail(SqlNode& sql, bool allow_order) {
    if (atClause(Kw::Where)) {
        advance();
        do {
            sql.where.push_back(parseExpr(PREC_LAMBDA));
        } while (accept(Tok::Comma));
    }
    if (isKw(Kw::Group) && isKw(peek(1), Kw::By)) {
        advance();
        advance();
        sql.grouping = SqlGrouping::GroupBy;
        sql.group_by = parseSqlList();
    } else if (isKw(Kw::Context) && isKw(peek(1), Kw::By)) {
        advance();
        advance();
        sql.grouping = SqlGrouping::ContextBy;
        sql.group_by = parseSqlList();
        if (allow_order && atClause(Kw::Csort)) {
            advance();
            sql.csort = parseOrderKeys();
        }
    }
    if (!allow_order) return;
    if (atClause(Kw::Having)) {
        advance();
        sql.having = parseExpr(PREC_LAMBDA);
    }
    if (isKw(Kw::Order) && isKw(peek(1), Kw::By)) {
        advance();
        advance();
        sql.order_by = parseOrderKeys();
    }
    if (atClause(Kw::Limit)) {
        advance();
        sql.limit.push_back(parseSqlCount("limit"));
        if (accept(Tok::Comma)) sql.limit.push_back(parseSqlCount(","));
    }
}

// column -> expr ['as' NAME]
CodeNodeSP Parser::parseSqlColumn() {
    const Token& at = tok();
    CodeNodeSP expr = parseExpr(PREC_LAMBDA);
    if (!atClause(Kw::As)) return expr;
    advance();
    std::string alias = expectName("as");
    return make<AliasNode>(at, expr, std::move(alias));
}

std::vector<CodeNodeSP> Parser::parseSqlList() {
    std::vector<CodeNodeSP> items;
    do {
        items.push_back(parseSqlColumn());
    } while (accept(Tok::Comma));
    return items;
}

// keys -> expr ['asc' | 'desc'] { ',' expr ['asc' | 'desc'] }
std::vector<SqlOrderKey> Parser::parseOrderKeys() {
    std::vector<SqlOrderKey> keys;
    do {
        SqlOrderKey key;
        key.expr = parseExpr(PREC_LAMBDA);
        if (atClause(Kw::Asc)) {
            advance();
        } else if (atClause(Kw::Desc)) {
            advance();
            key.ascending = false;
        }
        keys.push_back(std::move(key));
    } while (accept(Tok::Comma));
    return keys;
}

// count -> ['-'] (INTEGER | NAME | '(' expr ')'): one token, so `top 5 x` keeps x a column.
CodeNodeSP Parser::parseSqlCount(const char* after) {
    const Token& at = tok();
    const bool negative = accept(Tok::Minus);
    const Token& t = tok();
    if (t.type == Tok::Literal && !t.lit_null && !t.lit_vector &&
        (t.lit_type == DT_SHORT || t.lit_type == DT_INT || t.lit_type == DT_LONG)) {
        Token number = t;
        if (negative) number.ival = -number.ival;
        advance();
        return make<LiteralNode>(at, literalValue(number));
    }
    CodeNodeSP node;
    if (t.type == Tok::Ident && !isReserved(t.kw) && !isClauseWord(t.kw)) {
        advance();
        node = make<NameNode>(t, std::string(text(t)));
    } else if (t.type == Tok::LParen) {
        node = parseParen();
    } else {
        error(std::string("expected a number after '") + after + "' but found " + tokenName(t));
    }
    if (negative) node = make<UnaryNode>(at, UnaryOp::Neg, node);
    return node;
}

// table -> NAME ['::' NAME]
CodeNodeSP Parser::parseTableName() {
    const Token& at = tok();
    std::string after(text(tokens_[pos_ - 1]));
    std::string name = expectName(after.c_str());
    if (!accept(Tok::ColonColon)) return make<NameNode>(at, std::move(name));
    std::string member = expectName("::");
    return make<NameNode>(at, std::move(name), std::move(member));
}

// update -> 'update' table 'set' NAME '=' expr { ',' NAME '=' expr }
//           ['where' ...] ['group' 'by' ... | 'context' 'by' ...]
CodeNodeSP Parser::parseUpdate() {
    ContextGuard guard(*this);
    ObjectPtr<SqlNode> sql = beginSql(SqlKind::Update, 1);
    sql->from = parseTableName();
    expectKw(Kw::Set, "set");
    do {
        SqlSetItem item;
        item.column = expectName(sql->set_items.empty() ? "set" : ",");
        expect(Tok::Assign, "=");
        item.value = parseExpr(PREC_LAMBDA);
        sql->set_items.push_back(std::move(item));
    } while (accept(Tok::Comma));
    parseSqlTail(*sql, false);
    if (sql->updateDepth() > MAX_TREE_DEPTH) error("expression nested too deeply");
    return sql;
}

// delete -> 'delete' 'from' table ['where' expr { ',' expr }]
CodeNodeSP Parser::parseDelete() {
    ContextGuard guard(*this);
    ObjectPtr<SqlNode> sql = beginSql(SqlKind::Delete, 2);
    sql->from = parseTableName();
    if (atClause(Kw::Where)) {
        advance();
        do {
            sql->where.push_back(parseExpr(PREC_LAMBDA));
        } while (accept(Tok::Comma));
    }
    if (sql->updateDepth() > MAX_TREE_DEPTH) error("expression nested too deeply");
    return sql;
}

// insert -> 'insert' 'into' table ['(' NAME { ',' NAME } ')'] 'values' row { ',' row }
// row -> '(' expr { ',' expr } ')'
CodeNodeSP Parser::parseInsert() {
    ContextGuard guard(*this);
    ObjectPtr<SqlNode> sql = beginSql(SqlKind::Insert, 2);
    sql->from = parseTableName();
    if (is(Tok::LParen)) {
        const std::size_t open = pos_;
        advance();
        do {
            sql->insert_columns.push_back(expectName(sql->insert_columns.empty() ? "(" : ","));
        } while (accept(Tok::Comma));
        expectClose(Tok::RParen, ")", open);
    }
    expectKw(Kw::Values, "values");
    do {
        if (!is(Tok::LParen)) error("expected '(' to start a row of values but found " + tokenName(tok()));
        const std::size_t open = pos_;
        advance();
        std::vector<CodeNodeSP> row = parseArgs(Tok::RParen, ")", false);
        if (row.empty()) errorAt(open, "empty row of values");
        if (!sql->insert_columns.empty() && row.size() != sql->insert_columns.size()) {
            errorAt(open, std::to_string(row.size()) + " values for " + std::to_string(sql->insert_columns.size()) +
                              " columns");
        }
        sql->insert_rows.push_back(std::move(row));
    } while (accept(Tok::Comma));
    if (sql->updateDepth() > MAX_TREE_DEPTH) error("expression nested too deeply");
    return sql;
}

}  // namespace kva::script
