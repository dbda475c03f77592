// Session: variables, user functions, output, errors and the serialised entry points.
#include "kva/runtime/session.h"

#include <atomic>

#include "kva/builtins/registry.h"
#include "kva/core/util.h"
#include "kva/runtime/function_def.h"
#include "kva/runtime/output.h"
#include "kva/runtime/shared_tables.h"
#include "kva/script/eval.h"
#include "kva/script/user_function.h"

namespace kva {

// Private state behind the session. Every field except interrupt is read and written only while
// call_mutex_ is held; interrupt is atomic so that interrupt() can set it from another thread
// without taking the lock.
struct Session::Impl {
    // Owns one GlobalVariable slot per name. The slots live on the heap, so a pointer returned by
    // variableSlot stays valid while its entry exists. Undefining a variable nulls its value but
    // keeps the slot.
    std::unordered_map<std::string, std::unique_ptr<GlobalVariable>> variables;
    // User-defined functions by name. defineFunction refuses names already registered as
    // built-ins, and redefining a user function replaces the old one.
    std::unordered_map<std::string, FunctionDefSP> functions;
    // Starts as a DummyOutput, set in the constructor. callByName passes each successful result to
    // it and fails if it does not accept the result.
    OutputSP output;
    // callByName clears this on entry. uploadValues only writes it on failure, so text from an
    // earlier failure survives a later successful upload.
    std::string last_error;
    // Holds no count of its own (see attachSelf); copies of it do.
    SessionSP self;
    // Set by the destructor so that getSelf returns an empty pointer while the heap is being torn
    // down.
    bool destroying = false;
    std::atomic<bool> interrupt{false};
    // Snapshot of KelvadbLib::interruptCount() taken at the start of the outermost call. Any later
    // change to that count is treated as an interrupt request.
    std::uint64_t interrupt_epoch = 0;
    // Nesting depth of CallScope objects. Only the step from 0 to 1 resets the interrupt state.
    int call_depth = 0;
};

namespace {

// The kind code callers use for shared tables.
constexpr int SHARED_KIND = 14;

// Marks the outermost call of a session: stale interrupt requests are dropped at its start.
class CallScope {
public:
    // The destructor's endCall runs even when the call throws, so call_depth is restored after an
    // exception.
    explicit CallScope(Session& session) : session_(session) { session_.beginCall(); }
    ~CallScope() { session_.endCall(); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Session& session_;
};

}  // namespace

// The output is never null at construction. The heap receives a raw back pointer to this session.
Session::Session() : impl_(new Impl) {
    impl_->output = OutputSP(new DummyOutput());
    heap_.reset(new Heap(this));
}

// The flag is set before the heap is released, so code that runs during heap teardown and calls
// getSelf sees no session.
Session::~Session() {
    // The self reference holds no count: releasing it with the rest of impl_ takes the
    // block's count below zero, which is harmless because the block is being freed.
    impl_->destroying = true;
    heap_.reset();
}

// Stores a self reference at most once. It does nothing when a reference is already stored, when
// self is empty, or when self points to another session; the lock serialises concurrent attempts.
void Session::attachSelf(const SessionSP& self) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    if (impl_->self || !self || self.get() != this) return;
    impl_->self = self;
    // Undoes the count added by the copy above, so only outside holders keep the session alive.
    // For example, a caller count of 1 rises to 2 on the copy and drops back to 1 here.
    impl_->self.block()->count.fetch_sub(1, std::memory_order_relaxed);
}

// Takes no lock. The returned copy takes its own count on the shared block.
SessionSP Session::getSelf() const {
    if (impl_->destroying) return SessionSP();
    return impl_->self;
}

void Session::beginCall() {
    // The post-increment means only the outermost call, where depth goes from 0 to 1, clears stale
    // requests. A nested call leaves a pending interrupt in place, so it still applies.
    if (impl_->call_depth++ == 0) {
        impl_->interrupt.store(false, std::memory_order_relaxed);
        impl_->interrupt_epoch = KelvadbLib::interruptCount();
    }
}

void Session::endCall() { --impl_->call_depth; }

// Lock-free, so it can be called from another thread while run or call holds call_mutex_.
void Session::interrupt() { impl_->interrupt.store(true, std::memory_order_relaxed); }

// True if this session was interrupted directly, or if the library-wide interrupt count has moved
// since the outermost call began.
bool Session::interruptRequested() const {
    return impl_->interrupt.load(std::memory_order_relaxed) ||
           KelvadbLib::interruptCount() != impl_->interrupt_epoch;
}

// The lock is taken before the scope, so the whole script runs serialised against other entry
// points.
ConstantSP Session::run(const std::string& script) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    CallScope scope(*this);
    return runScript(heap_.get(), script);
}

ConstantSP Session::run(const std::string& script, const std::unordered_map<std::string, ConstantSP>& variables) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    // Every name is checked before any variable is assigned, so one bad name leaves all variables
    // unchanged. Null values are accepted here, unlike in uploadValues.
    for (const auto& [name, value] : variables) {
        if (!Util::isVariableCandidate(name)) throw RuntimeException("Invalid variable name: " + name);
    }
    for (const auto& [name, value] : variables) variableSlot(name)->value = value;
    CallScope scope(*this);
    return runScript(heap_.get(), script);
}

