// Set: a hash set of scalar keys kept in insertion order.
#include "kva/container/set.h"

#include "key_index_internal.h"
#include "kva/core/util.h"

namespace kva {

using container_detail::KeyIndex;

namespace {
// The category passed to Constant is derived from the key type alone.
DATA_CATEGORY keyCategory(DATA_TYPE type) { return Util::getCategory(type); }
}  // namespace

Set::Set(DATA_TYPE key_type, int scale, INDEX capacity, const SymbolBaseSP& symbol_base)
    : Constant(DF_SET, key_type, keyCategory(key_type)),
      index_(std::make_unique<KeyIndex>(key_type, scale, capacity, symbol_base)) {}

// The copy gets its own KeyIndex, so later changes to either set don't affect the other.
Set::Set(const Set& o) : Constant(o), index_(std::make_unique<KeyIndex>(*o.index_)) {}

Set::~Set() = default;

bool Set::isKeyTypeSupported(int type) {
    container_detail::KeyKind kind;
    return container_detail::keyKindOf(type, kind);
}

bool Set::append(const ConstantSP& value) {
    // Everything is conformed before anything is inserted, so a value that can't be keys adds
    // nothing.
    ConstantSP keys = index_->conform(value);
    if (keys.isNull()) return false;
    INDEX n = KeyIndex::elementCount(*keys);
    bool inserted;
    // Duplicates are skipped by insert. If storage refuses an element, false is returned, but the
    // elements before it stay in the set.
    for (INDEX i = 0; i < n; ++i)
        if (index_->insert(*keys, i, inserted) < 0) return false;
    return true;
}

bool Set::remove(const ConstantSP& value) {
    ConstantSP keys = index_->conform(value);
    if (keys.isNull()) return false;
    INDEX n = KeyIndex::elementCount(*keys);
    // Absent keys are ignored.
    for (INDEX i = 0; i < n; ++i) index_->erase(*keys, i);
    // The slot map returned by compact is discarded, because a set keeps no values per slot.
    if (index_->shouldCompact()) index_->compact();
    return true;
}

bool Set::contain(const ConstantSP& target) const { return index_->containsAll(target); }

bool Set::contain(const ConstantSP& target, const ConstantSP& result) const {
    return index_->containsEach(target, result);
}

void Set::clear() { index_->clear(); }

INDEX Set::size() const { return index_->size(); }

ConstantSP Set::keys() const { return index_->liveKeys(); }

std::string Set::getString() const {
    std::string text = "set(";
    bool first = true;
    // Keys are joined with commas in insertion order, skipping dead slots. Each key is written as
    // its storage vector renders it.
    for (INDEX s = 0; s < index_->slotCount(); ++s) {
        if (!index_->isLive(s)) continue;
        if (!first) text += ',';
        text += index_->keyText(s);
        first = false;
    }
    text += ')';
    return text;
}

ConstantSP Set::getValue() const { return ConstantSP(new Set(*this)); }

ConstantSP Set::getInstance() const {
    // This gives an empty set with the same key type, scale and symbol base.
    return ConstantSP(new Set(index_->type(), index_->scale(), 0, index_->storage()->getSymbolBase()));
}

DATA_TYPE Set::getStorageType() const { return index_->storage()->getStorageType(); }

int Set::getTypeScale() const { return index_->scale(); }

SymbolBaseSP Set::getSymbolBase() const { return index_->storage()->getSymbolBase(); }

long long Set::getAllocatedMemory() const { return static_cast<long long>(sizeof(Set)) + index_->getAllocatedMemory(); }

Set* Util::createSet(int key_type, const SymbolBaseSP& symbol_base, INDEX capacity, int extra) {
    if (!Set::isKeyTypeSupported(key_type)) return nullptr;
    try {
        // extra is passed on as the decimal scale. Construction errors come back as nullptr
        // instead of an exception.
        return new Set(static_cast<DATA_TYPE>(key_type), extra, capacity, symbol_base);
    } catch (const TraceableException&) {
        return nullptr;
    }
}

}  // namespace kva
