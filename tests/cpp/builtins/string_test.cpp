// Text functions: scalars and vectors, nulls (the empty text), type kept, refused arguments.
#include "builtin_cases.h"

namespace kva::test {
namespace {

// A null string is the empty text: strlen gives 0 and upper keeps it as "". strlen counts UTF-8
// bytes, so "é" has length 2. lower on a SYMBOL vector keeps the SYMBOL type.
TEST(StringTest, CaseTable) {
    // substr counts from 0 and takes an optional length: "hello" from 1 for 3 gives "ell", and a
    // start past the end gives empty. strReplace scans left to right without overlap, so "aaa"
    // with "aa" becomes "ba". strpos gives a 0-based index or -1. split with no separator breaks
    // on whitespace runs and drops empty parts, but with ";" it keeps them. concat of one vector
    // joins every cell and skips the null.
    runCases({
        {"strlen", {"STRING [abc,,é]"}, "INT [3,0,2]"},
        {"strlen", {"STRING hello"}, "INT 5"},
        {"upper", {"STRING [aBc,]"}, "STRING [\"ABC\",\"\"]"},
        {"lower", {"SYMBOL [AbC]"}, "SYMBOL [\"abc\"]"},
        {"substr", {"STRING hello", "INT 1", "INT 3"}, "STRING ell"},
        {"substr", {"STRING hello", "INT 3"}, "STRING lo"},
        {"substr", {"STRING hi", "INT 5"}, "STRING "},
        {"left", {"STRING [hello,hi]", "INT 3"}, "STRING [\"hel\",\"hi\"]"},
        {"right", {"STRING hello", "INT 2"}, "STRING lo"},
        {"trim", {"STRING   a b  "}, "STRING a b"},
        {"ltrim", {"STRING   a "}, "STRING a "},
        {"rtrim", {"STRING  a  "}, "STRING  a"},
        {"strReplace", {"STRING aXbXc", "STRING X", "STRING --"}, "STRING a--b--c"},
        {"strReplace", {"STRING aaa", "STRING aa", "STRING b"}, "STRING ba"},
        {"startsWith", {"STRING [abc,xbc,]", "STRING ab"}, "BOOL [true,false,false]"},
        {"endsWith", {"STRING abc", "STRING bc"}, "BOOL true"},
        {"strpos", {"STRING [hello,abc]", "STRING l"}, "INT [2,-1]"},
        {"split", {"STRING a;b;;c", "STRING ;"}, "STRING [\"a\",\"b\",\"\",\"c\"]"},
        {"split", {"STRING   a  b "}, "STRING [\"a\",\"b\"]"},
        {"concat", {"STRING ab", "STRING cd"}, "STRING abcd"},
        {"concat", {"STRING [a,b]", "STRING !"}, "STRING [\"a!\",\"b!\"]"},
        {"concat", {"STRING [a,,c]"}, "STRING ac"},
    });
}

TEST(StringTest, SplitOfAVectorGivesOnePartListPerText) {
    // For a vector input split returns an ANY vector holding one part list per text.
    ConstantSP parts = callLit("split", {"STRING [a b,c]"});
    ASSERT_EQ(parts->getType(), DT_ANY);
    EXPECT_EQ(parts->size(), 2);
    EXPECT_EQ(parts->get(0)->getString(), "[\"a\",\"b\"]");
}

TEST(StringTest, RefusedArguments) {
    // An empty search text in strReplace is refused as argument 2, and concat refuses two vectors
    // of different lengths.
    runErrorCases({
        {"strlen", {"INT 5"}, "argument 1 to be a STRING"},
        {"substr", {"STRING abc", "INT -1"}, "argument 2"},
        {"strReplace", {"STRING abc", "STRING ", "STRING x"}, "argument 2"},
        {"concat", {"STRING [a,b]", "STRING [c]"}, "same length"},
        {"startsWith", {"STRING a", "INT 1"}, "argument 2"},
    });
}

}  // namespace
}  // namespace kva::test
