// STRING and BLOB vectors: bulk appends and getters, nulls, edits and the print form.
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "strvector_fixture.h"

namespace kva::test {
namespace {

using namespace std::string_literals;

// Texts of every shape that matters: empty (the null), 22 bytes (last inline length),
// 23+ bytes (heap buffer), zero bytes inside, plain short.
std::vector<std::string> mixedTexts(int count, bool with_zero_bytes) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        // Cycle of five shapes by i % 5: empty, 22 bytes with a varying last letter, a long heap
        // text, a text with a zero byte when asked for, and a short plain text.
        switch (i % 5) {
            case 0: texts.emplace_back(); break;
            case 1: texts.push_back(std::string(21, 'a') + char('a' + i % 26)); break;
            case 2: texts.push_back("a longer text that lives on the heap #" + std::to_string(i)); break;
            // The s suffix makes a std::string literal, so the zero byte and the "cd" after it are
            // kept.
            case 3: texts.push_back(with_zero_bytes ? "ab\0cd"s + std::to_string(i) : "abcd" + std::to_string(i)); break;
            default: texts.push_back("s" + std::to_string(i));
        }
    }
    return texts;
}

// The four element types the bulk appendString overloads take.
enum class AppendForm { StdString, CharPointer, StringView, Kelva };

std::string formName(AppendForm form) {
    switch (form) {
        case AppendForm::StdString: return "StdString";
        case AppendForm::CharPointer: return "CharPointer";
        case AppendForm::StringView: return "StringView";
        case AppendForm::Kelva: return "Kelva";
    }
    return "?";
}

void PrintTo(AppendForm form, std::ostream* os) { *os << formName(form); }

// Each run gets SmallBlocks, with Util::BUF_SIZE lowered to 7, plus one append form and one text
// type.
class StringAppendForms : public SmallBlocks, public ::testing::WithParamInterface<std::tuple<AppendForm, DATA_TYPE>> {};

// Each bulk form must land every text unchanged across many small blocks; only the
// NUL-terminated form cannot carry zero bytes.
TEST_P(StringAppendForms, KeepsEveryTextAcrossBlocks) {
    const auto [form, type] = GetParam();
    // A c_str pointer ends at its first zero byte, so the CharPointer form gets texts without zero
    // bytes.
    const bool zero_bytes = form != AppendForm::CharPointer;
    // 1030 = 147 * 7 + 1, so the bulk path crosses 147 full blocks of 7 and ends on a partial one.
    const std::vector<std::string> texts = mixedTexts(1030, zero_bytes);
    VectorSP v(createStringVector(type, 0, 0));
    ASSERT_FALSE(v->readNullFlag());

    bool appended = false;
    switch (form) {
        case AppendForm::StdString: appended = v->appendString(texts.data(), 1030); break;
        case AppendForm::CharPointer: {
            std::vector<const char*> ptrs;
            for (const auto& t : texts) ptrs.push_back(t.c_str());
            appended = v->appendString(ptrs.data(), 1030);
            break;
        }
        case AppendForm::StringView: {
            std::vector<std::string_view> views(texts.begin(), texts.end());
            appended = v->appendString(views.data(), 1030);
            break;
        }
        case AppendForm::Kelva: {
            std::vector<KelvaString> cells;
            for (const auto& t : texts) cells.emplace_back(t.data(), t.size());
            appended = v->appendString(cells.data(), 1030);
            break;
        }
    }
    ASSERT_TRUE(appended);
    ASSERT_EQ(v->size(), 1030);
    EXPECT_EQ(v->getType(), type);
    EXPECT_EQ(v->getCategory(), LITERAL);
    // Every fifth text is empty, which is the null for these types, so the flag must be set after
    // the append.
    EXPECT_TRUE(v->readNullFlag());
    for (int i = 0; i < 1030; ++i) {
        ASSERT_EQ(v->getString(i), texts[i]) << "element " << i;
        ASSERT_EQ(v->isNull(i), texts[i].empty()) << "element " << i;
    }

    // The run getter reads the same texts, with their full length.
    std::vector<std::string_view> views(1030);
    // The run getter fills string_views over the cells; comparing them with the std::string texts
    // checks full lengths, zero bytes included.
    ASSERT_TRUE(ConstantSP(v)->getString(0, 1030, views.data()));
    for (int i = 0; i < 1030; ++i) ASSERT_EQ(views[i], texts[i]);
}

