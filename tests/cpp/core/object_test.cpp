// Reference counting of ObjectPtr and SmartPointer, checked casts and the exceptions.
#include <gtest/gtest.h>

#include <vector>

#include "kva/core/exceptions.h"
#include "kva/core/scalar.h"

namespace kva {
namespace {

// Counts destructions so tests can see exactly when an object dies.
struct Tracked : Object {
    // The counter belongs to the test, and each destructor increments it once.
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    ~Tracked() override { ++*deaths_; }
    int* deaths_;
};

TEST(ObjectPtrTest, SelfAssignmentKeepsTheCount) {
    int deaths = 0;
    ObjectPtr<Tracked> a(new Tracked(&deaths));
    ObjectPtr<Tracked>& alias = a;
    // Assigning a handle to itself through a reference leaves the count at 1 and nothing is
    // destroyed.
    a = alias;
    EXPECT_EQ(a.count(), 1);
    ObjectPtr<Tracked> b(a);
    a = b;  // two handles of one object: one reference added, one released
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(deaths, 0);
}

TEST(ObjectPtrTest, MoveTransfersAndLastReleaseDeletesOnce) {
    int deaths = 0;
    {
        ObjectPtr<Tracked> a(new Tracked(&deaths));
        ObjectPtr<Tracked> b(std::move(a));
        // The moved-from handle becomes null and the count stays 1, since a move adds no
        // reference.
        EXPECT_TRUE(a.isNull());
        EXPECT_EQ(b.count(), 1);
        ObjectPtr<Tracked> c;
        c = std::move(b);
        EXPECT_EQ(c.count(), 1);
        // A self-move keeps the count at 1; the object dies only when c leaves the scope.
        c = std::move(c);
        EXPECT_EQ(c.count(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectPtrTest, ReassignmentReleasesTheOldObject) {
    int deaths = 0;
    ObjectPtr<Tracked> a(new Tracked(&deaths));
    // Assigning a raw pointer releases the old object at once, so one death is counted before
    // reset destroys the second.
    a = new Tracked(&deaths);
    EXPECT_EQ(deaths, 1);
    a.reset();
    EXPECT_EQ(deaths, 2);
}

TEST(ObjectPtrTest, CastNamesBothTypesOnFailure) {
    ConstantSP empty;
    try {
        // An empty handle cannot be cast, and the message names both the source and the target
        // type.
        empty.cast<Int>();
        FAIL() << "cast of an empty handle must throw";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "cast from type<N3kva8ConstantE> to type<N3kva3IntE> is not allowed");
    }
    ConstantSP value(new Double(1.5));
    // A Double is not an Int, so the checked cast refuses.
    EXPECT_THROW(value.cast<Int>(), RuntimeException);
    ConstantSP date(new Date(3));
    EXPECT_EQ(date.cast<Int>()->getInt(), 3);  // a DATE is an Int underneath
    EXPECT_EQ(date.count(), 1);                // and the cast takes no reference
}

struct CountingHelper : RefCountHelper {
    void onLastRelease(void* block) override {
        // Records each block passed to the hook; the check below reads the object through the
        // block, which must still hold 7.
        calls.push_back(block);
        // The object must still be alive when the hook runs.
        alive_at_hook = *static_cast<detail::CounterBlock<int>*>(block)->ptr == 7;
    }
    std::vector<void*> calls;
    bool alive_at_hook = false;
};

TEST(SmartPointerTest, HookRunsOnceBeforeDestruction) {
    CountingHelper helper;
    // The helper is reached through a global pointer, which must be cleared before the helper goes
    // out of scope.
    RefCountHelper::inst_ = &helper;
    {
        SmartPointer<int> a(new int(7));
        // Only a's block carries the hook; dropping b lowers the count to 1 without calling it,
        // and leaving the scope releases the last reference and calls it once.
        a.block()->hook = a.block();
        SmartPointer<int> b(a);
        EXPECT_EQ(a.count(), 2);
        b.clear();
        EXPECT_TRUE(helper.calls.empty());
    }
    // Cleared before the asserts, since a failing ASSERT returns at once and would otherwise leave
    // the global pointing at a dead helper.
    RefCountHelper::inst_ = nullptr;
    ASSERT_EQ(helper.calls.size(), 1u);
    EXPECT_TRUE(helper.alive_at_hook);
}

TEST(SmartPointerTest, NullObjectFreesOnlyTheBlock) {
    // A null pointer still gets a counter block that copies share, so the count reaches 2 while
    // get stays null.
    SmartPointer<int> a(static_cast<int*>(nullptr));
    SmartPointer<int> b(a);
    EXPECT_EQ(b.count(), 2);
    EXPECT_EQ(b.get(), nullptr);
}

TEST(ExceptionTest, MessagesAndClasses) {
    RuntimeException runtime("boom");
    EXPECT_STREQ(runtime.what(), "boom");
    MemoryException memory;
    EXPECT_STREQ(memory.what(), "Out of memory");
    // The function name is kept apart from the message, so what() returns only the message.
    IllegalArgumentException illegal("f", "bad argument");
    EXPECT_STREQ(illegal.what(), "bad argument");
    EXPECT_EQ(illegal.getFunctionName(), "f");
    try {
        // Catching it as TraceableException shows that IncompatibleTypeException derives from it.
        throw IncompatibleTypeException("no");
    } catch (const TraceableException& e) {
        EXPECT_STREQ(e.what(), "no");
    }
}

}  // namespace
}  // namespace kva
