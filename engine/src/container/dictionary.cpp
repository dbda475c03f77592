// Dictionary: scalar keys in insertion order mapped to typed values or to any objects.
#include "kva/container/dictionary.h"

#include "key_index_internal.h"
#include "kva/core/util.h"
#include "kva/vector/string_vector.h"

namespace kva {

using container_detail::KeyIndex;
using container_detail::voidNull;

namespace {

// Dictionary maps keys, held in a KeyIndex that gives each key a slot, to values stored by slot in
// one typed vector or, for DT_ANY, in a vector of handles. set conforms the keys through the index
// and the values through conformValue, then storeValue appends at new slots or overwrites old
// ones. remove erases index slots and leaves holes; compactIfSparse rebuilds the values in the
// slot order compact returns whenever the index asks for it. values, getString and the other
// readers walk the slots and skip dead ones, and newValueVector makes every typed value vector, so
// symbol values share value_base_.
VectorSP newValueVector(DATA_TYPE type, int scale, const SymbolBaseSP& base, INDEX capacity) {
    if (type == DT_SYMBOL) return VectorSP(createSymbolVector(base, 0, capacity));
    return VectorSP(Util::createVector(type, 0, capacity, true, scale));
}

}  // namespace

Dictionary::Dictionary(DATA_TYPE key_type, int key_scale, DATA_TYPE value_type, int value_scale, bool ordered,
                       const SymbolBaseSP& key_base, const SymbolBaseSP& value_base)
    : Constant(DF_DICTIONARY, value_type, Util::getCategory(value_type)),
      index_(std::make_unique<KeyIndex>(key_type, key_scale, 0, key_base)),
      ordered_(ordered),
      value_scale_(isDecimalType(value_type) ? value_scale : 0),
      value_base_(value_base) {
    // DT_ANY values live in any_values_ only; VOID and array types are rejected.
    if (value_type == DT_ANY) return;
    if (value_type == DT_VOID || isArrayType(value_type))
        throw RuntimeException("A dictionary value can't be of type " + Util::getDataTypeString(value_type) + ".");
    typed_values_ = newValueVector(value_type, value_scale_, value_base_, 0);
    if (typed_values_.isNull())
        throw RuntimeException("A dictionary value can't be of type " + Util::getDataTypeString(value_type) + ".");
    // Records the base the vector actually uses, so later vectors from newValueVector share it.
    if (value_type == DT_SYMBOL) value_base_ = typed_values_->getSymbolBase();
}

Dictionary::Dictionary(const Dictionary& o)
    : Constant(o),
      index_(std::make_unique<KeyIndex>(*o.index_)),
      ordered_(o.ordered_),
      value_scale_(o.value_scale_),
      value_base_(o.value_base_) {
    // Deep copy: a new index and the typed values copied through getValue.
    if (!o.typed_values_.isNull()) {
        ConstantSP copy = o.typed_values_->getValue();
        typed_values_ = VectorSP(static_cast<Vector*>(copy.get()));
    }
    any_values_.reserve(o.any_values_.size());
    // Each DT_ANY value is copied through getValue, and null handles stay null.
    for (const ConstantSP& v : o.any_values_) any_values_.push_back(v.isNull() ? v : v->getValue());
}

Dictionary::~Dictionary() = default;

DATA_TYPE Dictionary::getKeyType() const { return index_->type(); }
int Dictionary::getKeyScale() const { return index_->scale(); }
INDEX Dictionary::size() const { return index_->size(); }

ConstantSP Dictionary::nullValue() const { return voidNull(); }

ConstantSP Dictionary::conformValue(const ConstantSP& value) const {
    // Returns the value unchanged when no conversion is needed (ANY dictionary, VOID value, same
    // type and scale), else a converted vector of n elements, or a null handle on failure; e.g.
    // DECIMAL scale 2 into a scale-4 dictionary is converted.
    if (value.isNull()) return ConstantSP();
    if (getType() == DT_ANY) return value;
    INDEX n = KeyIndex::elementCount(*value);
    if (n < 0 || isArrayType(value->getType())) return ConstantSP();
    DATA_TYPE type = value->getType();
    if (type == DT_VOID) return value;
    if (type == getType() && (!isDecimalType(type) || value->getTypeScale() == value_scale_)) return value;
    VectorSP converted = newValueVector(getType(), value_scale_, value_base_, n);
    if (converted.isNull()) return ConstantSP();
    try {
        if (!converted->append(value) || converted->size() != n) return ConstantSP();
    } catch (const TraceableException&) {
        return ConstantSP();
    }
    return converted;
}

// whole keeps the value as given (a scalar key or a broadcast); otherwise element i is taken.
void Dictionary::storeValue(INDEX slot, bool is_new, const ConstantSP& value, INDEX i, bool whole) {
    if (getType() == DT_ANY) {
        ConstantSP held = whole || value->isScalar() ? value : value->get(i);
        if (is_new)
            any_values_.push_back(held);
        else
            any_values_[slot] = held;
        return;
    }
    bool scalar = value->isScalar();
    if (is_new) {
        bool ok = scalar ? typed_values_->append(value) : typed_values_->append(value, i, 1);
        if (!ok) {
            // Keep values aligned with key slots whatever the vector did.
            typed_values_->resize(slot + 1);
            typed_values_->setNull(slot);
        }
        return;
    }
    // A VOID value clears an existing slot to null.
    if (value->getType() == DT_VOID)
        typed_values_->setNull(slot);
    else
        typed_values_->set(slot, scalar ? value : value->get(i));
}

bool Dictionary::set(const ConstantSP& key, const ConstantSP& value) {
    if (key.isNull() || value.isNull()) return false;
    ConstantSP keys = index_->conform(key);
    if (keys.isNull()) return false;
    bool inserted;
    // A typed dictionary needs exactly one value element for a scalar key.
    if (key->isScalar()) {
        ConstantSP stored = value;
        if (getType() != DT_ANY) {
            if (KeyIndex::elementCount(*value) != 1) return false;
            stored = conformValue(value);
            if (stored.isNull()) return false;
        }
        INDEX slot = index_->insert(*keys, 0, inserted);
        if (slot < 0) return false;
        storeValue(slot, inserted, stored, 0, true);
        return true;
    }

    // A vector key takes a scalar value broadcast to every key, or the same number of values; a
    // repeated key overwrites its earlier value.
    INDEX n = KeyIndex::elementCount(*keys);
    bool broadcast = value->isScalar();
    if (!broadcast && KeyIndex::elementCount(*value) != n) return false;
    ConstantSP values = conformValue(value);
    if (values.isNull()) return false;
    for (INDEX i = 0; i < n; ++i) {
        INDEX slot = index_->insert(*keys, i, inserted);
        if (slot < 0) return false;
        storeValue(slot, inserted, values, broadcast ? 0 : i, broadcast);
    }
    return true;
}

ConstantSP Dictionary::valueAt(INDEX slot) const {
    if (getType() == DT_ANY) return any_values_[slot];
    return typed_values_->get(slot);
}

ConstantSP Dictionary::getMember(const ConstantSP& key) const {
    // Missing keys and keys the index can't conform read as the void null.
    if (key.isNull()) return nullValue();
    ConstantSP keys = index_->conform(key);
    if (key->isScalar()) {
        INDEX slot = keys.isNull() ? -1 : index_->find(*keys, 0);
        return slot < 0 ? nullValue() : valueAt(slot);
    }
    INDEX n = KeyIndex::elementCount(*key);
    if (n < 0) return nullValue();
    if (getType() == DT_ANY) {
        VectorSP result(createAnyVector(n, n));
        for (INDEX i = 0; i < n; ++i) {
            INDEX slot = keys.isNull() ? -1 : index_->find(*keys, i);
            result->set(i, slot < 0 ? nullValue() : any_values_[slot]);
        }
        return result;
    }
    // A typed lookup appends a null where a key is missing, so the result keeps the key order and
    // length.
    VectorSP result = newValueVector(getType(), value_scale_, value_base_, n);
    for (INDEX i = 0; i < n; ++i) {
        INDEX slot = keys.isNull() ? -1 : index_->find(*keys, i);
        if (slot < 0)
            result->append(Expression::null_);
        else
            result->append(typed_values_, slot, 1);
    }
    return result;
}

ConstantSP Dictionary::getMember(const std::string& key) const {
    // The string is looked up through findText without building a key constant.
    INDEX slot = index_->findText(key);
    return slot < 0 ? nullValue() : valueAt(slot);
}

bool Dictionary::remove(const ConstantSP& key) {
    ConstantSP keys = index_->conform(key);
    if (keys.isNull()) return false;
    INDEX n = KeyIndex::elementCount(*keys);
    // Keys not present are skipped; the call still returns true once the keys conform.
    for (INDEX i = 0; i < n; ++i) {
        INDEX slot = index_->erase(*keys, i);
        // An erased DT_ANY handle is released at once; typed values stay in place until
        // compaction.
        if (slot >= 0 && getType() == DT_ANY) any_values_[slot] = ConstantSP();
    }
    compactIfSparse();
    return true;
}

void Dictionary::compactIfSparse() {
    if (!index_->shouldCompact()) return;
    // kept lists the surviving old slots in their new order; e.g. [0,1,2,5,6] copies runs (0,3)
    // and (5,2).
    std::vector<INDEX> kept = index_->compact();
    if (getType() == DT_ANY) {
        std::vector<ConstantSP> fresh;
        fresh.reserve(kept.size());
        for (INDEX s : kept) fresh.push_back(std::move(any_values_[s]));
        any_values_ = std::move(fresh);
        return;
    }
    VectorSP fresh = newValueVector(getType(), value_scale_, value_base_, static_cast<INDEX>(kept.size()));
    if (fresh.isNull()) throw MemoryException();
    for (std::size_t k = 0; k < kept.size();) {
        std::size_t run = 1;
        while (k + run < kept.size() && kept[k + run] == kept[k] + static_cast<INDEX>(run)) ++run;
        fresh->append(typed_values_, kept[k], static_cast<INDEX>(run));
        k += run;
    }
    typed_values_ = fresh;
}

bool Dictionary::contain(const ConstantSP& key) const { return index_->containsAll(key); }

bool Dictionary::contain(const ConstantSP& target, const ConstantSP& result) const {
    return index_->containsEach(target, result);
}

void Dictionary::clear() {
    index_->clear();
    any_values_.clear();
    // An ANY dictionary has no typed vector to replace.
    if (!typed_values_.isNull()) {
        VectorSP fresh = newValueVector(getType(), value_scale_, value_base_, 0);
        if (fresh.isNull()) throw MemoryException();
        typed_values_ = fresh;
    }
}

ConstantSP Dictionary::keys() const { return index_->liveKeys(); }

ConstantSP Dictionary::values() const {
    INDEX n = index_->size();
    if (getType() == DT_ANY) {
        VectorSP result(createAnyVector(n, n));
        INDEX k = 0;
        for (INDEX s = 0; s < index_->slotCount(); ++s)
            if (index_->isLive(s)) result->set(k++, any_values_[s]);
        return result;
    }
    // With no holes the typed vector is copied whole; otherwise only the live slots are copied.
    if (!index_->hasHoles()) return typed_values_->getValue();
    VectorSP result = newValueVector(getType(), value_scale_, value_base_, n);
    for (INDEX s = 0; s < index_->slotCount(); ++s)
        if (index_->isLive(s)) result->append(typed_values_, s, 1);
    return result;
}

// Writes "key->value" lines in slot order; a null DT_ANY handle prints an empty value.
std::string Dictionary::getString() const {
    std::string text;
    bool first = true;
    for (INDEX s = 0; s < index_->slotCount(); ++s) {
        if (!index_->isLive(s)) continue;
        if (!first) text += '\n';
        text += index_->keyText(s);
        text += "->";
        if (getType() == DT_ANY) {
            const ConstantSP& v = any_values_[s];
            if (!v.isNull()) text += v->getString();
        } else {
            text += typed_values_->getString(s);
        }
        first = false;
    }
    return text;
}

ConstantSP Dictionary::getValue() const { return ConstantSP(new Dictionary(*this)); }

ConstantSP Dictionary::getInstance() const {
    // An empty dictionary with the same key and value types, scales, order flag and symbol bases.
    return ConstantSP(new Dictionary(index_->type(), index_->scale(), getType(), value_scale_, ordered_,
                                     index_->storage()->getSymbolBase(), value_base_));
}

long long Dictionary::getAllocatedMemory() const {
    long long bytes = static_cast<long long>(sizeof(Dictionary)) + index_->getAllocatedMemory();
    if (!typed_values_.isNull()) bytes += typed_values_->getAllocatedMemory();
    for (const ConstantSP& v : any_values_)
        if (!v.isNull()) bytes += v->getAllocatedMemory();
    return bytes;
}

Dictionary* Util::createDictionary(int key_type, const SymbolBaseSP& key_base, int value_type,
                                   const SymbolBaseSP& value_base, bool ordered, int key_extra, int value_extra) {
    container_detail::KeyKind kind;
    // Key types keyKindOf rejects return null before any construction; constructor exceptions also
    // return null.
    if (!container_detail::keyKindOf(key_type, kind)) return nullptr;
    try {
        return new Dictionary(static_cast<DATA_TYPE>(key_type), key_extra, static_cast<DATA_TYPE>(value_type),
                              value_extra, ordered, key_base, value_base);
    } catch (const TraceableException&) {
        return nullptr;
    }
}

}  // namespace kva