INSTANTIATE_TEST_SUITE_P(Forms, StringAppendForms,
                         ::testing::Combine(::testing::Values(AppendForm::StdString, AppendForm::CharPointer,
                                                              AppendForm::StringView, AppendForm::Kelva),
                                            ::testing::Values(DT_STRING, DT_BLOB)),
                         [](const auto& info) {
                             // Test names join the form with the type, as in StringViewBlob.
                             return formName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == DT_BLOB ? "Blob" : "String");
                         });

TEST(StringVector, BlobKeepsZeroBytesThroughEveryReader) {
    // The std::string literal keeps the leading and inner zero bytes a C string would lose.
    const std::string bytes = "\0\x01\xff\0tail"s;
    VectorSP v = textVector(DT_BLOB, {bytes, "x"});
    // The reference's size is the full byte count, not the length up to the first zero byte.
    EXPECT_EQ(v->getStringReference(0).size(), bytes.size());
    EXPECT_EQ(v->getString(0), bytes);
    ConstantSP element = v->get(0);
    EXPECT_EQ(element->getType(), DT_BLOB);
    EXPECT_EQ(element->getString(), bytes);
    EXPECT_FALSE(v->isNull(0)) << "a text of zero bytes is not the empty string";
}

TEST(StringVector, CharPointersPointIntoCellsAndAreTerminated) {
    VectorSP v = textVector(DT_STRING, {"short", std::string(40, 'L'), ""});
    char* ptrs[3] = {};
    // The returned pointers must be the cells' own c_str buffers, for short, long and empty texts
    // alike, each terminated at the text's length.
    char** got = v->getStringConst(0, 3, ptrs);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i], v->getStringReference(i).c_str()) << "no copy for element " << i;
        EXPECT_EQ(std::strlen(got[i]), v->getString(i).size());
    }
    // Start 2 with length 2 runs past the three elements; this getter throws, where append over a
    // bad range returns false.
    EXPECT_THROW(v->getStringConst(2, 2, ptrs), RuntimeException);
}

TEST(StringVector, ElementScalarsCarryTheVectorType) {
    for (DATA_TYPE type : {DT_STRING, DT_BLOB}) {
        VectorSP v = textVector(type, {"abc"});
        ConstantSP s = v->get(0);
        EXPECT_TRUE(s->isScalar());
        EXPECT_EQ(s->getType(), type);
        EXPECT_EQ(s->getString(), "abc");
        // Index 1 lies past the only element, so get throws.
        EXPECT_THROW(v->get(1), RuntimeException);
    }
}

TEST(StringVector, AppendTakesTextValuesAndRefusesOthers) {
    VectorSP v = textVector(DT_STRING, {"a"});
    EXPECT_TRUE(v->append(ConstantSP(new String("b"s))));
    // Start 1, length 2 takes "d" and "e" from a SYMBOL vector; SYMBOL, BLOB and null values are
    // all accepted as texts.
    EXPECT_TRUE(v->append(textVector(DT_SYMBOL, {"c", "d", "e"}), 1, 2));
    EXPECT_TRUE(v->append(textVector(DT_BLOB, {"f"})));
    // A null value appends the empty string, which sets the null flag.
    EXPECT_TRUE(v->append(Expression::null_));
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"a", "b", "d", "e", "f", ""}));
    EXPECT_TRUE(v->readNullFlag());

    // Refusals change nothing.
    EXPECT_FALSE(v->append(ConstantSP(new Int(5))));
    EXPECT_FALSE(v->append(intVector({1, 2})));
    // Start 0 with length 2 runs past a one-element source.
    EXPECT_FALSE(v->append(textVector(DT_STRING, {"x"}), 0, 2)) << "range past the end";
    EXPECT_EQ(v->size(), 6);
}

