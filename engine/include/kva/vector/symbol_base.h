// SymbolBase: the append-only symbol table that SYMBOL vectors index into.
//
// Layout: symbol i is entry (i & mask) of block (i >> shift); blocks hold a power of two
// of KelvaString entries and never move, so a reference from getSymbol stays valid for
// the life of the table. Symbol 0 is always "" and is the null symbol.
//
// Thread-safety: find and findOrInsert may run on several threads at once (a shared
// mutex guards the hash index). getSymbol and size take no lock: an entry is complete
// before the count that admits it is published, and outgrown block arrays are kept
// until the table dies, so a reader never sees a freed array.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "kva/core/api.h"
#include "kva/core/kelva_string.h"

namespace kva {

class KVA_API SymbolBase {
public:
    static constexpr int DEFAULT_BLOCK_SHIFT = 10;

    /// Create a table holding only symbol 0 (""); blocks hold 2^block_shift entries.
    explicit SymbolBase(int block_shift = DEFAULT_BLOCK_SHIFT);
    ~SymbolBase();
    SymbolBase(const SymbolBase&) = delete;
    SymbolBase& operator=(const SymbolBase&) = delete;

    /// Return the number of symbols (at least 1).
    int size() const noexcept { return count_.load(std::memory_order_acquire); }
    /// Return the index of text, or -1 when it is not in the table.
    int find(std::string_view text) const;
    /// Return the index of text, adding it when missing.
    int findOrInsert(std::string_view text);
    /// Look up count texts under one lock; missing ones give -1.
    void find(const std::string_view* texts, int count, int* out) const;
    /// Look up or add count texts, taking the lock once per call rather than per text.
    void findOrInsert(const std::string_view* texts, int count, int* out);
    /// Make the hash index room for this many symbols, so that filling it never regrows it.
    void reserve(int symbols);

    /// Return symbol index; throws RuntimeException "symbol index N out of range: ..." when
    /// index is not below size().
    const KelvaString& getSymbol(int index) const;
    /// Return symbol index without a range check; index must be below size().
    const KelvaString& symbolAt(int index) const noexcept {
        return blocks_.load(std::memory_order_acquire)[index >> shift_][index & mask_];
    }
    /// Return true when index names a symbol of this table.
    bool isValidIndex(int index) const noexcept { return index >= 0 && index < size(); }

    int getShift() const noexcept { return shift_; }
    int getMask() const noexcept { return mask_; }
    /// Return the bytes held by the blocks, the long texts and the index.
    long long getAllocatedMemory() const;

private:
    static constexpr std::size_t NO_SLOT = ~std::size_t{0};
    /// Store text as the next symbol; slot_hint is where a lookup of it stopped (or NO_SLOT).
    int insertLocked(std::string_view text, std::size_t hash, std::size_t slot_hint);

    const int shift_;
    const int mask_;
    std::atomic<int> count_{0};
    std::atomic<KelvaString**> blocks_{nullptr};
    int block_capacity_ = 0;
    // Outgrown block arrays; readers may still hold one.
    std::vector<KelvaString**> retired_;
    // The hash index: open addressing over one flat array (building and dropping a table of
    // millions of symbols is then one allocation, not one per symbol). A slot packs the
    // high 32 bits of the text's hash and its symbol index + 1 (low 32 bits); 0 is empty.
    std::vector<std::uint64_t> slots_;
    int indexed_ = 0;
    /// The slot of text: its symbol index, or -1 when missing (then slot is where it goes).
    int lookup(std::string_view text, std::size_t hash, std::size_t& slot) const;
    /// Enter symbol index (text already stored) into the index, growing it when half full.
    void indexSymbol(std::size_t hash, int index, std::size_t slot_hint);
    /// Re-place every entry in an index of slots entries (a power of two).
    void growIndex(std::size_t slots);
    /// Look up count texts of known hashes (lock held by the caller).
    void lookupBatch(const std::string_view* texts, const std::size_t* hashes, int count, int* out) const;
    mutable std::shared_mutex mutex_;
};

}  // namespace kva