ConstantSP Session::call(const std::string& function_name, std::vector<ConstantSP>& args) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    // Named functions take precedence over a variable of the same name that holds a function.
    FunctionDefSP function = lookupFunctionDef(function_name);
    if (!function) {
        // A variable holding a function (f = x -> x + 1) is called like a defined one.
        GlobalVariable* var = findVariableSlot(function_name);
        if (var && var->value && var->value->isScalar() && var->value->getType() == DT_FUNCTIONDEF) {
            // If the cast yields no FunctionDef, function stays empty and the undefined-function
            // error below is thrown.
            function = FunctionDefSP(dynamic_cast<FunctionDef*>(var->value.get()));
        }
    }
    if (!function) throw RuntimeException("Undefined function: " + function_name);
    // Created only after lookup succeeds, so a failed lookup leaves the interrupt state untouched.
    CallScope scope(*this);
    return function->call(heap_.get(), args);
}

// Non-throwing wrapper around call. It returns false and leaves the reason in last_error whether
// call throws or the output rejects the result.
bool Session::callByName(const std::string& function_name, std::vector<ConstantSP>& args) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    impl_->last_error.clear();
    try {
        ConstantSP result = call(function_name, args);
        OutputSP output = impl_->output;
        if (output && !output->acceptResult(result)) {
            impl_->last_error = "The session's output did not accept the result of " + function_name;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        impl_->last_error = e.what();
    } catch (...) {
        impl_->last_error = "Unknown error in " + function_name;
    }
    return false;
}

const std::string& Session::lastErrorText() const { return impl_->last_error; }

bool Session::uploadValues(const std::vector<std::string>& names, std::vector<ConstantSP>& values) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    // All-or-nothing: size, names and non-null values are all checked before any assignment. For
    // example, names {a, b} with values {x} fail with "2 names and 1 values", and nothing is
    // assigned.
    if (names.size() != values.size()) {
        impl_->last_error = "uploadValues needs as many values as names: " + std::to_string(names.size()) +
                            " names and " + std::to_string(values.size()) + " values";
        return false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!Util::isVariableCandidate(names[i])) {
            impl_->last_error = "Invalid variable name: " + names[i];
            return false;
        }
        if (!values[i]) {
            impl_->last_error = "No value given for variable " + names[i];
            return false;
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) variableSlot(names[i])->value = values[i];
    return true;
}

// False both for a name never set and for one whose slot was nulled by undefine or setVariable.
bool Session::hasVariable(const std::string& name) const {
    // const_cast lets this const method lock the non-mutable mutex.
    std::lock_guard<std::recursive_mutex> lock(const_cast<Session*>(this)->call_mutex_);
    GlobalVariable* var = findVariableSlot(name);
    return var && var->value;
}

ConstantSP Session::getVariable(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<Session*>(this)->call_mutex_);
    GlobalVariable* var = findVariableSlot(name);
    return var ? var->value : ConstantSP();
}

// A null value is stored as is, after which hasVariable reports false for this name.
void Session::setVariable(const std::string& name, const ConstantSP& value) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    if (!Util::isVariableCandidate(name)) throw RuntimeException("Invalid variable name: " + name);
    variableSlot(name)->value = value;
}

// kind selects what is removed: SHARED_KIND removes a shared table, 2 removes only a user
// function, and 1 clears only a variable. Any other kind clears the variable if one is set and
// otherwise removes a function of that name. The last argument is ignored.
bool Session::undefine(const std::string& name, int kind, int) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    if (kind == SHARED_KIND) return SharedTables::remove(name);
    if (kind != 2) {
        GlobalVariable* var = findVariableSlot(name);
        if (var && var->value) {
            // The slot stays in the map; only its value is dropped.
            var->value = ConstantSP();
            return true;
        }
        if (kind == 1) return false;
    }
    return removeUserFunction(name);
}

void Session::setOutput(const OutputSP& output) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    impl_->output = output;
}

OutputSP Session::getOutput() const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<Session*>(this)->call_mutex_);
    return impl_->output;
}

FunctionDefSP Session::lookupFunctionDef(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<Session*>(this)->call_mutex_);
    // Names containing '_' try operatorFunction first, so such a name resolves there ahead of
    // findFunction. All other names reach operatorFunction only after findFunction finds nothing.
    if (name.find('_') != std::string::npos) {
        if (FunctionDefSP op = operatorFunction(name)) return op;
    }
    if (FunctionDefSP fn = findFunction(const_cast<Session*>(this), name)) return fn;
    return operatorFunction(name);
}

void Session::defineFunction(const FunctionDefSP& function) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    const std::string& name = function->getName();
    // Rejects an empty name and any built-in name. Any other name replaces a previous user
    // function of the same name.
    if (name.empty()) throw RuntimeException("A function needs a name to be defined");
    if (FunctionRegistry::instance().find(name)) {
        throw RuntimeException("Cannot redefine the built-in function " + name);
    }
    impl_->functions[name] = function;
}

// Takes no lock of its own.
FunctionDefSP Session::findUserFunction(const std::string& name) const {
    auto it = impl_->functions.find(name);
    return it == impl_->functions.end() ? FunctionDefSP() : it->second;
}

bool Session::removeUserFunction(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(call_mutex_);
    return impl_->functions.erase(name) > 0;
}

// Find-or-create, taking no lock of its own. Every caller in this file holds call_mutex_ and
// checks the name before calling.
GlobalVariable* Session::variableSlot(const std::string& name) {
    auto it = impl_->variables.find(name);
    if (it != impl_->variables.end()) return it->second.get();
    auto var = std::make_unique<GlobalVariable>();
    var->name = name;
    GlobalVariable* slot = var.get();
    impl_->variables.emplace(name, std::move(var));
    return slot;
}

// Unlike variableSlot, this never creates an entry.
GlobalVariable* Session::findVariableSlot(const std::string& name) const {
    auto it = impl_->variables.find(name);
    return it == impl_->variables.end() ? nullptr : it->second.get();
}

Heap* Session::getHeap() { return heap_.get(); }

}  // namespace kva
