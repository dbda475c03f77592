// KeyIndex: the typed key storage and hash lookup shared by Set and Dictionary.
//
// Layout: slot s holds key s of storage_ (a vector of the key type) in insertion order;
// the hash maps a normalised key to its slot. Removing a key marks its slot dead; compact
// drops dead slots once they outnumber the live ones, keeping the order of the rest.
//
// Normalised keys: integral and temporal keys as their 64-bit number, floating keys as
// the bits of the double (-0.0 as 0.0, every NaN as one NaN), 16-byte keys as their bytes,
// decimals as the unscaled 128-bit value at the index's scale, literal keys as their text.
// A key enters storage through the typed append of its normalised value, so what is
// stored always reads back as the key that was hashed.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "kva/core/constant.h"
#include "kva/vector/vector.h"

namespace kva::container_detail {

enum class KeyKind { Integer, Floating, Text, Bytes16, Decimal };

/// The kind a key type hashes as; false when the type cannot be a key.
bool keyKindOf(int type, KeyKind& kind);

struct FixedKeyHash {
    std::size_t operator()(__int128 key) const noexcept;
};

class KeyIndex {
public:
    /// Throws RuntimeException when type cannot be a key.
    KeyIndex(DATA_TYPE type, int scale, INDEX capacity, const SymbolBaseSP& base);
    KeyIndex(const KeyIndex& o);
    KeyIndex& operator=(const KeyIndex&) = delete;

    DATA_TYPE type() const { return type_; }
    int scale() const { return scale_; }
    KeyKind kind() const { return kind_; }

    /// Elements of a key value: 1 for a scalar, the size of a vector or pair, -1 otherwise.
    static INDEX elementCount(const Constant& value);
    /// The value made readable as keys of this index (itself, or a converted copy); a null
    /// handle when some element cannot be a key of this type.
    ConstantSP conform(const ConstantSP& value) const;

    /// The slot of element i of a conformed value, or -1.
    INDEX find(const Constant& keys, INDEX i) const;
    /// True when every element of value is a key (false when value cannot be a key).
    bool containsAll(const ConstantSP& value) const;
    /// Write into result, per element of target, whether it is a key; false for a missing
    /// target or result.
    bool containsEach(const ConstantSP& target, const ConstantSP& result) const;
    /// The slot of a literal key given as text, or -1 (always -1 for other kinds).
    INDEX findText(const std::string& text) const;
    /// The slot of element i, adding the key when new (inserted tells which); -1 when the
    /// storage refused it.
    INDEX insert(const Constant& keys, INDEX i, bool& inserted);
    /// Remove element i's key; its former slot, or -1 when absent.
    INDEX erase(const Constant& keys, INDEX i);

    INDEX size() const { return live_; }
    INDEX slotCount() const { return static_cast<INDEX>(alive_.size()); }
    bool isLive(INDEX slot) const { return alive_[slot] != 0; }
    bool hasHoles() const { return live_ != slotCount(); }
    /// Live slots in order.
    std::vector<INDEX> liveSlots() const;
    /// True when dead slots outnumber live ones enough to be worth a rebuild.
    bool shouldCompact() const;
    /// Drop dead slots; returns the old slot of each new slot.
    std::vector<INDEX> compact();
    void clear();

    const VectorSP& storage() const { return storage_; }
    /// The live keys as a new vector of the key type, in slot order.
    ConstantSP liveKeys() const;
    /// The text of the key in a slot.
    std::string keyText(INDEX slot) const { return storage_->getString(slot); }
    long long getAllocatedMemory() const;

private:
    struct Key {
        __int128 fixed = 0;
        std::string text;
    };

    VectorSP newStorage(INDEX capacity) const;
    /// True when elements of type can be read as keys without converting first.
    bool readsDirectly(DATA_TYPE type) const;
    /// True when every element of an integral value fits the key type's width.
    bool fitsWidth(const Constant& value) const;
    void read(const Constant& keys, INDEX i, Key& key) const;
    bool appendKey(Vector& target, const Key& key) const;
    INDEX lookup(const Key& key) const;
    void map(const Key& key, INDEX slot);
    void unmap(const Key& key);

    DATA_TYPE type_;
    int scale_;
    KeyKind kind_;
    SymbolBaseSP base_;
    VectorSP storage_;
    std::unordered_map<__int128, INDEX, FixedKeyHash> fixed_;
    std::unordered_map<std::string, INDEX> text_;
    std::vector<char> alive_;
    INDEX live_ = 0;
};

/// A VOID null, the answer for a missing key or column.
ConstantSP voidNull();

}  // namespace kva::container_detail
