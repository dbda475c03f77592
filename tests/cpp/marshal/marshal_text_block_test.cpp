// STRING, BLOB and SYMBOL element blocks: awkward texts, stream boundaries, exact bytes, truncation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kva/core/util.h"
#include "kva/marshal/data_stream.h"
#include "kva/marshal/marshal.h"
#include "kva/vector/string_vector.h"
#include "kva/vector/symbol_base.h"
#include "marshal_samples.h"

namespace kva::test {
namespace {

/// Texts that trip length-prefix bugs: empty, zero bytes, a prefix-sized run, and texts longer
/// than any internal chunk (64 KiB) or growth piece (1 MiB).
std::vector<std::string> awkwardTexts() {
    std::vector<std::string> texts = {"", std::string("\0", 1), std::string("a\0b\0", 4), "", "abcd",
                                      std::string(70000, 'x'), ""};
    std::string big(std::size_t{3} << 20, '\0');
    for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    texts.push_back(big);
    // Many short texts after the long ones, so runs and chunks cross in the middle.
    for (int i = 0; i < 9000; ++i) texts.push_back(i % 7 == 0 ? std::string() : "t" + std::to_string(i % 1300));
    return texts;
}

VectorSP textVector(int type, const std::vector<std::string>& texts) {
    VectorSP v(type == DT_SYMBOL ? createSymbolVector(SymbolBaseSP(), 0, 0)
                                 : Util::createVector(type, 0, static_cast<INDEX>(texts.size())));
    EXPECT_TRUE(v->appendString(texts.data(), static_cast<int>(texts.size())));
    return v;
}

std::vector<std::string> textsOf(const ConstantSP& v) {
    std::vector<std::string> out;
    for (INDEX i = 0; i < v->size(); ++i) out.emplace_back(v->getStringReference(i).view());
    return out;
}

/// Read bytes through a function source that hands out at most piece bytes per call.
ConstantSP readInPieces(const std::string& bytes, std::size_t buffer, std::size_t piece) {
    std::size_t offset = 0;
    FunctionInputStream in(
        [&](char* buf, std::size_t len) {
            const std::size_t k = std::min({len, piece, bytes.size() - offset});
            std::memcpy(buf, bytes.data() + offset, k);
            offset += k;
            return k;
        },
        buffer);
    return unmarshalConstant(in);
}

class TextBlock : public ::testing::TestWithParam<int> {};

TEST_P(TextBlock, AwkwardTextsSurviveEveryStreamShape) {
    const int type = GetParam();
    const std::vector<std::string> texts = awkwardTexts();
    const std::string bytes = marshalToString(textVector(type, texts));
    struct Shape {
        std::size_t buffer, piece;
    };
    // Memory; a tiny buffer fed 3 bytes at a time (lengths split across refills); a buffer
    // smaller than the long texts but fed generously.
    EXPECT_EQ(textsOf(unmarshalFromBytes(bytes)), texts);
    for (Shape shape : {Shape{16, 3}, Shape{4096, 1 << 20}}) {
        SCOPED_TRACE(shape.buffer);
        ConstantSP back = readInPieces(bytes, shape.buffer, shape.piece);
        EXPECT_EQ(back->getType(), type);
        EXPECT_EQ(textsOf(back), texts);
    }
    // The same vector written through a small sink buffer gives the same bytes.
    std::string sunk;
    FunctionOutputStream out([&](const char* data, std::size_t len) { sunk.append(data, len); }, 100);
    marshalConstant(out, textVector(type, texts));
    ASSERT_EQ(out.flush(), IO_ERR::OK);
    EXPECT_EQ(sunk, bytes);
}

TEST_P(TextBlock, TruncatedAnywhereIsRefused) {
    const int type = GetParam();
    const std::string bytes = marshalToString(textVector(type, {"", "ab", std::string("\0c", 2), "ab", "xyz"}));
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string head = bytes.substr(0, cut);
        for (bool memory : {true, false}) {
            try {
                if (memory)
                    unmarshalFromBytes(head);
                else
                    readInPieces(head, 16, 5);
                FAIL() << "expected MarshalException";
            } catch (const MarshalException& e) {
                // A memory stream may refuse the count up front, before reading any text.
                if (memory && e.getStatus() == IO_ERR::CORRUPT)
                    EXPECT_NE(std::string(e.what()).find("remain"), std::string::npos) << e.what();
                else
                    EXPECT_EQ(e.getStatus(), IO_ERR::END_OF_STREAM) << e.what();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, TextBlock, ::testing::Values(DT_STRING, DT_BLOB, DT_SYMBOL),
                         [](const auto& info) { return Util::getDataTypeString(info.param); });

TEST(TextBlockFormat, StringAndSymbolBodies) {
    // STRING vector: rows, columns, then each element as length and bytes.
    EXPECT_EQ(hexText(marshalToString(textVector(DT_STRING, {"", std::string("a\0", 2)}))),
              "1201" "02000000" "01000000" "00000000" "020000006100");
    // SYMBOL vector: the used texts once, numbered by first use, then one index block.
    EXPECT_EQ(hexText(marshalToString(textVector(DT_SYMBOL, {"b", "", "b", "a"}))),
              "1101" "04000000" "01000000" "03000000" "0100000062" "00000000" "0100000061"
              "00000000" "01000000" "00000000" "02000000");
}

TEST(TextBlockFormat, SymbolViewsAndSharedTablesWriteOnlyWhatTheyUse) {
    // A view into a vector whose table holds many unused symbols, and a short vector over a
    // table far larger than itself: both write the used texts only, in order of first use.
    SymbolBaseSP base(new SymbolBase());
    for (int i = 0; i < 100000; ++i) base->findOrInsert("unused" + std::to_string(i));
    VectorSP shared(createSymbolVector(base, 0, 0));
    const std::vector<std::string> texts = {"q", "p", "q", "", "r"};
    ASSERT_TRUE(shared->appendString(texts.data(), 5));
    const std::string expected = marshalToString(textVector(DT_SYMBOL, texts));
    EXPECT_EQ(marshalToString(shared), expected);

    VectorSP wide = textVector(DT_SYMBOL, awkwardTexts());
    ConstantSP view = wide->getSubVector(3, 4);
    const std::vector<std::string> viewed = {"", "abcd", std::string(70000, 'x'), ""};
    EXPECT_EQ(textsOf(unmarshalFromBytes(marshalToString(view))), viewed);
    EXPECT_EQ(marshalToString(view), marshalToString(textVector(DT_SYMBOL, viewed)));
}

}  // namespace
}  // namespace kva::test
