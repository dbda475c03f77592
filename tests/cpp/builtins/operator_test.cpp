// Operators as functions: each name and operator key reaches the right operation.
#include "builtin_cases.h"

#include "kva/runtime/output.h"
#include "kva/runtime/session.h"

namespace kva::test {
namespace {

// Each operation is reached by name and by an operator key, the symbol followed by its operand
// count, so "-_2" subtracts and "-_1" negates.
TEST(OperatorTest, CaseTable) {
    // Integer div rounds toward negative infinity: -7 / 2 gives -4, not -3. ratio and the "\\_2"
    // key always give DOUBLE, so 7 by 2 is 3.5, and pow of two INTs is DOUBLE too. A SHORT shifted
    // left by 20 gives 0 because the result stays SHORT. cast takes a type name as STRING or an
    // INT, and 3.7 truncates to 3.
    runCases({
        {"add", {"INT [1,2]", "INT 10"}, "INT [11,12]"},
        {"+_2", {"INT 1", "INT 2"}, "INT 3"},
        {"sub", {"INT 5", "INT [1,2]"}, "INT [4,3]"},
        {"-_2", {"INT 5", "INT 7"}, "INT -2"},
        {"mul", {"INT 3", "INT 4"}, "INT 12"},
        {"multiply", {"DOUBLE 1.5", "INT 2"}, "DOUBLE 3"},
        {"*_2", {"INT 3", "INT 4"}, "INT 12"},
        {"div", {"INT 7", "INT 2"}, "INT 3"},
        {"/_2", {"INT -7", "INT 2"}, "INT -4"},
        {"ratio", {"INT 7", "INT 2"}, "DOUBLE 3.5"},
        {"\\_2", {"INT 7", "INT 2"}, "DOUBLE 3.5"},
        {"mod", {"INT 7", "INT 3"}, "INT 1"},
        {"%_2", {"INT 7", "INT 3"}, "INT 1"},
        {"pow", {"INT 2", "INT 10"}, "DOUBLE 1024"},
        {"neg", {"INT [1,]"}, "INT [-1,]"},
        {"-_1", {"DOUBLE 2.5"}, "DOUBLE -2.5"},
        {"abs", {"INT -3"}, "INT 3"},
        {"lt", {"INT [1,3]", "INT 2"}, "BOOL [true,false]"},
        {"<=_2", {"INT 2", "INT 2"}, "BOOL true"},
        {"gt", {"INT 1", "INT 2"}, "BOOL false"},
        {">=_2", {"INT 1", "INT 2"}, "BOOL false"},
        {"eq", {"STRING a", "STRING a"}, "BOOL true"},
        {"!=_2", {"INT 1", "INT 2"}, "BOOL true"},
        {"and", {"BOOL true", "BOOL false"}, "BOOL false"},
        {"||_2", {"BOOL true", "BOOL false"}, "BOOL true"},
        {"not", {"BOOL [true,false]"}, "BOOL [false,true]"},
        {"bitAnd", {"INT 6", "INT 3"}, "INT 2"},
        {"|_2", {"INT 6", "INT 3"}, "INT 7"},
        {"^_2", {"INT 6", "INT 3"}, "INT 5"},
        {"lshift", {"INT [1,3,]", "INT 2"}, "INT [4,12,]"},
        {"rshift", {"LONG -16", "INT 2"}, "LONG -4"},
        {"shl", {"SHORT 1", "INT [1,20]"}, "SHORT [2,0]"},
        {"at", {"INT [10,20,30]", "INT 1"}, "INT 20"},
        {"in", {"INT [1,5]", "INT [1,2,3]"}, "BOOL [true,false]"},
        {"cast", {"INT 3", "STRING DOUBLE"}, "DOUBLE 3"},
        {"cast", {"DOUBLE 3.7", "INT 4"}, "INT 3"},
        {"copy", {"INT [1,2]"}, "INT [1,2]"},
    });
}

TEST(OperatorTest, PairAndVersion) {
    // pair of two scalars must build a value that reports itself as a pair.
    ConstantSP p = callLit("pair", {"INT 1", "INT 3"});
    EXPECT_TRUE(p->isPair());
    // version takes no arguments. When the text has no space, find returns npos and substr keeps
    // the whole string, so the check is that the part before the first space is not empty.
    const std::string version = callBuiltin("version", {})->getString();
    EXPECT_FALSE(version.empty());
    EXPECT_NE(version.substr(0, version.find(' ')), "");
}

TEST(OperatorTest, IncompatibleOperandsKeepTheOperatorsException) {
    // A type clash in add escapes as the operator's own IncompatibleTypeException rather than an
    // argument error. The rows below do use argument errors: for example, a shift count vector of
    // length 1 against two elements is refused.
    EXPECT_THROW(callLit("add", {"INT 1", "STRING a"}), IncompatibleTypeException);
    runErrorCases({
        {"cast", {"INT 1", "STRING NOSUCHTYPE"}, "argument 2"},
        {"lshift", {"DOUBLE 1", "INT 1"}, "argument 1"},
        {"rshift", {"INT [1,2]", "INT [1]"}, "shift count per element"},
    });
}

// An output that keeps what print writes.
class CapturingOutput : public DummyOutput {
public:
    // Records each printed text in call order and returns true, so print carries on with the next
    // argument.
    bool print(const std::string& text) override {
        lines.push_back(text);
        return true;
    }
    // Filled by print and read by the test once the call returns.
    std::vector<std::string> lines;
};

TEST(OperatorTest, PrintWritesOneLinePerArgumentToTheSessionOutput) {
    Session session;
    // The object is wrapped in an OutputSP for the session. The raw pointer is kept only to read
    // lines afterwards, so it must not be deleted here.
    auto* output = new CapturingOutput();
    session.setOutput(OutputSP(output));
    std::vector<ConstantSP> args{lit("INT [1,2]"), lit("STRING hi")};
    // print is called through the registry with the session's heap, so it writes to the capturing
    // output. Each argument gives one line: the vector as [1,2] and the string without quotes. The
    // call returns the nothing value.
    ConstantSP r = FunctionRegistry::instance().find("print")->call(session.getHeap(), args);
    EXPECT_TRUE(r->isNothing());
    EXPECT_EQ(output->lines, (std::vector<std::string>{"[1,2]", "hi"}));
}

}  // namespace
}  // namespace kva::test
