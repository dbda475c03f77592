// Symbol tables and SYMBOL vectors: find-or-insert, concurrency, index checks, re-mapping.
#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "strvector_fixture.h"

namespace kva::test {
namespace {

using namespace std::string_literals;

// A new table holds one entry, the empty text at index 0.
TEST(SymbolBase, StartsWithTheEmptySymbolAndFindsOrInserts) {
    SymbolBase base;
    EXPECT_EQ(base.size(), 1);
    EXPECT_EQ(base.getSymbol(0).view(), "");
    EXPECT_EQ(base.find(""), 0);
    EXPECT_EQ(base.find("a"), -1);
    EXPECT_EQ(base.size(), 1) << "find never inserts";

    const int a = base.findOrInsert("a");
    const int long_text = base.findOrInsert(std::string(40, 'L'));
    // "a\0b" is three bytes and must get its own index, apart from "a".
    const int zero_byte = base.findOrInsert("a\0b"s);
    EXPECT_EQ(base.findOrInsert("a"), a);
    EXPECT_NE(zero_byte, a) << "a zero byte is part of the text";
    EXPECT_EQ(base.getSymbol(long_text).view(), std::string(40, 'L'));
    // Four entries: the empty text, "a", the long text and the zero-byte text.
    EXPECT_EQ(base.size(), 4);

    try {
        base.getSymbol(4);
        FAIL() << "no throw";
    } catch (const RuntimeException& e) {
        // An index equal to the size is the first one out of range; the exact message is checked.
        EXPECT_STREQ(e.what(), "symbol index 4 out of range: the symbol table holds 4 symbols");
    }
    EXPECT_THROW(base.getSymbol(-1), RuntimeException);
}

TEST(SymbolBase, ReferencesSurviveGrowth) {
    SymbolBase base(2);  // blocks of four entries, so the block array grows many times
    const KelvaString& first = base.getSymbol(base.findOrInsert("first"));
    const char* first_bytes = first.data();
    // 5000 inserts after "first" give 5002 entries, counting the empty text at 0.
    for (int i = 0; i < 5000; ++i) base.findOrInsert("sym" + std::to_string(i));
    EXPECT_EQ(base.size(), 5002);
    // The entry's address and byte pointer stay put, so entries are not moved as the block array
    // grows.
    EXPECT_EQ(&base.getSymbol(1), &first);
    EXPECT_EQ(first.data(), first_bytes);
    EXPECT_EQ(first.view(), "first");
    // The index grew many times on the way: every text is still found at its own index.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(base.find("sym" + std::to_string(i)), i + 2) << i;
    EXPECT_EQ(base.find("sym5000"), -1);
}

// A batch with repeats inside it, into a reserved and into an unreserved table: each text
// gets one index, in first-appearance order, whether or not the index grows meanwhile.
TEST(SymbolBase, BatchInsertWithRepeatsAgreesWithOneByOne) {
    std::vector<std::string> texts;
    // 3000 texts, made of 1000 distinct ones each appearing three times.
    for (int i = 0; i < 3000; ++i) texts.push_back("s" + std::to_string(i % 1000));
    std::vector<std::string_view> views(texts.begin(), texts.end());
    for (const bool reserved : {false, true}) {
        SymbolBase batch;
        SymbolBase single;
        if (reserved) batch.reserve(1000);
        std::vector<int> out(texts.size());
        // The batch form writes one index per input into out, repeats included.
        batch.findOrInsert(views.data(), static_cast<int>(views.size()), out.data());
        for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(out[i], single.findOrInsert(texts[i])) << i;
        // 1000 distinct texts plus the empty one give 1001 entries; "s999" is the 1000th new text,
        // so its index is 1000 at both positions 999 and 1999.
        EXPECT_EQ(batch.size(), 1001);
        EXPECT_EQ(out[999], 1000);
        EXPECT_EQ(out[1999], 1000);
    }
}

// Several threads insert the same texts in different orders while reading back what they
// got: every text must end up exactly once, and each thread must see the same index.
TEST(SymbolBase, ConcurrentFindOrInsertAgrees) {
    constexpr int TEXTS = 3000;
    constexpr int THREADS = 4;
    SymbolBase base(4);
    std::vector<std::string> texts;
    // Every third text is long, so heap-held texts take part too.
    for (int i = 0; i < TEXTS; ++i) texts.push_back(i % 3 ? "t" + std::to_string(i) : std::string(30, 'x') + std::to_string(i));

    std::vector<std::vector<int>> seen(THREADS, std::vector<int>(TEXTS));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> order(TEXTS);
            for (int i = 0; i < TEXTS; ++i) order[i] = i;
            // Each thread seeds its shuffle with its own number, so the threads insert in
            // different orders.
            std::shuffle(order.begin(), order.end(), std::mt19937(t));
            // TEXTS is a multiple of 10, so every group of ten stays in range.
            for (int k = 0; k < TEXTS; k += 10) {
                // Alternate the single and the batched form.
                if ((k / 10) % 2) {
                    for (int j = k; j < k + 10; ++j) seen[t][order[j]] = base.findOrInsert(texts[order[j]]);
                } else {
                    std::string_view views[10];
                    int out[10];
                    for (int j = 0; j < 10; ++j) views[j] = texts[order[k + j]];
                    base.findOrInsert(views, 10, out);
                    for (int j = 0; j < 10; ++j) seen[t][order[k + j]] = out[j];
                }
                const int probe = seen[t][order[k]];
                // Reading back right away checks the entry is readable under contention; a
                // mismatch is marked -2 so the later comparison fails.
                if (base.getSymbol(probe).view() != texts[order[k]]) seen[t][order[k]] = -2;
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // Each of the 3000 texts appears exactly once, plus the empty text.
    EXPECT_EQ(base.size(), TEXTS + 1);
    for (int i = 0; i < TEXTS; ++i) {
        for (int t = 1; t < THREADS; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << "text " << i;
        ASSERT_EQ(base.getSymbol(seen[0][i]).view(), texts[i]);
    }
}

TEST(SymbolVector, TextsGoThroughTheBase) {
    SymbolBaseSP base(new SymbolBase());
    VectorSP a(createSymbolVector(base, 0, 0));
    VectorSP b(createSymbolVector(base, 0, 0));
    const std::vector<std::string> texts = {"x", "", "y", "x"};
    a->appendString(texts.data(), 4);
    // b appends only "y", into the same base as a.
    b->appendString(texts.data() + 2, 1);

    EXPECT_EQ(a->getType(), DT_SYMBOL);
    EXPECT_EQ(a->getCategory(), LITERAL);
    EXPECT_EQ(a->getSymbolBase().get(), base.get());
    int buf[4];
    // The cells hold indexes into the base, read here as INT.
    const int* indexes = a->getIntConst(0, 4, buf);
    EXPECT_EQ(indexes[1], 0) << "the empty string is symbol 0";
    EXPECT_EQ(indexes[0], indexes[3]);
    EXPECT_EQ(b->getInt(0), indexes[2]) << "one base, one index per text";
    EXPECT_EQ(textsOf(a), texts);
    EXPECT_TRUE(a->isNull(1));
    EXPECT_TRUE(a->readNullFlag());

    ConstantSP element = a->get(2);
    EXPECT_EQ(element->getType(), DT_SYMBOL);
    EXPECT_EQ(element->getString(), "y");

    char* ptrs[4];
    char** got = a->getStringConst(0, 4, ptrs);
    EXPECT_STREQ(got[2], "y");
    // The char pointers point into the base's own entries, not into copies.
    EXPECT_EQ(got[0], base->getSymbol(indexes[0]).c_str()) << "points into the base";
}

TEST(SymbolVector, EmptyBaseHandleGivesANewBase) {
    // An empty base handle makes the factory create a base; the three cells start as index 0, the
    // empty text.
    VectorSP v(createSymbolVector(SymbolBaseSP(), 3, 3));
    ASSERT_TRUE(v->getSymbolBase());
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(v->readNullFlag());
}

TEST(SymbolVector, IndexesOutsideTheBaseAreRefused) {
    VectorSP v = textVector(DT_SYMBOL, {"a", "b"});  // base holds "", a, b
    const std::vector<std::string> before = textsOf(v);

    // 3 equals the table size and is out of range; because of it the whole batch, including the
    // valid 1, is refused.
    const int bad[] = {1, 3};
    try {
        v->appendInt(bad, 2);
        FAIL() << "no throw";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "symbol index 3 out of range: the symbol table holds 3 symbols");
    }
    EXPECT_EQ(textsOf(v), before) << "nothing appended from the refused batch";

    const int negative = -1;
    EXPECT_THROW(v->appendInt(&negative, 1), RuntimeException);
    EXPECT_THROW(v->setInt(0, 7), RuntimeException);
    // Start 2 equals the size, so this returns false instead of throwing; the in-range call below
    // throws on the value 3.
    EXPECT_FALSE(ConstantSP(v)->setInt(2, 1, bad)) << "range past the end";
    EXPECT_THROW(ConstantSP(v)->setInt(0, 2, bad), RuntimeException);
    EXPECT_EQ(textsOf(v), before);

    // 2 maps to "b" and both INT_NULL and 0 to the empty text.
    const int good[] = {2, INT_NULL, 0};
    ASSERT_TRUE(v->appendInt(good, 3));
    EXPECT_EQ(textsOf(v), (std::vector<std::string>{"a", "b", "b", "", ""}));
    EXPECT_EQ(v->getInt(3), 0) << "the INT null becomes the null symbol";
    v->setInt(0, 2);
    EXPECT_EQ(v->getString(0), "b");
}

TEST_F(SmallBlocks, SymbolAppendBetweenBasesRemaps) {
    std::vector<std::string> texts;
    // 100 texts: every tenth is empty, the others are "s" plus i % 17.
    for (int i = 0; i < 100; ++i) texts.push_back(i % 10 == 0 ? "" : "s" + std::to_string(i % 17));
    VectorSP source = textVector(DT_SYMBOL, texts);
    // The target's own base holds "", "s5", "other".
    VectorSP target = textVector(DT_SYMBOL, {"s5", "other"});  // different base, different order
    ASSERT_NE(source->getSymbolBase().get(), target->getSymbolBase().get());

    // Elements 3 to 92 of the source are re-mapped by text into the target's base.
    ASSERT_TRUE(target->append(source, 3, 90));
    ASSERT_EQ(target->size(), 92);
    SymbolBaseSP base = target->getSymbolBase();
    for (int j = 0; j < 90; ++j) {
        ASSERT_EQ(target->getString(2 + j), texts[3 + j]);
        ASSERT_EQ(base->getSymbol(target->getInt(2 + j)).view(), texts[3 + j]) << "index of the target's base";
    }
    // Target element 4 comes from source element 5, which is "s5", so it reuses the target's index
    // 0 entry.
    EXPECT_EQ(target->getInt(2 + 2), target->getInt(0)) << "s5 maps to the existing entry";

    // Same base: indexes are copied as they are, including appending to itself.
    ASSERT_TRUE(source->append(source));
    EXPECT_EQ(source->size(), 200);
    // Element 150 is the copy of element 50, with its index copied unchanged.
    EXPECT_EQ(source->getInt(150), source->getInt(50));

    // Texts from other kinds of values go through the base too.
    ASSERT_TRUE(target->append(textVector(DT_STRING, {"fresh"})));
    // A SYMBOL scalar "other" maps to the target's existing index 1.
    ASSERT_TRUE(target->append(ConstantSP(new String("other"s, DT_SYMBOL))));
    EXPECT_EQ(target->getInt(target->size() - 1), target->getInt(1));
    EXPECT_EQ(target->getString(target->size() - 2), "fresh");
    EXPECT_FALSE(target->append(intVector({1})));
}

TEST(SymbolVector, SymbolsIntoAnotherBase) {
    VectorSP v = textVector(DT_SYMBOL, {"p", "q", ""});
    SymbolBaseSP other(new SymbolBase());
    other->findOrInsert("q");
    int out[3];
    // The other base holds "" and "q"; "p" is absent and, with insert false, gives -1.
    ASSERT_TRUE(v->getSymbol(0, 3, out, other.get(), false));
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], other->find("q"));
    EXPECT_EQ(out[2], 0);
    // Asked for its own base, the vector hands out its storage.
    int scratch[3];
    // For the vector's own base no translation is needed, so both calls return the same pointer.
    EXPECT_EQ(v->getSymbolConst(0, 3, scratch, v->getSymbolBase().get(), false), v->getIntConst(0, 3, scratch));
}

TEST(SymbolVector, CopiesShareTheBaseButNotTheCells) {
    VectorSP v = textVector(DT_SYMBOL, {"a", "b", "c"});
    ConstantSP sub = v->getSubVector(1, 2);
    ConstantSP copy = v->getValue();
    v->setString(1, "z"s);
    EXPECT_EQ(textsOf(sub), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(textsOf(copy), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(sub->getSymbolBase().get(), v->getSymbolBase().get());
    EXPECT_EQ(v->getString(), R"(["a","z","c"])");
    // The cells are stored as INT indexes into the shared base.
    EXPECT_EQ(v->getStorageType(), DT_INT);
}

}  // namespace
}  // namespace kva::test
