// Operator precedence shared by the parser and the printer, so both agree on grouping.
#pragma once

#include "kva/script/ast.h"

namespace kva::script {

// Binding strength, weakest first. A child printed where a stronger level is needed gets
// parentheses; the parser reads operators of level >= the level it was asked for.
enum Prec : int {
    PREC_STATEMENT = 0,  // select/exec and anything else that may only stand alone
    PREC_LAMBDA = 1,     // x -> body, expr as name; also the level of list elements
    PREC_OR = 2,
    PREC_AND = 3,
    PREC_COMPARE = 4,    // == != <> = < <= > >= and infix calls (a in b)
    PREC_BIT_OR = 5,
    PREC_BIT_XOR = 6,
    PREC_BIT_AND = 7,
    PREC_SHIFT = 8,
    PREC_ADD = 9,
    PREC_MUL = 10,
    PREC_RANGE = 11,
    PREC_PAIR = 12,
    PREC_UNARY = 13,
    PREC_CAST = 14,
    PREC_POSTFIX = 15,   // calls, indexing, members, and every primary
};

inline int binaryPrecedence(BinaryOp op) {
    switch (op) {
        case BinaryOp::Or: return PREC_OR;
        case BinaryOp::And: return PREC_AND;
        case BinaryOp::Eq: case BinaryOp::Ne: case BinaryOp::Lt: case BinaryOp::Le: case BinaryOp::Gt:
        case BinaryOp::Ge: return PREC_COMPARE;
        case BinaryOp::BitOr: return PREC_BIT_OR;
        case BinaryOp::BitXor: return PREC_BIT_XOR;
        case BinaryOp::BitAnd: return PREC_BIT_AND;
        case BinaryOp::Shl: case BinaryOp::Shr: return PREC_SHIFT;
        case BinaryOp::Add: case BinaryOp::Sub: return PREC_ADD;
        case BinaryOp::Mul: case BinaryOp::Div: case BinaryOp::Ratio: case BinaryOp::Mod: return PREC_MUL;
        case BinaryOp::Range: return PREC_RANGE;
        case BinaryOp::Pair: return PREC_PAIR;
    }
    return PREC_POSTFIX;
}

}  // namespace kva::script
