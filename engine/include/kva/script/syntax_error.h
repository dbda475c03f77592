// SyntaxError: the failure of the lexer and the parser, with the position it names.
#pragma once

#include <string>

#include "kva/core/api.h"
#include "kva/core/exceptions.h"

namespace kva {

/// A script that does not parse. The message reads
/// "Syntax Error: [line L, column C] <what> near '<text>'".
class KVA_API SyntaxError : public RuntimeException {
public:
    SyntaxError(std::string message, int line, int column)
        : RuntimeException(std::move(message)), line_(line), column_(column) {}
    ~SyntaxError() override;

    int line() const noexcept { return line_; }
    int column() const noexcept { return column_; }

private:
    int line_;
    int column_;
};

}  // namespace kva
