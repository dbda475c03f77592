// SymbolBase: block storage, the hash index and the concurrent find-or-insert.
#include "kva/vector/symbol_base.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <functional>
#include <string>

#include "kva/core/exceptions.h"
#include "string_util_internal.h"

namespace kva {

namespace {
std::size_t hashOf(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

constexpr std::uint64_t highOf(std::size_t hash) noexcept { return static_cast<std::uint64_t>(hash) >> 32; }

[[noreturn]] void throwIndexOutOfRange(int index, int count) {
    throw RuntimeException("symbol index " + std::to_string(index) + " out of range: the symbol table holds " +
                           std::to_string(count) + " symbols");
}
}  // namespace

// The block shift sets how many symbols each storage block holds: a shift of 4 gives blocks of 16
// and a mask_ of 15. The empty text is inserted first, under the writer's lock, so it always gets
// index 0. NO_SLOT makes indexSymbol probe from the home slot.
SymbolBase::SymbolBase(int block_shift) : shift_(block_shift), mask_((1 << block_shift) - 1) {
    if (block_shift < 1 || block_shift > 20)
        throw RuntimeException("symbol block shift must be between 1 and 20, got " + std::to_string(block_shift));
    std::unique_lock lock(mutex_);
    insertLocked(std::string_view(), hashOf(std::string_view()), NO_SLOT);
}

SymbolBase::~SymbolBase() {
    // No other thread may use the table now, so relaxed loads suffice. Only the first count
    // entries were constructed, so each block destroys at most min(count - first, block size)
    // strings: with shift 4 and count 37, block 2 destroys 5 and block 3, if present, none.
    KelvaString** blocks = blocks_.load(std::memory_order_relaxed);
    const int count = count_.load(std::memory_order_relaxed);
    for (int b = 0; b < block_capacity_; ++b) {
        if (!blocks[b]) continue;
        const long long first = static_cast<long long>(b) << shift_;
        const long long live = std::min<long long>(count - first, mask_ + 1);
        for (long long e = 0; e < live; ++e) blocks[b][e].~KelvaString();
        ::operator delete(static_cast<void*>(blocks[b]));
    }
    delete[] blocks;
    // Block arrays replaced during growth are freed only here; the strings they pointed to were
    // already destroyed through the current array.
    for (KelvaString** old : retired_) delete[] old;
}

// The high 32 bits of a text's hash both pick its home slot and are kept in the slot, so
// growing the index never hashes a text again.
int SymbolBase::lookup(std::string_view text, std::size_t hash, std::size_t& slot) const {
    // Returns the symbol's index or -1. On a miss, slot is left on the empty slot where probing
    // stopped, which insertLocked receives as its hint.
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t high = highOf(hash);
    // Linear probing always reaches an empty slot because indexSymbol keeps the index at most half
    // full. The stored high bits are compared first, so texts are compared only when those 32 bits
    // match.
    for (slot = high & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = slots_[slot];
        if (entry == 0) return -1;
        if ((entry >> 32) == high) {
            // The low 32 bits hold index + 1, so a stored entry is never 0, the empty-slot marker.
            const int index = static_cast<int>(entry & 0xFFFFFFFF) - 1;
            if (symbolAt(index).view() == text) return index;
        }
    }
}

// The slot count must be a power of two for the mask to work; callers pass 64, a doubling, or
// reserve's power of two. Entries keep their low 32 bits, so symbol indexes do not change.
void SymbolBase::growIndex(std::size_t slots) {
    std::vector<std::uint64_t> grown(slots, 0);
    const std::size_t mask = grown.size() - 1;
    for (std::uint64_t entry : slots_) {
        if (entry == 0) continue;
        std::size_t at = (entry >> 32) & mask;
        while (grown[at] != 0) at = (at + 1) & mask;
        grown[at] = entry;
    }
    slots_.swap(grown);
}

void SymbolBase::indexSymbol(std::size_t hash, int index, std::size_t slot_hint) {
    const std::uint64_t high = highOf(hash);
    std::size_t at = slot_hint;
    // Grows before the index would pass half full: with 64 slots the 32nd symbol still fits (32 *
    // 2 = 64) and the 33rd doubles it to 128. Growth moves entries, so the hint is dropped.
    if (static_cast<std::size_t>(indexed_ + 1) * 2 > slots_.size()) {
        growIndex(slots_.empty() ? 64 : slots_.size() * 2);
        at = NO_SLOT;
    }
    const std::size_t mask = slots_.size() - 1;
    // The slot where a lookup of the text just stopped is where it belongs, unless the
    // index grew since.
    if (at == NO_SLOT || at > mask || slots_[at] != 0) {
        at = high & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
    }
    slots_[at] = (high << 32) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(index) + 1);
    ++indexed_;
}

// Presizes only the hash index; block storage is untouched. The size is the smallest power of two
// from 64 up that is at least twice the count: 100 symbols give 256 slots. It never shrinks.
void SymbolBase::reserve(int symbols) {
    std::unique_lock lock(mutex_);
    std::size_t want = 64;
    while (want < static_cast<std::size_t>(std::max(symbols, 0)) * 2) want *= 2;
    if (want > slots_.size()) growIndex(want);
}

// Caller must hold the writer's lock. The new symbol's index is the current count, split into
// block and entry: with shift 4, count 37 goes to block 2, entry 5.
int SymbolBase::insertLocked(std::string_view text, std::size_t hash, std::size_t slot_hint) {
    const int count = count_.load(std::memory_order_relaxed);
    if (count == INT_MAX) throw RuntimeException("symbol table is full: it holds " + std::to_string(count) + " symbols");
    const int block = count >> shift_;
    const int entry = count & mask_;
    KelvaString** blocks = blocks_.load(std::memory_order_relaxed);
    if (entry == 0) {
        // A new block; grow the block array first when it is full, keeping the old one
        // alive for readers that loaded it before the swap.
        if (block == block_capacity_) {
            const int new_capacity = block_capacity_ == 0 ? 4 : block_capacity_ * 2;
            auto** grown = new KelvaString*[new_capacity]();
            for (int b = 0; b < block_capacity_; ++b) grown[b] = blocks[b];
            if (blocks) retired_.push_back(blocks);
            // Published with release order so a thread that loads the new array with acquire sees
            // the copied block pointers.
            blocks_.store(grown, std::memory_order_release);
            blocks = grown;
            block_capacity_ = new_capacity;
        }
        // A block left by an insert that failed half-way is reused.
        if (!blocks[block]) blocks[block] = static_cast<KelvaString*>(::operator new(sizeof(KelvaString) << shift_));
    }
    KelvaString* slot = new (&blocks[block][entry]) KelvaString(text.data(), text.size());
    // If indexing fails, the string is destroyed and count_ stays put, so only a spare block
    // remains.
    try {
        indexSymbol(hash, count, slot_hint);
    } catch (...) {
        slot->~KelvaString();
        throw;
    }
    // count_ advances only after the string is built and indexed; the release store makes both
    // visible to a thread that reads the new count.
    count_.store(count + 1, std::memory_order_release);
    return count;
}

int SymbolBase::find(std::string_view text) const {
    std::shared_lock lock(mutex_);
    std::size_t slot;
    return lookup(text, hashOf(text), slot);
}

// A hit needs only the shared lock. A miss retakes the lock exclusively and looks again, since
// another writer may have added the text between the two locks; that second lookup also supplies
// the free slot for the insert.
int SymbolBase::findOrInsert(std::string_view text) {
    const std::size_t hash = hashOf(text);
    std::size_t slot;
    {
        std::shared_lock lock(mutex_);
        const int found = lookup(text, hash, slot);
        if (found >= 0) return found;
    }
    std::unique_lock lock(mutex_);
    const int found = lookup(text, hash, slot);
    return found >= 0 ? found : insertLocked(text, hash, slot);
}

// Caller must hold the lock, shared or exclusive; out gets -1 for each text not found.
void SymbolBase::lookupBatch(const std::string_view* texts, const std::size_t* hashes, int count, int* out) const {
    // Each lookup misses the cache in a big index: fetch the home slot a few texts ahead.
    constexpr int AHEAD = 8;
    const std::size_t mask = slots_.empty() ? 0 : slots_.size() - 1;
    std::size_t slot;
    for (int i = 0; i < count; ++i) {
        if (i + AHEAD < count && !slots_.empty()) __builtin_prefetch(&slots_[highOf(hashes[i + AHEAD]) & mask]);
        out[i] = lookup(texts[i], hashes[i], slot);
    }
}

void SymbolBase::find(const std::string_view* texts, int count, int* out) const {
    // Hashes are computed before locking, so the lock is held only for probing.
    std::vector<std::size_t> hashes(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) hashes[i] = hashOf(texts[i]);
    std::shared_lock lock(mutex_);
    lookupBatch(texts, hashes.data(), count, out);
}

void SymbolBase::findOrInsert(const std::string_view* texts, int count, int* out) {
    std::vector<std::size_t> hashes(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) hashes[i] = hashOf(texts[i]);
    // A batch longer than the table is mostly new texts: straight to the writer's lock then,
    // instead of looking every text up twice.
    if (count <= size()) {
        bool missing = false;
        {
            std::shared_lock lock(mutex_);
            lookupBatch(texts, hashes.data(), count, out);
            // One miss sends the whole batch to the writer's phase; indexes already found are kept
            // and skipped there.
            for (int i = 0; i < count && !missing; ++i) missing = out[i] < 0;
        }
        if (!missing) return;
    } else {
        // -1 marks every text as still to be resolved.
        std::fill(out, out + count, -1);
    }
    std::unique_lock lock(mutex_);
    constexpr int AHEAD = 8;
    for (int i = 0; i < count; ++i) {
        // Only texts still unresolved are prefetched.
        if (i + AHEAD < count && out[i + AHEAD] < 0 && !slots_.empty())
            __builtin_prefetch(&slots_[highOf(hashes[i + AHEAD]) & (slots_.size() - 1)]);
        if (out[i] >= 0) continue;
        // Another thread, or an earlier text of this batch, may have added it meanwhile.
        std::size_t slot;
        const int found = lookup(texts[i], hashes[i], slot);
        out[i] = found >= 0 ? found : insertLocked(texts[i], hashes[i], slot);
    }
}

const KelvaString& SymbolBase::getSymbol(int index) const {
    const int count = size();
    // Valid indexes run from 0 to size() - 1; index 0 is the constructor's empty text.
    if (index < 0 || index >= count) throwIndexOutOfRange(index, count);
    return symbolAt(index);
}

long long SymbolBase::getAllocatedMemory() const {
    std::shared_lock lock(mutex_);
    const int count = count_.load(std::memory_order_relaxed);
    // The constructor's empty symbol keeps count at least 1, so this rounds up to whole blocks:
    // with shift 4, 16 symbols use 1 block and 17 use 2.
    const int used_blocks = ((count - 1) >> shift_) + 1;
    long long bytes = static_cast<long long>(sizeof(*this)) +
                      static_cast<long long>(used_blocks) * static_cast<long long>(sizeof(KelvaString) << shift_) +
                      static_cast<long long>(block_capacity_) * static_cast<long long>(sizeof(KelvaString*));
    // A linear pass over every symbol, made while holding the shared lock.
    for (int i = 0; i < count; ++i) bytes += detail::longStringBytes(symbolAt(i));
    // Counts the slot vector's capacity, not just its occupied slots.
    bytes += static_cast<long long>(slots_.capacity() * sizeof(std::uint64_t));
    return bytes;
}

}  // namespace kva
