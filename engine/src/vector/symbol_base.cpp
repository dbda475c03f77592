// SymbolBase: block storage, the hash index and the concurrent find-or-insert.
#include "kva/vector/symbol_base.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "kva/core/exceptions.h"
#include "string_util_internal.h"

namespace kva {

namespace {
[[noreturn]] void throwIndexOutOfRange(int index, int count) {
    throw RuntimeException("symbol index " + std::to_string(index) + " out of range: the symbol table holds " +
                           std::to_string(count) + " symbols");
}
}  // namespace

SymbolBase::SymbolBase(int block_shift) : shift_(block_shift), mask_((1 << block_shift) - 1) {
    if (block_shift < 1 || block_shift > 20)
        throw RuntimeException("symbol block shift must be between 1 and 20, got " + std::to_string(block_shift));
    std::unique_lock lock(mutex_);
    insertLocked(std::string_view());
}

SymbolBase::~SymbolBase() {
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
    for (KelvaString** old : retired_) delete[] old;
}

int SymbolBase::insertLocked(std::string_view text) {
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
            blocks_.store(grown, std::memory_order_release);
            blocks = grown;
            block_capacity_ = new_capacity;
        }
        // A block left by an insert that failed half-way is reused.
        if (!blocks[block]) blocks[block] = static_cast<KelvaString*>(::operator new(sizeof(KelvaString) << shift_));
    }
    KelvaString* slot = new (&blocks[block][entry]) KelvaString(text.data(), text.size());
    try {
        index_.emplace(slot->view(), count);
    } catch (...) {
        slot->~KelvaString();
        throw;
    }
    count_.store(count + 1, std::memory_order_release);
    return count;
}

int SymbolBase::find(std::string_view text) const {
    std::shared_lock lock(mutex_);
    auto it = index_.find(text);
    return it == index_.end() ? -1 : it->second;
}

int SymbolBase::findOrInsert(std::string_view text) {
    {
        std::shared_lock lock(mutex_);
        auto it = index_.find(text);
        if (it != index_.end()) return it->second;
    }
    std::unique_lock lock(mutex_);
    auto it = index_.find(text);
    if (it != index_.end()) return it->second;
    return insertLocked(text);
}

void SymbolBase::find(const std::string_view* texts, int count, int* out) const {
    std::shared_lock lock(mutex_);
    for (int i = 0; i < count; ++i) {
        auto it = index_.find(texts[i]);
        out[i] = it == index_.end() ? -1 : it->second;
    }
}

void SymbolBase::findOrInsert(const std::string_view* texts, int count, int* out) {
    bool missing = false;
    {
        std::shared_lock lock(mutex_);
        for (int i = 0; i < count; ++i) {
            auto it = index_.find(texts[i]);
            out[i] = it == index_.end() ? -1 : it->second;
            missing = missing || out[i] < 0;
        }
    }
    if (!missing) return;
    std::unique_lock lock(mutex_);
    for (int i = 0; i < count; ++i) {
        if (out[i] >= 0) continue;
        // Another thread, or an earlier text of this batch, may have added it meanwhile.
        auto it = index_.find(texts[i]);
        out[i] = it != index_.end() ? it->second : insertLocked(texts[i]);
    }
}

const KelvaString& SymbolBase::getSymbol(int index) const {
    const int count = size();
    if (index < 0 || index >= count) throwIndexOutOfRange(index, count);
    return symbolAt(index);
}

long long SymbolBase::getAllocatedMemory() const {
    std::shared_lock lock(mutex_);
    const int count = count_.load(std::memory_order_relaxed);
    const int used_blocks = ((count - 1) >> shift_) + 1;
    long long bytes = static_cast<long long>(sizeof(*this)) +
                      static_cast<long long>(used_blocks) * static_cast<long long>(sizeof(KelvaString) << shift_) +
                      static_cast<long long>(block_capacity_) * static_cast<long long>(sizeof(KelvaString*));
    for (int i = 0; i < count; ++i) bytes += detail::longStringBytes(symbolAt(i));
    // An unordered_map node holds the key, the value and a next pointer; the bucket array
    // adds one pointer per bucket.
    bytes += static_cast<long long>(index_.size()) * static_cast<long long>(sizeof(std::string_view) + 2 * sizeof(void*));
    bytes += static_cast<long long>(index_.bucket_count()) * static_cast<long long>(sizeof(void*));
    return bytes;
}

}  // namespace kva
