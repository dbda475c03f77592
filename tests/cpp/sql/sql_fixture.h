// Shared helpers of the SQL suites: a session holding a small quotes table, and value text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kva/container/table.h"
#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "kva/runtime/session.h"

namespace kva::test {

/// A table as "name TYPE [cells] | ..." column by column; other values as "TYPE text".
inline std::string describeValue(const ConstantSP& value) {
    if (!value) return "<none>";
    if (!value->isTable()) return Util::getDataTypeString(value->getType()) + " " + value->getString();
    const auto& table = static_cast<const Table&>(*value);
    std::string text;
    for (INDEX c = 0; c < table.columns(); ++c) {
        if (c) text += " | ";
        ConstantSP column = table.getColumn(c);
        text += table.getColumnName(static_cast<int>(c)) + " " + Util::getDataTypeString(column->getType()) + " " +
                column->getString();
    }
    return text;
}

/// Six quotes in t: two rows of a, two of b, one of each of a few other symbols.
constexpr const char* QUOTES =
    "t = table(1 2 3 4 5 6 as id, `a`b`a`b`a`c as sym, 1.0 2.0 3.0 4.0 5.0 6.0 as px, "
    "10 20 30 40 50 60 as qty)";

/// A (script, expected value text) case; an expected text starting with "!" is an error
/// message fragment.
struct SqlCase {
    const char* name;
    const char* script;
    const char* expected;
};

inline std::string caseName(const ::testing::TestParamInfo<SqlCase>& info) { return info.param.name; }

class SqlSessionTest : public ::testing::Test {
protected:
    void SetUp() override { KelvadbLib::execute(session_, QUOTES); }

    std::string run(const std::string& script) {
        try {
            return describeValue(KelvadbLib::execute(session_, script));
        } catch (const std::exception& e) {
            return std::string("!") + e.what();
        }
    }

    /// Check a case: the value's text, or (for "!...") that the error message contains it.
    void check(const SqlCase& c) {
        const std::string got = run(c.script);
        const std::string expected = c.expected;
        if (!expected.empty() && expected[0] == '!') {
            EXPECT_TRUE(!got.empty() && got[0] == '!' && got.find(expected.substr(1)) != std::string::npos)
                << c.script << "\n got: " << got;
        } else {
            EXPECT_EQ(got, expected) << c.script;
        }
    }

    SessionSP session_ = KelvadbLib::createSession();
};

}  // namespace kva::test
