// Moving sums and averages in context by: the one-pass kernel over all groups must give
// exactly what the built-in gives group by group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kva/container/basic_table.h"
#include "kva/vector/vector.h"
#include "sql_fixture.h"

namespace kva::test {
namespace {

// Groups of uneven sizes (squares mod 29: some keys never occur, some often, several
// shorter than the window), nulls scattered through both value columns.
class MovingByGroupTest : public ::testing::TestWithParam<SqlCase> {
protected:
    void SetUp() override {
        const INDEX n = 400;
        VectorSP k(Util::createVector(DT_INT, n, n));
        VectorSP v(Util::createVector(DT_DOUBLE, n, n));
        VectorSP iv(Util::createVector(DT_INT, n, n));
        for (INDEX i = 0; i < n; ++i) {
            k->setInt(i, static_cast<int>((static_cast<long long>(i) * i) % 29));
            if (i % 7 == 3) {
                v->setNull(i);
            } else {
                v->setDouble(i, static_cast<double>((i * 37) % 101) * 0.1 - 3.0);
            }
            if (i % 5 == 1) {
                iv->setNull(i);
            } else {
                iv->setInt(i, (i * 13) % 17 - 8);
            }
        }
        session_->setVariable("m", ConstantSP(new BasicTable({"k", "v", "iv"}, {k, v, iv})));
    }

    std::string run(const std::string& script) {
        try {
            return describeValue(KelvadbLib::execute(session_, script));
        } catch (const std::exception& e) {
            return std::string("!") + e.what();
        }
    }

    SessionSP session_ = KelvadbLib::createSession();
};

// script: a query with literal window arguments; expected: the same query with the window
// passed through variables w and p, which evaluates the built-in group by group.
TEST_P(MovingByGroupTest, MatchesGroupByGroupEvaluation) {
    const SqlCase& c = GetParam();
    KelvadbLib::execute(session_, std::string("w = 3; p = 2; z = 0"));
    const std::string fast = run(c.script);
    const std::string general = run(c.expected);
    EXPECT_EQ(fast, general) << c.script;
}

const SqlCase MOVING_CASES[] = {
    {"MavgDouble", "select k, mavg(v, 3) as a from m context by k", "select k, mavg(v, w) as a from m context by k"},
    {"MavgMinPeriods", "select mavg(v, 3, 2) as a from m context by k", "select mavg(v, w, p) as a from m context by k"},
    {"MsumDouble", "select msum(v, 3) as s from m context by k", "select msum(v, w) as s from m context by k"},
    {"MsumMinPeriods", "select msum(v, 3, 2) as s from m context by k", "select msum(v, w, p) as s from m context by k"},
    {"MavgIntWithNulls", "select mavg(iv, 3) as a from m context by k", "select mavg(iv, w) as a from m context by k"},
    {"MsumIntStaysLong", "select msum(iv, 3) as s from m context by k", "select msum(iv, w) as s from m context by k"},
    {"WindowOfOne", "select mavg(v, 1) as a from m context by k", "select mavg(v, w - 2) as a from m context by k"},
    {"ExpressionArgument", "select mavg(v * 2 + iv, 3) as a from m context by k",
     "select mavg(v * 2 + iv, w) as a from m context by k"},
    {"Csort", "select k, mavg(v, 3) as a from m context by k csort v desc",
     "select k, mavg(v, w) as a from m context by k csort v desc"},
    {"Where", "select mavg(v, 3) as a from m where iv > 0 context by k",
     "select mavg(v, w) as a from m where iv > 0 context by k"},
    {"TwoKeys", "select mavg(v, 3) as a from m context by k, iv > 0",
     "select mavg(v, w) as a from m context by k, iv > 0"},
    {"LimitPerGroup", "select mavg(v, 3) as a from m context by k limit 2",
     "select mavg(v, w) as a from m context by k limit 2"},
    {"ZeroWindowRefused", "select mavg(v, 0) as a from m context by k", "select mavg(v, z) as a from m context by k"},
    {"MinPeriodsAboveWindowRefused", "select msum(v, 3, 4) as a from m context by k",
     "select msum(v, w, w + 1) as a from m context by k"},
    {"NoRows", "select mavg(v, 3) as a from m where k > 100 context by k",
     "select mavg(v, w) as a from m where k > 100 context by k"},
};
INSTANTIATE_TEST_SUITE_P(Sql, MovingByGroupTest, ::testing::ValuesIn(MOVING_CASES), caseName);

// The kernel against hand-worked values, so a fault shared by both paths shows too.
TEST_F(SqlSessionTest, MovingAverageByGroupHandWorked) {
    check({"Mavg",
           "x = table(1 2 1 2 1 2 1 as g, 1.0 10.0 NULL 20.0 3.0 30.0 5.0 as v); "
           "select g, mavg(v, 2, 1) as a, msum(v, 2) as s from x context by g",
           "g INT [1,1,1,1,2,2,2] | a DOUBLE [1,1,3,4,10,15,25] | s DOUBLE [,,,8,,30,50]"});
}

}  // namespace
}  // namespace kva::test
