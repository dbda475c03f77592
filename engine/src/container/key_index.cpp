// Typed key storage and hash lookup shared by sets and dictionaries.
#include "key_index_internal.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "kva/core/util.h"
#include "kva/vector/string_vector.h"

namespace kva::container_detail {

namespace {

bool isPlainIntegral(int type) {
    return type == DT_BOOL || type == DT_CHAR || type == DT_SHORT || type == DT_INT || type == DT_LONG;
}

long long readLong(const Constant& v, INDEX i) { return v.isScalar() ? v.getLong() : v.getLong(i); }
double readDouble(const Constant& v, INDEX i) { return v.isScalar() ? v.getDouble() : v.getDouble(i); }
std::string readString(const Constant& v, INDEX i) { return v.isScalar() ? v.getString() : v.getString(i); }
Guid readGuid(const Constant& v, INDEX i) { return v.isScalar() ? v.getInt128() : v.getInt128(i); }
__int128 readDecimal(const Constant& v, INDEX i, int scale) {
    return v.isScalar() ? v.getDecimal128(scale) : v.getDecimal128(i, scale);
}

// The largest magnitude a plain integral key type holds; its minimum is the null.
long long widthLimit(int type) {
    switch (type) {
        case DT_BOOL:
        case DT_CHAR: return std::numeric_limits<char>::max();
        case DT_SHORT: return std::numeric_limits<short>::max();
        case DT_INT: return std::numeric_limits<int>::max();
        default: return std::numeric_limits<long long>::max();
    }
}

}  // namespace

bool keyKindOf(int type, KeyKind& kind) {
    switch (type) {
        case DT_BOOL: case DT_CHAR: case DT_SHORT: case DT_INT: case DT_LONG:
        case DT_DATE: case DT_MONTH: case DT_TIME: case DT_MINUTE: case DT_SECOND: case DT_DATETIME:
        case DT_TIMESTAMP: case DT_NANOTIME: case DT_NANOTIMESTAMP: case DT_DATEHOUR:
            kind = KeyKind::Integer;
            return true;
        case DT_FLOAT: case DT_DOUBLE:
            kind = KeyKind::Floating;
            return true;
        case DT_SYMBOL: case DT_STRING: case DT_BLOB:
            kind = KeyKind::Text;
            return true;
        case DT_UUID: case DT_IPADDR: case DT_INT128: case DT_COMPLEX: case DT_POINT:
            kind = KeyKind::Bytes16;
            return true;
        case DT_DECIMAL32: case DT_DECIMAL64: case DT_DECIMAL128:
            kind = KeyKind::Decimal;
            return true;
        default:
            return false;
    }
}

std::size_t FixedKeyHash::operator()(__int128 key) const noexcept {
    auto mix = [](std::uint64_t x) {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    auto bits = static_cast<unsigned __int128>(key);
    return static_cast<std::size_t>(mix(static_cast<std::uint64_t>(bits)) ^
                                    (mix(static_cast<std::uint64_t>(bits >> 64)) * 31));
}

// The scale is kept only for decimal types, so every other kind builds storage with scale 0. kind_
// starts as Integer only so the member is initialised; keyKindOf overwrites it or the constructor
// throws.
KeyIndex::KeyIndex(DATA_TYPE type, int scale, INDEX capacity, const SymbolBaseSP& base)
    : type_(type), scale_(isDecimalType(type) ? scale : 0), kind_(KeyKind::Integer), base_(base) {
    if (!keyKindOf(type, kind_))
        throw RuntimeException("A set or dictionary key can't be of type " + Util::getDataTypeString(type) + ".");
    storage_ = newStorage(capacity);
    if (storage_.isNull())
        throw RuntimeException("Can't create the key storage of type " + Util::getDataTypeString(type) + ".");
    // For symbol keys the index adopts the storage's symbol base, so vectors built later by
    // newStorage during conform, compact and clear share the same symbol codes.
    if (type_ == DT_SYMBOL) base_ = storage_->getSymbolBase();
    if (capacity > 0) {
        // Only the hash that this kind uses is reserved; the other one stays empty for the life of
        // the index.
        if (kind_ == KeyKind::Text)
            text_.reserve(capacity);
        else
            fixed_.reserve(capacity);
        alive_.reserve(capacity);
    }
}

// Hashes, liveness flags and the live count are copied member by member, so each slot number in
// the copy refers to the same key as in the source.
KeyIndex::KeyIndex(const KeyIndex& o)
    : type_(o.type_), scale_(o.scale_), kind_(o.kind_), base_(o.base_), fixed_(o.fixed_), text_(o.text_),
      alive_(o.alive_), live_(o.live_) {
    // The storage comes from getValue of the source's storage and is held as a Vector, matching
    // how storage_ is used everywhere else.
    ConstantSP copy = o.storage_->getValue();
    storage_ = VectorSP(static_cast<Vector*>(copy.get()));
}

VectorSP KeyIndex::newStorage(INDEX capacity) const {
    // Symbol vectors are built on base_, and all others through createVector with scale_, which is
    // 0 except for decimals.
    if (type_ == DT_SYMBOL) return VectorSP(createSymbolVector(base_, 0, capacity));
    return VectorSP(Util::createVector(type_, 0, capacity, true, scale_));
}

INDEX KeyIndex::elementCount(const Constant& value) {
    switch (value.getForm()) {
        case DF_SCALAR: return 1;
        case DF_VECTOR:
        case DF_PAIR: return value.size();
        // Forms such as matrix, set, dictionary or table give -1, and conform rejects them.
        default: return -1;
    }
}

bool KeyIndex::readsDirectly(DATA_TYPE type) const {
    // A VOID value passes as it is, so nulls are read straight through the typed getters.
    if (type == type_ || type == DT_VOID) return true;
    DATA_CATEGORY category = Util::getCategory(type);
    switch (kind_) {
        case KeyKind::Text: return category == LITERAL;
        // Temporal keys take only their own exact type; plain integral keys accept any other plain
        // integral type, subject to the width check in conform.
        case KeyKind::Integer: return isPlainIntegral(type_) && isPlainIntegral(type);
        case KeyKind::Floating: return category == LOGICAL || category == INTEGRAL || category == FLOATING;
        // Any decimal type is accepted, because read fetches the unscaled value at the index's own
        // scale.
        case KeyKind::Decimal: return category == DENARY;
        case KeyKind::Bytes16: return false;
    }
    return false;
}

bool KeyIndex::fitsWidth(const Constant& value) const {
    // For a SHORT key the limit is 32767: 40000 and -32768 are both rejected, since -32768 is the
    // short null, while LONG_NULL elements pass as nulls.
    long long limit = widthLimit(type_);
    if (limit == std::numeric_limits<long long>::max()) return true;
    INDEX n = elementCount(value);
    for (INDEX i = 0; i < n; ++i) {
        long long v = readLong(value, i);
        if (v != LONG_NULL && (v > limit || v < -limit)) return false;
    }
    return true;
}

ConstantSP KeyIndex::conform(const ConstantSP& value) const {
    if (value.isNull()) return ConstantSP();
    INDEX n = elementCount(*value);
    if (n < 0) return ConstantSP();
    DATA_TYPE type = value->getType();
    // Array-typed values are never keys.
    if (isArrayType(type)) return ConstantSP();

    // Elements of an ANY vector may each have their own type: conform them one by one.
    if (type == DT_ANY) {
        // A scalar ANY has no elements to convert.
        if (value->isScalar()) return ConstantSP();
        VectorSP converted = newStorage(n);
        if (converted.isNull()) return ConstantSP();
        Key key;
        for (INDEX i = 0; i < n; ++i) {
            ConstantSP element = value->get(i);
            // Each element must itself be a scalar; it is conformed on its own, read at position
            // 0, then appended in normalised form, so the result holds only the key type.
            if (element.isNull() || !element->isScalar()) return ConstantSP();
            ConstantSP one = conform(element);
            if (one.isNull()) return ConstantSP();
            read(*one, 0, key);
            if (!appendKey(*converted, key)) return ConstantSP();
        }
        return converted;
    }

    if (readsDirectly(type)) {
        // Narrowing is checked only when the types differ. For example, an INT value of 100000
        // offered to a SHORT index makes the whole value fail rather than be truncated.
        if (kind_ == KeyKind::Integer && type != type_ && !fitsWidth(*value)) return ConstantSP();
        return value;
    }

    // Any other type goes through the vectors' own conversion to the key type.
    VectorSP converted = newStorage(n);
    if (converted.isNull()) return ConstantSP();
    try {
        // Conversion counts as successful only if every element was appended. A refused append, a
        // short result or a thrown conversion error all yield a null handle.
        if (!converted->append(value) || converted->size() != n) return ConstantSP();
    } catch (const TraceableException&) {
        return ConstantSP();
    }
    return converted;
}

void KeyIndex::read(const Constant& keys, INDEX i, Key& key) const {
    switch (kind_) {
        case KeyKind::Integer:
            key.fixed = readLong(keys, i);
            break;
        case KeyKind::Floating: {
            double d = readDouble(keys, i);
            if (d != DOUBLE_NULL) {
                // A FLOAT index rounds to float precision first, so a double read from another
                // type hashes like the float that will be stored.
                if (type_ == DT_FLOAT) d = static_cast<double>(static_cast<float>(d));
                // -0.0 compares equal to 0.0, so this assignment replaces its bits with those of
                // +0.0 and both zeros share one key.
                if (d == 0.0) d = 0.0;
                // Every NaN payload collapses to one quiet NaN, which gives a single NaN key.
                // DOUBLE_NULL is left untouched by all three steps.
                if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
            }
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof(bits));
            // The double's bits fill the low 64 bits of fixed; the text field is unused for
            // non-text kinds.
            key.fixed = static_cast<__int128>(bits);
            break;
        }
        case KeyKind::Text:
            key.text = readString(keys, i);
            break;
        case KeyKind::Bytes16: {
            Guid g = readGuid(keys, i);
            // All 16 bytes go into fixed unchanged, so equality is byte equality.
            std::memcpy(&key.fixed, g.bytes, sizeof(g.bytes));
            break;
        }
        case KeyKind::Decimal:
            key.fixed = readDecimal(keys, i, scale_);
            break;
    }
}

// This is the inverse of read: the normalised key is written back through the typed append, so
// reading the stored element again gives the same hash key.
bool KeyIndex::appendKey(Vector& target, const Key& key) const {
    switch (kind_) {
        case KeyKind::Integer: {
            long long v = static_cast<long long>(key.fixed);
            return target.appendLong(&v, 1);
        }
        case KeyKind::Floating: {
            double d;
            auto bits = static_cast<std::uint64_t>(key.fixed);
            std::memcpy(&d, &bits, sizeof(d));
            if (type_ == DT_FLOAT) {
                // The double null is written as FLOAT_NULL directly instead of being narrowed by a
                // cast.
                float f = d == DOUBLE_NULL ? FLOAT_NULL : static_cast<float>(d);
                return target.appendFloat(&f, 1);
            }
            return target.appendDouble(&d, 1);
        }
        case KeyKind::Text:
            return target.appendString(&key.text, 1);
        case KeyKind::Bytes16: {
            Guid g;
            std::memcpy(g.bytes, &key.fixed, sizeof(g.bytes));
            return target.appendGuid(&g, 1);
        }
        case KeyKind::Decimal:
            return target.appendDecimal128(&key.fixed, 1, scale_);
    }
    return false;
}

INDEX KeyIndex::lookup(const Key& key) const {
    if (kind_ == KeyKind::Text) {
        auto it = text_.find(key.text);
        return it == text_.end() ? -1 : it->second;
    }
    auto it = fixed_.find(key.fixed);
    return it == fixed_.end() ? -1 : it->second;
}

// An existing entry is overwritten, which is what lets compact renumber slots in place.
void KeyIndex::map(const Key& key, INDEX slot) {
    if (kind_ == KeyKind::Text)
        text_[key.text] = slot;
    else
        fixed_[key.fixed] = slot;
}

void KeyIndex::unmap(const Key& key) {
    if (kind_ == KeyKind::Text)
        text_.erase(key.text);
    else
        fixed_.erase(key.fixed);
}

INDEX KeyIndex::find(const Constant& keys, INDEX i) const {
    Key key;
    read(keys, i, key);
    return lookup(key);
}

// This path looks up text without building a Constant; other kinds always give -1.
INDEX KeyIndex::findText(const std::string& text) const {
    if (kind_ != KeyKind::Text) return -1;
    auto it = text_.find(text);
    return it == text_.end() ? -1 : it->second;
}

INDEX KeyIndex::insert(const Constant& keys, INDEX i, bool& inserted) {
    Key key;
    read(keys, i, key);
    INDEX slot = lookup(key);
    if (slot >= 0) {
        inserted = false;
        return slot;
    }
    inserted = false;
    // The key reaches storage before its slot is recorded. If the append fails, alive_, live_ and
    // the hash stay unchanged, and storage size keeps matching slotCount.
    if (!appendKey(*storage_, key)) return -1;
    // The new slot equals the storage index just appended. For example, after three inserts and
    // one erase, the next new key gets slot 3.
    slot = static_cast<INDEX>(alive_.size());
    alive_.push_back(1);
    ++live_;
    map(key, slot);
    inserted = true;
    return slot;
}

INDEX KeyIndex::erase(const Constant& keys, INDEX i) {
    Key key;
    read(keys, i, key);
    INDEX slot = lookup(key);
    if (slot < 0) return -1;
    // Storage keeps the dead key, but the hash forgets it, so inserting it again appends a new
    // slot at the end.
    unmap(key);
    alive_[slot] = 0;
    --live_;
    return slot;
}

std::vector<INDEX> KeyIndex::liveSlots() const {
    std::vector<INDEX> slots;
    slots.reserve(live_);
    // Slots are scanned in ascending order, which is insertion order.
    for (INDEX s = 0; s < slotCount(); ++s)
        if (alive_[s]) slots.push_back(s);
    return slots;
}

bool KeyIndex::shouldCompact() const {
    INDEX dead = slotCount() - live_;
    // Compaction needs at least 32 dead slots and more dead than live. 60 dead with 40 live
    // compacts; 30 dead with 10 live does not.
    return dead >= 32 && dead > live_;
}

std::vector<INDEX> KeyIndex::compact() {
    std::vector<INDEX> kept = liveSlots();
    // The fresh storage is filled completely before anything is changed, so a throw in this loop
    // leaves the index intact.
    VectorSP fresh = newStorage(live_);
    if (fresh.isNull()) throw MemoryException();
    Key key;
    for (INDEX s : kept) {
        read(*storage_, s, key);
        if (!appendKey(*fresh, key)) throw RuntimeException("Failed to rebuild the key storage.");
    }
    // Only the slot numbers change; the hash keys stay the same.
    for (INDEX n = 0; n < static_cast<INDEX>(kept.size()); ++n) {
        read(*fresh, n, key);
        map(key, n);
    }
    storage_ = fresh;
    alive_.assign(kept.size(), 1);
    // kept[n] is the old slot of new slot n, which lets a caller reorder values it keeps per slot.
    return kept;
}

void KeyIndex::clear() {
    // The new storage is built before anything is cleared, so a failed allocation throws and
    // leaves the index unchanged.
    VectorSP fresh = newStorage(0);
    if (fresh.isNull()) throw MemoryException();
    storage_ = fresh;
    fixed_.clear();
    text_.clear();
    alive_.clear();
    live_ = 0;
}

ConstantSP KeyIndex::liveKeys() const {
    // With no dead slots, the storage's own getValue serves as the result.
    if (!hasHoles()) return storage_->getValue();
    VectorSP result = newStorage(live_);
    if (result.isNull()) throw MemoryException();
    Key key;
    for (INDEX s = 0; s < slotCount(); ++s) {
        if (!alive_[s]) continue;
        read(*storage_, s, key);
        appendKey(*result, key);
    }
    return result;
}

long long KeyIndex::getAllocatedMemory() const {
    // This is an estimate: one byte per reserved liveness flag plus a flat 24 bytes per hash entry
    // beyond the key object. For text keys, only sizeof(std::string) is counted, not the
    // characters.
    long long bytes = storage_->getAllocatedMemory() + static_cast<long long>(alive_.capacity());
    if (kind_ == KeyKind::Text)
        bytes += static_cast<long long>(text_.size()) * static_cast<long long>(sizeof(std::string) + 24);
    else
        bytes += static_cast<long long>(fixed_.size()) * static_cast<long long>(sizeof(__int128) + 24);
    return bytes;
}

ConstantSP voidNull() {
    Constant* value = Util::createNullConstant(DT_VOID);
    // When no VOID null constant can be created, the shared null expression's value is used
    // instead.
    return value ? ConstantSP(value) : Expression::null_->getValue();
}

bool KeyIndex::containsAll(const ConstantSP& value) const {
    ConstantSP keys = conform(value);
    // A value that can't be conformed counts as not contained. An empty vector conforms with zero
    // elements and counts as contained.
    if (keys.isNull()) return false;
    const INDEX n = elementCount(*keys);
    for (INDEX i = 0; i < n; ++i)
        if (find(*keys, i) < 0) return false;
    return true;
}

bool KeyIndex::containsEach(const ConstantSP& target, const ConstantSP& result) const {
    if (target.isNull() || result.isNull()) return false;
    ConstantSP keys = conform(target);
    if (target->isScalar()) {
        // A scalar target writes one scalar bool.
        result->setBool(static_cast<char>(!keys.isNull() && find(*keys, 0) >= 0));
        return true;
    }
    const INDEX n = elementCount(*target);
    // When conform failed, every position is written as false.
    for (INDEX i = 0; i < n; ++i) result->setBool(i, static_cast<char>(!keys.isNull() && find(*keys, i) >= 0));
    return true;
}

}  // namespace kva::container_detail
