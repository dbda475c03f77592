// Engine objects and the two reference-counted pointer kinds.
//
// Ownership: an Object starts with count 0; the first ObjectPtr takes it to 1 and the
// release that brings it back to 0 deletes it, exactly once, in that thread. Counts are
// changed only with atomic read-modify-write, so handles may be copied and dropped on
// several threads at once; nothing else about the pointee is synchronised.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>

#include "kva/core/api.h"
#include "kva/core/exceptions.h"

namespace kva {

/// Root of every engine object: a virtual destructor and an intrusive atomic count.
class KVA_API Object {
public:
    Object() = default;
    Object(const Object&) : word_(0), count_(0) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    /// Add one reference.
    void addRef() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    /// Drop one reference; the last one deletes the object.
    void release() noexcept;
    /// Return the current count (for tests and diagnostics).
    int refCount() const noexcept { return count_.load(std::memory_order_relaxed); }

protected:
    std::uint32_t word_ = 0;

private:
    std::atomic<int> count_{0};
};

[[noreturn]] KVA_API void throwBadCast(const char* source_name, const char* target_name);

/// Intrusive pointer to an Object subclass; copying never copies the value.
template <class T>
class ObjectPtr {
public:
    using element_type = T;

    ObjectPtr() noexcept = default;
    ObjectPtr(std::nullptr_t) noexcept {}
    ObjectPtr(T* p) noexcept : p_(p) {
        if (p_) p_->addRef();
    }
    ObjectPtr(const ObjectPtr& o) noexcept : p_(o.p_) {
        if (p_) p_->addRef();
    }
    ObjectPtr(ObjectPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U>
    ObjectPtr(const ObjectPtr<U>& o) noexcept : p_(o.get()) {
        if (p_) p_->addRef();
    }
    template <class U>
    ObjectPtr(ObjectPtr<U>&& o) noexcept : p_(o.detach()) {}
    ~ObjectPtr() {
        if (p_) p_->release();
    }

    // The new target is referenced before the old one is released, so self-assignment
    // and assignment between handles of one object are safe.
    ObjectPtr& operator=(const ObjectPtr& o) noexcept {
        reset(o.p_);
        return *this;
    }
    ObjectPtr& operator=(ObjectPtr&& o) noexcept {
        if (this != &o) {
            T* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            if (old) old->release();
        }
        return *this;
    }
    ObjectPtr& operator=(T* p) noexcept {
        reset(p);
        return *this;
    }
    template <class U>
    ObjectPtr& operator=(const ObjectPtr<U>& o) noexcept {
        reset(o.get());
        return *this;
    }

    void reset(T* p = nullptr) noexcept {
        if (p) p->addRef();
        T* old = p_;
        p_ = p;
        if (old) old->release();
    }
    /// Give up the reference without releasing it.
    T* detach() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    bool isNull() const noexcept { return p_ == nullptr; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    int count() const noexcept { return p_ ? p_->refCount() : 0; }

    /// Checked downcast without a new reference; valid while this handle holds the object.
    template <class U>
    U* cast() const {
        U* r = p_ ? dynamic_cast<U*>(p_) : nullptr;
        if (!r) throwBadCast(typeid(T).name(), typeid(U).name());
        return r;
    }

    template <class U>
    bool operator==(const ObjectPtr<U>& o) const noexcept { return p_ == o.get(); }
    template <class U>
    bool operator!=(const ObjectPtr<U>& o) const noexcept { return p_ != o.get(); }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

/// Process-wide helper told about counter blocks whose hook word is set.
class KVA_API RefCountHelper {
public:
    virtual ~RefCountHelper() = default;
    /// Called once, before the object of a hooked block is destroyed.
    virtual void onLastRelease(void* counter_block) = 0;
    static RefCountHelper* inst_;
};

namespace detail {
// The deleter is captured where the object is handed over, so a handle may be dropped
// where T is only declared.
template <class T>
struct CounterBlock {
    T* ptr;
    void* hook;
    std::atomic<int> count;
    void (*destroy)(T*);
};
}  // namespace detail

/// Shared pointer to any type through a separately allocated counter block.
template <class T>
class SmartPointer {
public:
    using Block = detail::CounterBlock<T>;

    SmartPointer() noexcept = default;
    SmartPointer(std::nullptr_t) noexcept {}
    explicit SmartPointer(T* p) : block_(new Block{p, nullptr, {1}, &destroyObject}) {}
    SmartPointer(const SmartPointer& o) noexcept : block_(o.block_) {
        if (block_) block_->count.fetch_add(1, std::memory_order_relaxed);
    }
    SmartPointer(SmartPointer&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    ~SmartPointer() { releaseBlock(block_); }

    SmartPointer& operator=(const SmartPointer& o) noexcept {
        Block* b = o.block_;
        if (b) b->count.fetch_add(1, std::memory_order_relaxed);
        Block* old = block_;
        block_ = b;
        releaseBlock(old);
        return *this;
    }
    SmartPointer& operator=(SmartPointer&& o) noexcept {
        if (this != &o) {
            Block* old = block_;
            block_ = o.block_;
            o.block_ = nullptr;
            releaseBlock(old);
        }
        return *this;
    }

    T* get() const noexcept { return block_ ? block_->ptr : nullptr; }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    bool isNull() const noexcept { return get() == nullptr; }
    explicit operator bool() const noexcept { return get() != nullptr; }
    int count() const noexcept { return block_ ? block_->count.load(std::memory_order_relaxed) : 0; }
    /// The counter block, for the reference-count helper and tests.
    Block* block() const noexcept { return block_; }
    void clear() noexcept {
        Block* old = block_;
        block_ = nullptr;
        releaseBlock(old);
    }

private:
    static void releaseBlock(Block* b) noexcept {
        if (!b || b->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        if (b->hook && RefCountHelper::inst_) RefCountHelper::inst_->onLastRelease(b);
        if (b->ptr) b->destroy(b->ptr);
        delete b;
    }
    static void destroyObject(T* p) { delete p; }

    Block* block_ = nullptr;
};

/// Destroy an array of strings made with array-new.
inline void deleteStringArray(std::string* strings) { delete[] strings; }

}  // namespace kva