TEST(StringVector, AppendToItselfDoublesTheTexts) {
    VectorSP v = textVector(DT_STRING, {"one", std::string(30, 'z')});
    // The source's two texts are read before growth, so each appears exactly twice.
    ASSERT_TRUE(v->append(v));
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"one", std::string(30, 'z'), "one", std::string(30, 'z')}));

    // Views into the vector's own inline texts survive the growth they cause.
    const std::string filler = "inline";
    while (v->size() < v->getCapacity()) v->appendString(&filler, 1);
    const INDEX n = v->size();
    std::vector<std::string_view> views(static_cast<std::size_t>(n));
    ASSERT_TRUE(ConstantSP(v)->getString(0, n, views.data()));
    // n views over the vector's own n cells, appended to itself; element n + i is then compared
    // with element i.
    ASSERT_TRUE(v->appendString(views.data(), n));
    for (INDEX i = 0; i < n; ++i) ASSERT_EQ(v->getString(n + i), v->getString(i)) << "element " << i;
}

TEST(StringVector, NullFlagFollowsTheNulls) {
    VectorSP v = textVector(DT_STRING, {"a", "b"});
    EXPECT_FALSE(v->readNullFlag());
    v->resize(3);
    EXPECT_TRUE(v->readNullFlag()) << "grown cells are empty strings";
    EXPECT_TRUE(v->hasNull());
    v->setString(2, "c"s);
    // The flag can stay set when no null remains; only a scan clears it.
    EXPECT_TRUE(v->readNullFlag()) << "setting a text does not scan";
    // hasNull() scans every cell and refreshes the flag as it goes.
    EXPECT_FALSE(v->hasNull()) << "a full scan finds none";
    EXPECT_FALSE(v->readNullFlag()) << "and makes the flag exact";
    v->setNull(0);
    EXPECT_TRUE(v->readNullFlag());
    // The ranged forms look only at the cells they cover, and only element 0 is null.
    EXPECT_TRUE(v->hasNull(0, 1));
    EXPECT_FALSE(v->hasNull(1, 2));

    // Size 2 with capacity 4: two empty cells, so the flag starts set and at least four cells are
    // reserved.
    VectorSP made(createStringVector(DT_STRING, 2, 4));
    EXPECT_EQ(made->size(), 2);
    EXPECT_TRUE(made->readNullFlag());
    EXPECT_GE(static_cast<Vector*>(made.get())->getCapacity(), 4);
}

TEST(StringVector, EditsKeepTheOtherCells) {
    const std::string long_text(50, 'q');
    VectorSP v = textVector(DT_STRING, {"a", long_text, "c", "d", "e"});

    // fill(start, length, value) repeats a scalar over cells 1 and 2.
    v->fill(1, 2, ConstantSP(new String("f"s)));
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"a", "f", "f", "d", "e"}));

    // The fourth argument is the source offset: from index 1, long_text and "y" go into cells 0
    // and 1.
    v->fill(0, 2, textVector(DT_STRING, {"x", long_text, "y"}), 1);
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{long_text, "y", "f", "d", "e"}));

    // A negative count removes from the front, the first two of five texts.
    EXPECT_TRUE(v->remove(-2));
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"f", "d", "e"}));
    // A positive count removes from the back.
    EXPECT_TRUE(v->remove(1));
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"f", "d"}));
    // A count larger than the size is refused with false and removes nothing.
    EXPECT_FALSE(v->remove(3));

    v->reverse();
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"d", "f"}));

    // A range past the end and an INT value both throw, and the later check shows neither left a
    // partial edit.
    EXPECT_THROW(v->fill(1, 2, ConstantSP(new String("z"s))), RuntimeException);
    EXPECT_THROW(v->fill(0, 1, ConstantSP(new Int(1))), RuntimeException);
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"d", "f"}));
}

TEST(StringVector, CopiesAreIndependent) {
    VectorSP v = textVector(DT_STRING, {"a", std::string(30, 'b'), "c"});
    ConstantSP sub = v->getSubVector(1, 2);
    ConstantSP copy = v->getValue();
    // The long text checks that its heap buffer is not shared with the sub vector or the copy.
    v->setString(1, "changed"s);
    EXPECT_EQ(textsOf(sub), (std::vector<std::string>{std::string(30, 'b'), "c"}));
    EXPECT_EQ(textsOf(copy), (std::vector<std::string>{"a", std::string(30, 'b'), "c"}));
    EXPECT_EQ(sub->getType(), DT_STRING);
}

