// Bulk appends into and bulk reads out of engine vectors, against memcpy into a fresh
// numpy-style buffer (aligned, huge-page advised, first touch included). Prints, never asserts.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kva/core/memory.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"

namespace {

using kva::INDEX;
using kva::Util;
using kva::VectorSP;

// Elements per type in every test; 10M INTs make a 40,000,000-byte buffer.
constexpr INDEX COUNT = 10'000'000;
// Elements per append call and per getConst read in the block tests; 10M splits into 9,765 full
// blocks and a last one of 640.
constexpr INDEX BLOCK = 1024;
constexpr int ROUNDS = 5;
// 2 MiB (2 << 20 bytes), the alignment and size unit that lets freshBuffer's block be backed by
// huge pages.
constexpr std::size_t ALIGN = std::size_t{2} << 20;

// Takes the fastest of ROUNDS runs of body; before runs each round outside the timed span, so
// setup such as cache trimming is never counted.
double bestMillis(const std::function<void()>& body, const std::function<void()>& before = [] {}) {
    double best = 1e300;
    for (int round = 0; round < ROUNDS; ++round) {
        before();
        auto start = std::chrono::steady_clock::now();
        body();
        auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return best;
}

// What numpy does for a new array: an aligned block advised for huge pages, written once.
void* freshBuffer(std::size_t bytes) {
    // aligned_alloc takes a size that is a multiple of the alignment, so bytes is rounded up:
    // 40,000,000 becomes 20 × 2,097,152 = 41,943,040.
    std::size_t rounded = (bytes + ALIGN - 1) / ALIGN * ALIGN;
    void* p = std::aligned_alloc(ALIGN, rounded);
    // The advice comes before any write, so the first touch in the timed code can be served by
    // huge pages.
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

// Each timed body stores a result here; the volatile write keeps the compiler from dropping the
// copy that produced it.
volatile long long sink;

void report(const char* type, const char* what, double ours, double baseline) {
    std::printf("%-7s %-38s vector %8.2f ms   memcpy %8.2f ms   ratio %5.2f\n", type, what, ours, baseline,
                ours / baseline);
}

// append and get are member pointers that main picks to match T, so one body measures INT, LONG
// and DOUBLE.
template <class T>
void runType(const char* name, kva::DATA_TYPE type, bool (kva::Vector::*append)(const T*, int),
             bool (kva::Constant::*get)(INDEX, int, T*) const) {
    // The source is a numpy-style buffer too, as an array handed over from Python would be.
    const std::size_t bytes = sizeof(T) * COUNT;
    struct Source {
        T* p;
        explicit Source(std::size_t n) : p(static_cast<T*>(freshBuffer(n))) {}
        ~Source() { std::free(p); }
        T* data() const { return p; }
    } source(bytes);
    // Computed in long long because i × 7919 reaches about 7.9e10; the values lie in [-500000,
    // 500002] and fit every T.
    for (INDEX i = 0; i < COUNT; ++i) source.p[i] = static_cast<T>((i * 7919LL) % 1000003 - 500000);

    // The baseline allocates a fresh buffer each round, so page first-touch is timed along with
    // the memcpy.
    double baseline = bestMillis([&] {
        void* dst = freshBuffer(bytes);
        std::memcpy(dst, source.data(), bytes);
        sink = static_cast<const char*>(dst)[bytes / 2];
        std::free(dst);
    });

    // Capacity COUNT and size 0, so the single call needs no growth.
    auto appendWhole = [&] {
        VectorSP v(Util::createVector(type, 0, COUNT));
        (v.get()->*append)(source.data(), COUNT);
        sink = v->size();
    };
    // capacity COUNT reserves everything up front, while 0 makes the vector grow as blocks arrive.
    auto appendBlocks = [&](INDEX capacity) {
        VectorSP v(Util::createVector(type, 0, capacity));
        for (INDEX start = 0; start < COUNT; start += BLOCK)
            (v.get()->*append)(source.data() + start, std::min(BLOCK, COUNT - start));
        sink = v->size();
    };
    auto cold = [] { kva::memory::trimThreadCache(); };

    report(name, "append, one call", bestMillis(appendWhole), baseline);
    report(name, "append, one call, cold cache", bestMillis(appendWhole, cold), baseline);
    report(name, "append, blocks of 1024", bestMillis([&] { appendBlocks(COUNT); }), baseline);
    report(name, "append, blocks of 1024, growing", bestMillis([&] { appendBlocks(0); }), baseline);

    // Filled once outside timing; both read tests use this vector.
    VectorSP v(Util::createVector(type, 0, COUNT));
    (v.get()->*append)(source.data(), COUNT);
    double get_run = bestMillis([&] {
        T* dst = static_cast<T*>(freshBuffer(bytes));
        (v.get()->*get)(0, COUNT, dst);
        sink = static_cast<long long>(dst[COUNT / 2]);
        std::free(dst);
    });
    report(name, "get run into a fresh buffer", get_run, baseline);
    std::vector<T> scratch(BLOCK);
    // getXConst may return a pointer into the vector or into scratch, so each block is copied out
    // from whichever address it returns.
    double get_const = bestMillis([&] {
        T* dst = static_cast<T*>(freshBuffer(bytes));
        for (INDEX start = 0; start < COUNT; start += BLOCK) {
            INDEX n = std::min(BLOCK, COUNT - start);
            const T* block = nullptr;
            if constexpr (std::is_same_v<T, int>) block = v->getIntConst(start, n, scratch.data());
            else if constexpr (std::is_same_v<T, long long>) block = v->getLongConst(start, n, scratch.data());
            else block = v->getDoubleConst(start, n, scratch.data());
            std::memcpy(dst + start, block, sizeof(T) * static_cast<std::size_t>(n));
        }
        sink = static_cast<long long>(dst[COUNT / 2]);
        std::free(dst);
    });
    report(name, "getConst blocks copied to a fresh buffer", get_const, baseline);
}

}  // namespace

int main() {
    std::printf("%d elements, best of %d rounds\n", COUNT, ROUNDS);
    runType<int>("INT", kva::DT_INT, &kva::Vector::appendInt, &kva::Constant::getInt);
    runType<long long>("LONG", kva::DT_LONG, &kva::Vector::appendLong, &kva::Constant::getLong);
    runType<double>("DOUBLE", kva::DT_DOUBLE, &kva::Vector::appendDouble, &kva::Constant::getDouble);
    return 0;
}
