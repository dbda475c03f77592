// Buffer allocation for vector storage: malloc for small buffers, huge-page advised blocks for
// large ones, and a small per-thread cache of freed large blocks.
//
// Every buffer handed out here, and every buffer a vector adopts from a caller, is released with
// free() in the end, so a vector never needs to know which path made its storage. Large blocks
// start 2 MiB aligned and are advised MADV_HUGEPAGE: a fresh small page costs a fault per 4 KiB on
// first write, a huge page one fault per 2 MiB. Freed large blocks stay with the freeing thread
// (at most CACHE_MAX_BUFFERS blocks and CACHE_MAX_BYTES bytes) so that the temporaries of chunked
// evaluation reuse memory that is already mapped.
#pragma once

#include <cstddef>

namespace kva::memory {

/// Buffers of at least this many bytes take the huge-page path.
constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t{4} << 20;
/// Alignment and size granule of large buffers.
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;
/// Bounds of each thread's cache of freed large buffers.
constexpr int CACHE_MAX_BUFFERS = 4;
constexpr std::size_t CACHE_MAX_BYTES = std::size_t{256} << 20;

/// Allocate at least bytes (0 is treated as 1); granted receives the usable size. Returns null
/// when memory is exhausted.
void* allocate(std::size_t bytes, std::size_t& granted) noexcept;

/// Grow or shrink a buffer to at least bytes, keeping its first used_bytes. On failure the old
/// buffer is left untouched and null is returned.
void* reallocate(void* buffer, std::size_t old_bytes, std::size_t used_bytes, std::size_t bytes,
                 std::size_t& granted) noexcept;

/// Release a buffer of the given usable size (from allocate, reallocate, or malloc).
void release(void* buffer, std::size_t bytes) noexcept;

/// True when the page holding p is mapped in memory (written before); a fresh page is not.
bool isResident(const void* p) noexcept;

/// Free every buffer in the calling thread's cache.
void trimThreadCache() noexcept;

/// What the calling thread's cache holds (for tests and diagnostics).
struct CacheStats {
    int buffers = 0;
    std::size_t bytes = 0;
};
CacheStats threadCacheStats() noexcept;

/// Return the capacity to grow to from capacity so that at least required elements fit: the
/// larger of required and twice the old capacity (at least 16).
long long grownCapacity(long long capacity, long long required) noexcept;

}  // namespace kva::memory
