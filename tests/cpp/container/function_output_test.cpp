// Function definitions as values, and the no-op session output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kva/core/scalar.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/output.h"

namespace kva {
namespace {

// Answers with the number of arguments it was given, remembering the last list.
class CountArgs : public FunctionDef {
public:
    CountArgs(FUNCTIONDEF_TYPE kind, const std::string& name, const std::vector<ParamSP>& params = {})
        : FunctionDef(kind, name, params) {}

    using FunctionDef::call;

    // The heap is ignored. Copying the handle list lets tests compare argument identity
    // afterwards, and the result is the argument count as an Int.
    ConstantSP call(Heap*, std::vector<ConstantSP>& arguments) override {
        last = arguments;
        return ConstantSP(new Int(static_cast<int>(arguments.size())));
    }

    std::vector<ConstantSP> last;
};

// setModule prefixes getScript with "m::", while getString stays the bare name.
TEST(FunctionDefValue, ScriptAndStringByModule) {
    ObjectPtr<CountArgs> plain(new CountArgs(FT_USERFUNC, "f"));
    EXPECT_EQ(plain->getScript(), "f");
    EXPECT_EQ(plain->getString(), "f");

    ObjectPtr<CountArgs> scoped(new CountArgs(FT_USERFUNC, "f"));
    scoped->setModule("m");
    EXPECT_EQ(scoped->getScript(), "m::f");
    EXPECT_EQ(scoped->getString(), "f");
}

// A function value reports STRING storage, and getValue returns the same object rather than a
// copy.
TEST(FunctionDefValue, HeaderAndStorage) {
    ObjectPtr<CountArgs> f(new CountArgs(FT_SYSTEMFUNC, "size"));
    EXPECT_EQ(f->getType(), DT_FUNCTIONDEF);
    EXPECT_EQ(f->getCategory(), SYSTEM);
    EXPECT_EQ(f->getForm(), DF_SCALAR);
    EXPECT_EQ(f->getStorageType(), DT_STRING);
    EXPECT_EQ(f->getValue().get(), f.get());
}

// Only operators, system functions and system procedures count as not user-defined. Every later
// kind listed counts as user-defined.
TEST(FunctionDefValue, UserDefinedExactlyAboveSystemProcedures) {
    const std::vector<std::pair<FUNCTIONDEF_TYPE, bool>> cases = {
        {FT_OPERATOR, false}, {FT_SYSTEMFUNC, false}, {FT_SYSTEMPROC, false}, {FT_USERFUNC, true},
        {FT_USERPROC, true},  {FT_PARTIAL, true},     {FT_PYTHON, true},
    };
    for (const auto& [kind, user] : cases) {
        ObjectPtr<CountArgs> f(new CountArgs(kind, "g"));
        EXPECT_EQ(f->isUserDefined(), user) << "kind " << kind;
    }
}

// The JIT refusal message uses the module-qualified name "m::f", and getJitSignature gives a pair
// of null handles.
TEST(FunctionDefValue, JitEntriesAreRefusedByScriptName) {
    ObjectPtr<CountArgs> f(new CountArgs(FT_USERFUNC, "f"));
    f->setModule("m");
    try {
        f->getNativeImplementation();
        ADD_FAILURE() << "expected RuntimeException";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "m::f is not a function that have a JIT-compatible implementation or can be JIT-compiled.");
    }
    try {
        f->registerRapidorImplementation(nullptr);
        ADD_FAILURE() << "expected RuntimeException";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "registerRapidorImplementation not implemented.");
    }
    EXPECT_FALSE(f->isJitCompiled());
    auto signature = f->getJitSignature();
    EXPECT_TRUE(signature.first.isNull() && signature.second.isNull());
}

// The one- and two-argument call forms pass the very same objects, in order, to the list form.
TEST(FunctionDefCall, FixedArgumentFormsForwardInOrder) {
    ObjectPtr<CountArgs> f(new CountArgs(FT_SYSTEMFUNC, "count"));
    ConstantSP a(new Int(1));
    ConstantSP b(new Int(2));
    EXPECT_EQ(f->call(nullptr, a)->getInt(), 1);
    ASSERT_EQ(f->last.size(), 1u);
    EXPECT_EQ(f->last[0].get(), a.get());
    EXPECT_EQ(f->call(nullptr, a, b)->getInt(), 2);
    ASSERT_EQ(f->last.size(), 2u);
    EXPECT_EQ(f->last[0].get(), a.get());
    EXPECT_EQ(f->last[1].get(), b.get());
}

// Only z has a default, so at least 2 and at most 3 arguments are accepted. The Variadic subclass
// passes true as the last constructor flag and reports a maximum of -1.
TEST(FunctionDefParams, CountsFollowDefaultsAndVariadicFlag) {
    std::vector<ParamSP> params{ParamSP(new Param("x")), ParamSP(new Param("y", true)),
                                ParamSP(new Param("z", false, ConstantSP(new Int(3))))};
    ObjectPtr<CountArgs> f(new CountArgs(FT_USERFUNC, "h", params));
    EXPECT_EQ(f->getParamCount(), 3);
    EXPECT_EQ(f->getMinParamCount(), 2);
    EXPECT_EQ(f->getMaxParamCount(), 3);
    EXPECT_TRUE(f->getParams()[1]->isMutable());
    EXPECT_EQ(f->getParams()[2]->getDefaultValue()->getInt(), 3);

    struct Variadic : FunctionDef {
        Variadic() : FunctionDef(FT_SYSTEMFUNC, "v", {}, true, false, false, true) {}
        ConstantSP call(Heap*, std::vector<ConstantSP>&) override { return ConstantSP(); }
    };
    ObjectPtr<FunctionDef> v(new Variadic());
    EXPECT_EQ(v->getMaxParamCount(), -1);
}

// Every call reports success or zero, and acceptResult leaves the value's reference count
// unchanged. sizeof equal to one pointer means DummyOutput carries no data beyond its vtable
// pointer.
TEST(DummyOutputSink, AcceptsEverythingAndKeepsNothing) {
    DummyOutput output;
    ConstantSP value(new Int(5));
    int before = value.count();
    EXPECT_TRUE(output.acceptResult(value));
    EXPECT_TRUE(output.acceptResult(ConstantSP()));
    EXPECT_EQ(value.count(), before);
    EXPECT_TRUE(output.timeElapsed(100));
    EXPECT_TRUE(output.print("line"));
    EXPECT_TRUE(output.start());
    EXPECT_TRUE(output.start("header"));
    EXPECT_EQ(output.write("abc", 3), 0);
    EXPECT_EQ(output.writeValue(value), 0);
    EXPECT_EQ(output.pendingBytes(), 0);
    EXPECT_EQ(output.outputKind(), 0);
    EXPECT_EQ(output.connectionId(), 0);
    EXPECT_EQ(sizeof(DummyOutput), sizeof(void*));
}

TEST(DummyOutputSink, LastSharedReferenceDeletesIt) {
    // Counts destructions through the virtual destructor of the interface.
    struct Probe : DummyOutput {
        explicit Probe(int* deaths) : deaths_(deaths) {}
        ~Probe() override { ++*deaths_; }
        int* deaths_;
    };
    int deaths = 0;
    // Reassigning a handle that already holds the same object must keep the count intact. The
    // Probe dies only when the last of the two handles is cleared.
    OutputSP first(new Probe(&deaths));
    OutputSP second = first;
    second = first;
    first.clear();
    EXPECT_EQ(deaths, 0);
    second.clear();
    EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace kva
