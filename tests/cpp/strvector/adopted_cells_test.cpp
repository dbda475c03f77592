// STRING and SYMBOL vectors over cells a caller built: what they take over and what they refuse.
#include <new>
#include <string>
#include <vector>

#include "kva/core/exceptions.h"
#include "kva/core/memory.h"
#include "strvector_fixture.h"

namespace kva::test {
namespace {

// Returns raw storage for count cells of T and throws MemoryException on a null result. granted
// receives the byte size memory::allocate reports, which the tests pass on to the vectors and use
// when releasing. The cells are not constructed, so callers must build them in place.
template <class T>
T* allocateCells(INDEX count, std::size_t& granted) {
    void* buffer = memory::allocate(sizeof(T) * static_cast<std::size_t>(count), granted);
    if (buffer == nullptr) throw MemoryException();
    return static_cast<T*>(buffer);
}

TEST(AdoptedStringCells, BehaveLikeAppendedTexts) {
    // Short and long forms, an empty text, and a zero byte inside one.
    const std::vector<std::string> texts = {"a", std::string(40, 'x'), "", std::string("z\0z", 3)};
    std::size_t granted = 0;
    auto* cells = allocateCells<KelvaString>(static_cast<INDEX>(texts.size()), granted);
    // Placement new builds each KelvaString in the raw buffer. The inputs cover a one-byte text, a
    // 40-byte text, an empty text and a text with an inner zero byte passed with its length.
    for (std::size_t i = 0; i < texts.size(); ++i) new (&cells[i]) KelvaString(texts[i].data(), texts[i].size());
    // The vector is handed the built cells together with the granted byte count.
    VectorSP adopted(new StringVector(DT_STRING, static_cast<INDEX>(texts.size()), cells, granted, true));

    EXPECT_EQ(textsOf(adopted), texts);
    EXPECT_TRUE(adopted->equal(textVector(DT_STRING, texts)));
    EXPECT_TRUE(adopted->getNullFlag());
    // Room past the adopted cells is used before the buffer moves.
    EXPECT_GE(adopted->getCapacity(), static_cast<INDEX>(texts.size()));
    const std::string more = "more";
    // The appended text lands after the four adopted texts, at index 4.
    ASSERT_TRUE(adopted->appendString(&more, 1));
    EXPECT_EQ(adopted->getString(4), "more");
}

TEST(AdoptedStringCells, RefuseWhatDoesNotFit) {
    std::size_t granted = 0;
    auto* cells = allocateCells<KelvaString>(1, granted);
    // This is one cell more than the granted bytes hold. For instance, if granted held exactly two
    // cells, too_many would be 3.
    const auto too_many = static_cast<INDEX>(granted / sizeof(KelvaString) + 1);
    EXPECT_THROW(StringVector(DT_STRING, too_many, cells, granted, false), RuntimeException);
    // A SYMBOL type is refused for these string cells even with a count of zero.
    EXPECT_THROW(StringVector(DT_SYMBOL, 0, cells, granted, false), RuntimeException);
    // Both constructors threw, so the buffer is still the caller's and is released with the
    // granted size.
    memory::release(cells, granted);
}

TEST(AdoptedSymbolIndexes, ReadThroughTheBaseWithAnExactNullFlag) {
    SymbolBaseSP base(new SymbolBase());
    const int a = base->findOrInsert("a");
    const int b = base->findOrInsert("b");
    // The same indexes are run once without and once with index 0. The test expects index 0 to
    // read as empty text, and the null flag to be set only in the run that holds it.
    for (const bool with_null : {false, true}) {
        std::size_t granted = 0;
        int* indexes = allocateCells<int>(3, granted);
        indexes[0] = b;
        indexes[1] = with_null ? 0 : a;
        indexes[2] = a;
        VectorSP adopted(new SymbolVector(base, 3, indexes, granted));
        EXPECT_EQ(textsOf(adopted), (std::vector<std::string>{"b", with_null ? "" : "a", "a"}));
        EXPECT_EQ(adopted->getNullFlag(), with_null);
        // The vector reads through the very base it was given, compared by pointer.
        EXPECT_EQ(adopted->getSymbolBase().get(), base.get());
    }
}

TEST(AdoptedSymbolIndexes, AnIndexOutsideTheBaseIsRefusedAndTheBufferStaysTheCallers) {
    SymbolBaseSP base(new SymbolBase());
    base->findOrInsert("a");
    // The base holds "a", which is read at index 1, so 2 lies past it. -1 and INT_NULL lie outside
    // it too.
    for (const int bad : {2, -1, INT_NULL}) {
        std::size_t granted = 0;
        int* indexes = allocateCells<int>(2, granted);
        indexes[0] = 1;
        indexes[1] = bad;
        EXPECT_THROW(SymbolVector(base, 2, indexes, granted), RuntimeException) << bad;
        // Still ours to read and free.
        EXPECT_EQ(indexes[1], bad);
        memory::release(indexes, granted);
    }
    std::size_t granted = 0;
    int* indexes = allocateCells<int>(1, granted);
    // An empty SymbolBaseSP is refused even with zero indexes.
    EXPECT_THROW(SymbolVector(SymbolBaseSP(), 0, indexes, granted), RuntimeException);
    memory::release(indexes, granted);
}

}  // namespace
}  // namespace kva::test
