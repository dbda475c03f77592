// Builders and case-table plumbing shared by the built-in function suites.
//
// Values are written as short literals: "INT 5" (a scalar), "INT NULL" or "DOUBLE " (a null
// scalar), "INT [1,2,,4]" (a vector; an empty item is a null), "DECIMAL64.2 [1.25,,3]" (a
// decimal type with its scale), "STRING [a,b]", "DATE [2024.01.02,]". Results are described
// as "<TYPE> <print form>", e.g. "LONG 7" or "DOUBLE [1.5,,2]".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kva/builtins/registry.h"
#include "kva/core/constant.h"
#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"
#include "kva/core/temporal.h"
#include "kva/core/util.h"
#include "kva/runtime/function_def.h"
#include "kva/vector/matrix.h"
#include "kva/vector/vector.h"

namespace kva::test {

namespace detail {

inline ConstantSP scalarOf(int type, int scale, const std::string& item) {
    if (item.empty() || item == "NULL") {
        Constant* c = Util::createNullConstant(type, scale);
        return c ? ConstantSP(c) : ConstantSP(new Void(true, false));
    }
    switch (Util::getCategory(type)) {
        case LOGICAL: return ConstantSP(new Bool(item == "true" ? 1 : 0));
        case INTEGRAL: return ConstantSP(new Long(std::stoll(item)));
        case FLOATING: return ConstantSP(new Double(std::stod(item)));
        case LITERAL: return ConstantSP(new String(item, static_cast<DATA_TYPE>(type)));
        case TEMPORAL: {
            ConstantSP v = temporal::parse(type, item);
            if (!v) ADD_FAILURE() << "bad temporal literal " << item;
            return v;
        }
        case DENARY: {
            ConstantSP v(Util::createConstant(type, scale));
            v->setString(item);
            return v;
        }
        default: ADD_FAILURE() << "no literal form for type " << type; return ConstantSP();
    }
}

}  // namespace detail

/// A value from a literal (see the file comment).
inline ConstantSP lit(const std::string& text) {
    const auto space = text.find(' ');
    std::string type_name = text.substr(0, space);
    const std::string body = space == std::string::npos ? "" : text.substr(space + 1);
    int scale = 0;
    if (auto dot = type_name.find('.'); dot != std::string::npos) {
        scale = std::stoi(type_name.substr(dot + 1));
        type_name = type_name.substr(0, dot);
    }
    const int type = Util::getDataType(type_name);
    if (body.empty() || body.front() != '[') {
        ConstantSP v = detail::scalarOf(type, scale, body);
        // Integral literals are read as LONG; bring them to the asked width.
        if (v && v->getType() != type && Util::getCategory(type) == INTEGRAL) {
            VectorSP one(Util::createVector(type, 0, 1));
            one->append(v);
            return one->get(0);
        }
        return v;
    }
    VectorSP vector(Util::createVector(type, 0, 0, true, scale));
    std::string items = body.substr(1, body.size() - 2);
    if (!items.empty()) {
        std::size_t from = 0;
        while (true) {
            const auto comma = items.find(',', from);
            const std::string item = items.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            EXPECT_TRUE(vector->append(detail::scalarOf(type, scale, item))) << text;
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    return vector;
}

/// A vector literal as a vector handle.
inline VectorSP vec(const std::string& text) {
    ConstantSP v = lit(text);
    return VectorSP(v.cast<Vector>());
}

/// A columns x rows matrix over the cells of a vector literal, column after column.
inline ConstantSP matrixLit(INDEX columns, INDEX rows, const std::string& cells) {
    return ConstantSP(new Matrix(vec(cells), columns, rows));
}

/// "<TYPE> <print form>"; matrices add their shape: "DOUBLE 2x3 [cells]".
inline std::string describe(const ConstantSP& value) {
    if (!value) return "<empty>";
    std::string text = Util::getDataTypeString(value->getType()) + " ";
    if (value->isMatrix()) {
        text += std::to_string(value->rows()) + "x" + std::to_string(value->columns()) + " [";
        for (INDEX i = 0; i < value->size(); ++i) {
            if (i) text += ",";
            text += value->get(i / value->rows(), i % value->rows())->getString();
        }
        return text + "]";
    }
    if (value->isScalar() || value->isVector()) return text + value->getString();
    return text + Util::getDataFormString(value->getForm()) + " " + value->getString();
}

/// Call a registered built-in without a session.
inline ConstantSP callBuiltin(const std::string& name, std::vector<ConstantSP> args) {
    FunctionDefSP def = FunctionRegistry::instance().find(name);
    if (!def) throw RuntimeException("no built-in named " + name);
    return def->call(nullptr, args);
}

/// Call with every argument given as a literal.
inline ConstantSP callLit(const std::string& name, const std::vector<std::string>& args) {
    std::vector<ConstantSP> values;
    for (const std::string& a : args) values.push_back(lit(a));
    return callBuiltin(name, values);
}

/// Lower Util::BUF_SIZE for a scope so block loops cross many boundaries.
class SmallBlocks {
public:
    explicit SmallBlocks(int size) : saved_(Util::BUF_SIZE) { Util::BUF_SIZE = size; }
    ~SmallBlocks() { Util::BUF_SIZE = saved_; }

private:
    int saved_;
};

/// One row of a family's table: function, literal arguments, expected description.
struct Case {
    const char* function;
    std::vector<std::string> args;
    const char* expected;
};

/// One refused call: function, literal arguments, a fragment of the message.
struct ErrorCase {
    const char* function;
    std::vector<std::string> args;
    const char* fragment;
};

inline std::string callText(const char* function, const std::vector<std::string>& args) {
    std::string text = std::string(function) + "(";
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
    return text + ")";
}

/// Run every row, once with the normal block size and once with blocks of two elements.
inline void runCases(const std::vector<Case>& cases) {
    for (int block : {1024, 2}) {
        SmallBlocks blocks(block);
        for (const Case& c : cases) {
            SCOPED_TRACE(callText(c.function, c.args) + " with blocks of " + std::to_string(block));
            try {
                EXPECT_EQ(describe(callLit(c.function, c.args)), c.expected);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "threw: " << e.what();
            }
        }
    }
}

/// Each row must throw IllegalArgumentException naming its function, with the fragment.
inline void runErrorCases(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(callText(c.function, c.args));
        try {
            ConstantSP r = callLit(c.function, c.args);
            ADD_FAILURE() << "no error; result " << describe(r);
        } catch (const IllegalArgumentException& e) {
            EXPECT_EQ(e.getFunctionName(), c.function);
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "wrong exception: " << e.what();
        }
    }
}

}  // namespace kva::test
