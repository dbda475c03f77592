// Vector buffer allocation: malloc for small buffers, huge-page advised blocks and a per-thread
// cache for large ones.
#include "kva/core/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kva::memory {

namespace {

// Trivially destructible so it stays usable while other thread-local destructors run; the
// Cleaner below empties it at thread exit and marks it closed.
struct CacheState {
    void* buffers[CACHE_MAX_BUFFERS];
    std::size_t sizes[CACHE_MAX_BUFFERS];
    int count;
    std::size_t total;
    bool closed;
    bool cleaner_armed;
};

thread_local CacheState cache_state{};

void dropAll(CacheState& state) noexcept {
    for (int i = 0; i < state.count; ++i) std::free(state.buffers[i]);
    state.count = 0;
    state.total = 0;
}

struct Cleaner {
    volatile int armed = 0;
    ~Cleaner() {
        dropAll(cache_state);
        cache_state.closed = true;
    }
};

thread_local Cleaner cache_cleaner;

void armCleaner() noexcept {
    if (!cache_state.cleaner_armed) {
        cache_state.cleaner_armed = true;
        // The first use in a thread constructs the cleaner and schedules its destructor.
        cache_cleaner.armed = 1;
    }
}

bool isHugeAligned(const void* p) noexcept {
    return (reinterpret_cast<std::uintptr_t>(p) & (HUGE_PAGE_BYTES - 1)) == 0;
}

std::size_t roundUp(std::size_t bytes, std::size_t granule) noexcept {
    return (bytes + granule - 1) / granule * granule;
}

// Best fit among cached blocks that are big enough but not more than twice the request, so a
// small request never pins a huge block.
void* takeFromCache(std::size_t bytes, std::size_t& granted) noexcept {
    CacheState& state = cache_state;
    int best = -1;
    for (int i = 0; i < state.count; ++i) {
        std::size_t size = state.sizes[i];
        if (size >= bytes && size <= 2 * bytes && (best < 0 || size < state.sizes[best])) best = i;
    }
    if (best < 0) return nullptr;
    void* p = state.buffers[best];
    granted = state.sizes[best];
    state.total -= granted;
    for (int i = best + 1; i < state.count; ++i) {
        state.buffers[i - 1] = state.buffers[i];
        state.sizes[i - 1] = state.sizes[i];
    }
    --state.count;
    return p;
}

void* allocateLarge(std::size_t bytes, std::size_t& granted) noexcept {
    if (void* cached = takeFromCache(bytes, granted)) return cached;
    std::size_t rounded = roundUp(bytes, HUGE_PAGE_BYTES);
    void* p = std::aligned_alloc(HUGE_PAGE_BYTES, rounded);
    if (!p) return nullptr;
    // Advice only; a kernel without transparent huge pages simply ignores it.
    ::madvise(p, rounded, MADV_HUGEPAGE);
    granted = rounded;
    return p;
}

}  // namespace

void* allocate(std::size_t bytes, std::size_t& granted) noexcept {
    if (bytes == 0) bytes = 1;
    if (bytes >= LARGE_BUFFER_BYTES) return allocateLarge(bytes, granted);
    void* p = std::malloc(bytes);
    granted = p ? bytes : 0;
    return p;
}

void* reallocate(void* buffer, std::size_t old_bytes, std::size_t used_bytes, std::size_t bytes,
                 std::size_t& granted) noexcept {
    if (!buffer) return allocate(bytes, granted);
    if (bytes == 0) bytes = 1;
    if (bytes < LARGE_BUFFER_BYTES && old_bytes < LARGE_BUFFER_BYTES) {
        void* p = std::realloc(buffer, bytes);
        granted = p ? bytes : 0;
        return p;
    }
    void* p = allocate(bytes, granted);
    if (!p) return nullptr;
    std::memcpy(p, buffer, std::min(used_bytes, bytes));
    release(buffer, old_bytes);
    return p;
}

void release(void* buffer, std::size_t bytes) noexcept {
    if (!buffer) return;
    CacheState& state = cache_state;
    if (bytes < LARGE_BUFFER_BYTES || bytes > CACHE_MAX_BYTES || !isHugeAligned(buffer) || state.closed) {
        std::free(buffer);
        return;
    }
    armCleaner();
    // Oldest blocks leave first: recent temporaries are the likeliest to be asked for again.
    while (state.count > 0 && (state.count == CACHE_MAX_BUFFERS || state.total + bytes > CACHE_MAX_BYTES)) {
        std::free(state.buffers[0]);
        state.total -= state.sizes[0];
        for (int i = 1; i < state.count; ++i) {
            state.buffers[i - 1] = state.buffers[i];
            state.sizes[i - 1] = state.sizes[i];
        }
        --state.count;
    }
    state.buffers[state.count] = buffer;
    state.sizes[state.count] = bytes;
    ++state.count;
    state.total += bytes;
}

bool isResident(const void* p) noexcept {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto address = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
    unsigned char state = 0;
    if (::mincore(reinterpret_cast<void*>(address), 1, &state) != 0) return true;
    return (state & 1) != 0;
}

void trimThreadCache() noexcept { dropAll(cache_state); }

CacheStats threadCacheStats() noexcept { return CacheStats{cache_state.count, cache_state.total}; }

long long grownCapacity(long long capacity, long long required) noexcept {
    return std::max({required, 2 * capacity, 16LL});
}

}  // namespace kva::memory
