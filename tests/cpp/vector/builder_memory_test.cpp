// KvaVector builders, the Vector defaults, createVector's dispatch and the buffer allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "kva/core/memory.h"
#include "kva/vector/kva_vector.h"
#include "vector_fixture.h"

namespace kva {
namespace {

using test::runtimeMessage;

// A builder with both size and capacity 0 is refused with the message shown. A capacity below the
// size is raised to the size: (5, 2) gives capacity 5. (0, 3) keeps capacity 3 with no elements.
TEST(KvaVector, RefusesEmptyBuildersAndWidensCapacity) {
    EXPECT_EQ(runtimeMessage([] { KvaVector<long long> v(0, 0); }), "can't create empty KvaVector.");
    KvaVector<long long> v(5, 2);
    EXPECT_EQ(v.capacity(), 5);
    EXPECT_EQ(v.size(), 5);
    KvaVector<long long> room(0, 3);
    EXPECT_EQ(room.capacity(), 3);
    EXPECT_EQ(room.size(), 0);
}

// The builder's three elements are written through operator[], and createVector then transfers the
// buffer to the new vector. Afterwards the builder no longer owns it, and any further createVector
// call throws.
TEST(KvaVector, HandsItsBufferOverOnce) {
    KvaVector<long long> builder(3, 3);
    builder[0] = 1;
    builder[1] = LONG_NULL;
    builder[2] = 3;
    VectorSP v = builder.createVector(DT_TIMESTAMP);
    EXPECT_FALSE(builder.isOwner());
    EXPECT_EQ(v->getType(), DT_TIMESTAMP);
    EXPECT_EQ(test::longsOf(v), (std::vector<long long>{1, LONG_NULL, 3}));
    // Index 1 holds LONG_NULL, and the vector reports it even though the null was written straight
    // into the builder.
    EXPECT_TRUE(v->readNullFlag()) << "the builder's clear contains-null flag is checked";
    EXPECT_EQ(runtimeMessage([&] { builder.createVector(DT_LONG); }), "LONG's createVector can only be called once.");
    // The vector owns the malloc'd buffer now and may grow it.
    long long more[100] = {};
    // Growing from 3 to 103 elements is far past the builder's capacity of 3, so the vector must
    // be able to reallocate the buffer it received.
    EXPECT_TRUE(v->appendLong(more, 100));
    EXPECT_EQ(v->size(), 103);
}

// Each __int128 item is read as a DECIMAL128 unit at scale 3, so 12345 prints as 12.345 and -5
// prints as -0.005.
TEST(KvaVector, SixteenByteItsBecomeDecimal128) {
    KvaVector<__int128> builder(0, 2);
    builder.push_back(12345);
    builder.push_back(-5);
    VectorSP v = builder.createVector(DT_DECIMAL128, 3);
    EXPECT_EQ(v->getString(), "[12.345,-0.005]");
}

// Unlike the numeric builders, a string builder keeps ownership after createVector. A second call
// therefore succeeds with the same two strings, and the first vector is unaffected by it.
TEST(KvaVector, StringBuildersKeepTheirBuffer) {
    KvaVector<std::string> builder(0, 2);
    builder.push_back("a");
    builder.push_back("bc");
    VectorSP first = builder.createVector(DT_STRING);
    EXPECT_TRUE(builder.isOwner());
    VectorSP second = builder.createVector(DT_STRING);
    EXPECT_EQ(second->size(), 2);
    EXPECT_EQ(second->getString(1), "bc");
    EXPECT_EQ(first->getString(0), "a");
}

// 8-byte long long items are refused for INT and for STRING. In both cases the builder keeps its
// buffer.
TEST(KvaVector, ItemWidthMustMatchTheType) {
    KvaVector<long long> builder(2, 2);
    EXPECT_THROW(builder.createVector(DT_INT), RuntimeException);
    EXPECT_THROW(builder.createVector(DT_STRING), RuntimeException) << "numbers are not text";
    EXPECT_TRUE(builder.isOwner()) << "a refused hand-over keeps the buffer with the builder";
}

// A vector class that overrides nothing it does not have to.
class BareVector : public Vector {
public:
    // BareVector is constructed as an INT vector of the INTEGRAL category. It overrides the pure
    // virtual members and also appendBinary, which records each call it receives.
    BareVector() : Vector(DT_INT, INTEGRAL) {}
    using Vector::getString;
    std::string getString(INDEX) const override { return std::string(); }
    INDEX size() const override { return 0; }
    ConstantSP get(INDEX) const override { return ConstantSP(); }
    DATA_TYPE getStorageType() const override { return DT_INT; }
    ConstantSP getInstance() const override { return ConstantSP(new BareVector()); }
    ConstantSP getValue() const override { return ConstantSP(new BareVector()); }
    // Packs both arguments into one int as count * 1000 + unit_length. For example, 2 units of 16
    // bytes add 2016.
    bool appendBinary(const unsigned char*, int count, int unit_length) override {
        binary_calls += count * 1000 + unit_length;
        return true;
    }
    // Starts at 0 and accumulates across calls, so it reflects every appendBinary call made so
    // far.
    int binary_calls = 0;
};

// The default append, appendInt and appendString return false and store nothing. appendGuid
// instead forwards to appendBinary, here with 2 units of 16 bytes, which records 2 * 1000 + 16 =
// 2016. With size() returning 0, getString() prints "[]".
TEST(VectorDefaults, AppendsAnswerFalseAndGuidsGoThroughBinary) {
    ConstantSP bare(new BareVector());
    auto* v = static_cast<BareVector*>(bare.get());
    EXPECT_FALSE(v->append(ConstantSP(new Int(1))));
    int ints[1] = {1};
    EXPECT_FALSE(v->appendInt(ints, 1));
    std::string texts[1] = {"x"};
    EXPECT_FALSE(v->appendString(texts, 1));
    Guid units[2];
    EXPECT_TRUE(v->appendGuid(units, 2));
    EXPECT_EQ(v->binary_calls, 2016);
    EXPECT_EQ(v->getString(), "[]");
}

// Every listed type yields a vector with size 4 and the expected category. All of them except VOID
// reserve at least 8 elements. Several other cases get no vector at all: COMPRESS, a negative
// size, and a STRING vector given a buffer to adopt through the sixth argument.
TEST(CreateVector, DispatchesEveryTypeAndRefusesOthers) {
    struct Expectation {
        DATA_TYPE type;
        DATA_CATEGORY category;
    };
    const Expectation made[] = {{DT_VOID, NOTHING},      {DT_BOOL, LOGICAL},      {DT_CHAR, INTEGRAL},
                                {DT_SHORT, INTEGRAL},    {DT_INT, INTEGRAL},      {DT_LONG, INTEGRAL},
                                {DT_DATE, TEMPORAL},     {DT_MONTH, TEMPORAL},    {DT_TIME, TEMPORAL},
                                {DT_MINUTE, TEMPORAL},   {DT_SECOND, TEMPORAL},   {DT_DATETIME, TEMPORAL},
                                {DT_TIMESTAMP, TEMPORAL}, {DT_NANOTIME, TEMPORAL}, {DT_NANOTIMESTAMP, TEMPORAL},
                                {DT_DATEHOUR, TEMPORAL}, {DT_FLOAT, FLOATING},    {DT_DOUBLE, FLOATING},
                                {DT_DECIMAL32, DENARY},  {DT_DECIMAL64, DENARY},  {DT_DECIMAL128, DENARY}};
    for (const Expectation& e : made) {
        VectorSP v(Util::createVector(e.type, 4, 8));
        ASSERT_NE(v.get(), nullptr) << Util::getDataTypeString(e.type);
        EXPECT_TRUE(v->isVector());
        EXPECT_EQ(v->getType(), e.type);
        EXPECT_EQ(v->getCategory(), e.category) << Util::getDataTypeString(e.type);
        EXPECT_EQ(v->size(), 4);
        if (e.type != DT_VOID) {
            EXPECT_GE(v->getCapacity(), 8) << "VOID vectors hold no storage";
        }
    }
    for (DATA_TYPE type : {DT_UUID, DT_IPADDR, DT_INT128, DT_COMPLEX, DT_POINT}) {
        VectorSP v(Util::createVector(type, 1, 1));
        ASSERT_NE(v.get(), nullptr);
        // The five 16-byte types share INT128 storage.
        EXPECT_EQ(v->getStorageType(), DT_INT128);
    }
    // System types have no typed storage: their vectors hold references, as ANY vectors do.
    for (DATA_TYPE type : {DT_FUNCTIONDEF, DT_HANDLE, DT_CODE, DT_DICTIONARY, DT_OBJECT}) {
        VectorSP v(Util::createVector(type, 1, 1));
        ASSERT_NE(v.get(), nullptr) << Util::getDataTypeString(type);
        EXPECT_EQ(v->getType(), DT_ANY);
    }
    EXPECT_EQ(Util::createVector(DT_COMPRESS, 1, 1), nullptr);
    EXPECT_EQ(Util::createVector(DT_INT, -1, 0), nullptr);
    // The malloc'd buffer is freed here by the test, because the refused adoption leaves it with
    // the caller.
    void* buffer = std::malloc(8);
    EXPECT_EQ(Util::createVector(DT_STRING, 0, 0, true, 0, buffer), nullptr) << "only fixed widths adopt";
    std::free(buffer);
}

// The cache is trimmed first, so its counts start at zero. A request one byte over
// LARGE_BUFFER_BYTES is granted a whole number of huge pages at a huge-page-aligned address.
// Writing the last granted byte checks that the whole grant is usable.
TEST(BufferMemory, LargeBuffersAreHugeAlignedAndReused) {
    memory::trimThreadCache();
    std::size_t granted = 0;
    void* a = memory::allocate(memory::LARGE_BUFFER_BYTES + 1, granted);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % memory::HUGE_PAGE_BYTES, 0u);
    EXPECT_EQ(granted % memory::HUGE_PAGE_BYTES, 0u);
    EXPECT_GE(granted, memory::LARGE_BUFFER_BYTES + 1);
    static_cast<char*>(a)[granted - 1] = 1;
    // Releasing the large block parks it in this thread's cache, which then holds one buffer.
    memory::release(a, granted);
    EXPECT_EQ(memory::threadCacheStats().buffers, 1);