TEST(StringVector, FindGatherEqualAndHash) {
    VectorSP v = textVector(DT_STRING, {"a", "b", "", "b"});
    EXPECT_EQ(v->find(ConstantSP(new String("b"s))), 1);
    EXPECT_EQ(v->find(ConstantSP(new String("zz"s))), -1);
    // The null value finds the first empty string, at index 2.
    EXPECT_EQ(v->find(Expression::null_), 2);

    // Gather by an index vector; the out-of-range 9 and the INT null both give the null, an empty
    // string.
    ConstantSP gathered = ConstantSP(v)->get(ConstantSP(intVector({3, 0, 9, INT_NULL})));
    EXPECT_EQ(textsOf(gathered), (std::vector<std::string>{"b", "a", "", ""}));

    VectorSP same = textVector(DT_STRING, {"a", "b", "", "b"});
    EXPECT_TRUE(v->equal(same));
    EXPECT_EQ(v->hash(), same->hash());
    EXPECT_FALSE(v->equal(textVector(DT_STRING, {"a", "b", "", "c"})));
    // Same texts under SYMBOL are not equal to STRING.
    EXPECT_FALSE(v->equal(textVector(DT_SYMBOL, {"a", "b", "", "b"}))) << "types differ";
}

TEST(StringVector, SymbolIndexesIntoAnotherBase) {
    VectorSP v = textVector(DT_STRING, {"x", "", "y", "x"});
    SymbolBaseSP base(new SymbolBase());
    int found[4];
    // With insert false, texts absent from the base give -1, and the empty text always finds
    // symbol 0.
    ASSERT_TRUE(v->getSymbol(0, 4, found, base.get(), false));
    EXPECT_EQ(found[0], -1) << "not inserted";
    EXPECT_EQ(found[1], 0);
    // With insert true the missing texts are added, and equal texts share one index.
    ASSERT_TRUE(v->getSymbol(0, 4, found, base.get(), true));
    EXPECT_EQ(base->getSymbol(found[0]).view(), "x");
    EXPECT_EQ(found[0], found[3]);
    EXPECT_EQ(base->getSymbol(found[2]).view(), "y");
}

struct PrintCase {
    const char* name;
    std::vector<std::string> texts;
    std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class StringPrintForm : public ::testing::TestWithParam<PrintCase> {};

TEST_P(StringPrintForm, QuotesAndEscapes) {
    EXPECT_EQ(textVector(DT_STRING, GetParam().texts)->getString(), GetParam().expected);
}

// Quotes and backslashes are escaped, tab, newline and carriage return use letter escapes, other
// control bytes become \x with two uppercase hex digits, and UTF-8 bytes pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringPrintForm,
    ::testing::Values(PrintCase{"Empty", {}, "[]"}, PrintCase{"Plain", {"a", "b"}, R"(["a","b"])"},
                      PrintCase{"Null", {"", "x"}, R"(["","x"])"},
                      PrintCase{"QuoteAndBackslash", {"say \"hi\"", "back\\slash"}, R"(["say \"hi\"","back\\slash"])"},
                      PrintCase{"Whitespace", {"tab\tnew\nline\r"}, R"(["tab\tnew\nline\r"])"},
                      PrintCase{"ControlBytes", {"nul\0x"s, "\x01\x7f"}, R"(["nul\x00x","\x01\x7F"])"},
                      PrintCase{"Utf8", {"caf\xc3\xa9"}, "[\"caf\xc3\xa9\"]"}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

TEST(StringVector, MemoryCountsLongTextBuffers) {
    VectorSP short_texts = textVector(DT_STRING, std::vector<std::string>(100, "short"));
    VectorSP long_texts = textVector(DT_STRING, std::vector<std::string>(100, std::string(200, 'x')));
    // A 200-byte text does not fit inline, so 100 of them add at least 100 * 200 = 20000 bytes
    // over short inline texts.
    EXPECT_GE(long_texts->getAllocatedMemory() - short_texts->getAllocatedMemory(), 100 * 200);
}

TEST(StringVector, FactoryRefusesOtherTypes) {
    // Only STRING and BLOB are built here; SYMBOL vectors come from createSymbolVector.
    EXPECT_EQ(createStringVector(DT_INT, 0, 0), nullptr);
    EXPECT_EQ(createStringVector(DT_SYMBOL, 0, 0), nullptr);
}

}  // namespace
}  // namespace kva::test
