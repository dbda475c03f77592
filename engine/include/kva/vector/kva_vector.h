// KvaVector<T>: a typed build buffer handed to the engine as a vector in one step.
//
// Layout: items (malloc), size, capacity, owner flag, contains-null flag. The builder frees its
// items while it still owns them. createVector hands the buffer over to a new engine vector
// (clearing the owner flag) for every type but SYMBOL, STRING and BLOB, which are built by
// appending the items as strings; the builder then keeps its buffer and may build again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "kva/core/util.h"
#include "kva/vector/vector.h"

namespace kva {

template <class T>
class KvaVector {
public:
    /// size elements (value-initialised) with room for the larger of size and capacity.
    /// Throws RuntimeException "can't create empty KvaVector." when that is not positive, and
    /// "Memory allocation failed for size: <bytes>" when malloc fails.
    KvaVector(int size, int capacity) : size_(size), capacity_(capacity > size ? capacity : size) {
        if (capacity_ <= 0) throw RuntimeException("can't create empty KvaVector.");
        if (size_ < 0) size_ = 0;
        items_ = allocate(capacity_);
        for (int i = 0; i < size_; ++i) new (items_ + i) T();
        owner_ = true;
    }
    KvaVector(const KvaVector&) = delete;
    KvaVector& operator=(const KvaVector&) = delete;
    ~KvaVector() {
        if (owner_) release();
    }

    T* data() noexcept { return items_; }
    const T* data() const noexcept { return items_; }
    int size() const noexcept { return size_; }
    int capacity() const noexcept { return capacity_; }
    bool isOwner() const noexcept { return owner_; }
    T& operator[](int index) { return items_[index]; }
    const T& operator[](int index) const { return items_[index]; }
    /// Say whether the items may hold the element type's null (the engine checks "no").
    void setContainNull(bool flag) noexcept { contains_null_ = flag; }
    bool containNull() const noexcept { return contains_null_; }

    /// Append one item, doubling the buffer when full; throws after the buffer was handed over.
    void push_back(const T& value) {
        checkOwner();
        if (size_ == capacity_) grow(capacity_ * 2);
        new (items_ + size_) T(value);
        ++size_;
    }

    /// Turn the items into an engine vector of type (extra: the decimal scale).
    VectorSP createVector(DATA_TYPE type, int extra = 0) {
        if (!owner_) throw RuntimeException(Util::getDataTypeString(type) + "'s createVector can only be called once.");
        if (type == DT_SYMBOL || type == DT_STRING || type == DT_BLOB) {
            Vector* vector = Util::createVector(type, 0, size_, true, extra, nullptr, nullptr, 0, false);
            if (!vector) throw RuntimeException("Failed to create a vector of type " + Util::getDataTypeString(type) + ".");
            VectorSP result(vector);
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                          std::is_same_v<T, KelvaString> || std::is_same_v<T, char*> ||
                          std::is_same_v<T, const char*>) {
                if (!result->appendString(items_, size_))
                    throw RuntimeException("Failed to append strings to a vector of type " +
                                           Util::getDataTypeString(type) + ".");
            } else {
                // Items that are not text would silently vanish.
                if (size_ > 0)
                    throw RuntimeException("A KvaVector of non-text items can't become a " +
                                           Util::getDataTypeString(type) + " vector.");
            }
            return result;
        }
        // Handing over a buffer of another element width would make the engine misread it.
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (Util::getDataTypeSize(type) != static_cast<int>(sizeof(T)))
                throw RuntimeException("A KvaVector of " + std::to_string(sizeof(T)) + "-byte items can't become a " +
                                       Util::getDataTypeString(type) + " vector.");
            Vector* vector = Util::createVector(type, size_, size_, true, extra, items_, nullptr, 0, contains_null_);
            if (!vector) throw RuntimeException("Failed to create a vector of type " + Util::getDataTypeString(type) + ".");
            owner_ = false;
            return VectorSP(vector);
        } else {
            throw RuntimeException("A KvaVector of this item type can only build SYMBOL, STRING or BLOB vectors.");
        }
    }

private:
    static T* allocate(int count) {
        std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
        void* p = std::malloc(bytes);
        if (!p) {
            char text[64];
            std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(bytes));
            throw RuntimeException(std::string("Memory allocation failed for size: ") + text);
        }
        return static_cast<T*>(p);
    }

    void grow(int capacity) {
        T* fresh = allocate(capacity);
        for (int i = 0; i < size_; ++i) {
            new (fresh + i) T(std::move(items_[i]));
            items_[i].~T();
        }
        std::free(items_);
        items_ = fresh;
        capacity_ = capacity;
    }

    void release() noexcept {
        for (int i = 0; i < size_; ++i) items_[i].~T();
        std::free(items_);
        items_ = nullptr;
    }

    void checkOwner() const {
        if (!owner_) throw RuntimeException("KvaVector's buffer was handed to a vector.");
    }

    T* items_ = nullptr;
    int size_;
    int capacity_;
    bool owner_ = false;
    bool contains_null_ = false;
};

}  // namespace kva