    std::size_t again = 0;
    // The smaller request of exactly LARGE_BUFFER_BYTES is served by the cached block with its
    // full granted size, which empties the cache.
    void* b = memory::allocate(memory::LARGE_BUFFER_BYTES, again);
    EXPECT_EQ(b, a) << "a freed block of the right size comes back";
    EXPECT_EQ(again, granted);
    EXPECT_EQ(memory::threadCacheStats().buffers, 0);
    memory::release(b, again);

    // A much smaller request does not pin a big block.
    std::size_t small = 0;
    void* c = memory::allocate(100, small);
    EXPECT_NE(c, a);
    memory::release(c, small);
    // The one cached buffer is block b, released just above. The 100-byte block c did not join it.
    EXPECT_EQ(memory::threadCacheStats().buffers, 1) << "small buffers are never cached";
    memory::trimThreadCache();
    EXPECT_EQ(memory::threadCacheStats().bytes, 0u);
}

// Blocks of 1, 2, ... up to CACHE_MAX_BUFFERS + 2 times LARGE_BUFFER_BYTES are allocated and all
// released. The cache keeps CACHE_MAX_BUFFERS of them within CACHE_MAX_BYTES. A new thread sees an
// empty cache of its own.
TEST(BufferMemory, CacheIsBoundedAndPerThread) {
    memory::trimThreadCache();
    void* blocks[memory::CACHE_MAX_BUFFERS + 2];
    std::size_t sizes[memory::CACHE_MAX_BUFFERS + 2];
    for (int i = 0; i < memory::CACHE_MAX_BUFFERS + 2; ++i) {
        blocks[i] = memory::allocate(memory::LARGE_BUFFER_BYTES * (i + 1), sizes[i]);
        ASSERT_NE(blocks[i], nullptr);
    }
    for (int i = 0; i < memory::CACHE_MAX_BUFFERS + 2; ++i) memory::release(blocks[i], sizes[i]);
    memory::CacheStats stats = memory::threadCacheStats();
    EXPECT_EQ(stats.buffers, memory::CACHE_MAX_BUFFERS);
    EXPECT_LE(stats.bytes, memory::CACHE_MAX_BYTES);

    int other_thread_buffers = -1;
    std::thread([&] { other_thread_buffers = memory::threadCacheStats().buffers; }).join();
    EXPECT_EQ(other_thread_buffers, 0);
    memory::trimThreadCache();
}

// grownCapacity(current, needed) starts an empty vector at 16 and doubles 100 to 200 when 101 are
// needed. When the need exceeds double the current capacity, as with 1000 needed from 100, it
// returns the need itself.
TEST(BufferMemory, GrowthDoubles) {
    EXPECT_EQ(memory::grownCapacity(0, 1), 16);
    EXPECT_EQ(memory::grownCapacity(100, 101), 200);
    EXPECT_EQ(memory::grownCapacity(100, 1000), 1000);
}

TEST(BufferMemory, LargeVectorsUseTheHugePagePath) {
    memory::trimThreadCache();
    {
        // 1 << 20 LONG elements make 8 MiB of capacity, which is allocated huge-page aligned.
        VectorSP v(Util::createVector(DT_LONG, 0, 1 << 20));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->getDataArray()) % memory::HUGE_PAGE_BYTES, 0u);
    }
    EXPECT_EQ(memory::threadCacheStats().buffers, 1) << "the released storage waits for the next temporary";
    // A DOUBLE vector of the same element count and width takes the block freed when the scope
    // above ended, emptying the cache again.
    VectorSP next(Util::createVector(DT_DOUBLE, 1 << 20, 1 << 20));
    EXPECT_EQ(memory::threadCacheStats().buffers, 0);
    memory::trimThreadCache();
}

}  // namespace
}  // namespace kva
