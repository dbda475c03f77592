// Calls: finding the function, preparing arguments a callee may change, running user
// functions in a frame, partial application, and the call-depth guard.
#include <pthread.h>

#include <array>
#include <memory>

#include "eval_internal.h"
#include "kva/builtins/registry.h"
#include "kva/builtins/table_functions.h"
#include "kva/core/util.h"
#include "kva/runtime/function_def.h"
#include "kva/script/user_function.h"

namespace kva::eval {

namespace {

// Argument vectors are reused per thread, so a call allocates nothing once warm.
class ArgList {
public:
    // Takes a vector from this thread's free list, or allocates one when the list is empty, then
    // resizes it to n. A reused vector was cleared when it was released, so after the resize it
    // holds n empty ConstantSP values ready to be filled.
    explicit ArgList(std::size_t n) {
        Pool& pool = pool_();
        if (pool.free.empty()) {
            v_ = new std::vector<ConstantSP>();
        } else {
            v_ = pool.free.back();
            pool.free.pop_back();
        }
        v_->resize(n);
    }
    // Clearing before pooling releases the argument values at once instead of holding them until
    // the vector is reused. The free list keeps at most 64 vectors per thread and deletes any
    // beyond that, so a burst of deep nesting does not pin memory for good.
    ~ArgList() {
        v_->clear();
        Pool& pool = pool_();
        if (pool.free.size() < 64) {
            pool.free.push_back(v_);
        } else {
            delete v_;
        }
    }
    // Copying is refused: two copies would hand the same vector back to the pool twice.
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    std::vector<ConstantSP>& vec() { return *v_; }

private:
    struct Pool {
        std::vector<std::vector<ConstantSP>*> free;
        ~Pool() {
            for (auto* v : free) delete v;
        }
    };
    // One pool per thread through thread_local, so no lock is needed. Its destructor deletes the
    // pooled vectors when the thread ends.
    static Pool& pool_() {
        thread_local Pool pool;
        return pool;
    }
    std::vector<ConstantSP>* v_;
};

// Gives an empty FunctionDefSP for a null value, a non-scalar, or any type other than
// DT_FUNCTIONDEF, so callers can test the result instead of checking the type themselves.
FunctionDefSP asFunction(const ConstantSP& value) {
    if (!value || !value->isScalar() || value->getType() != DT_FUNCTIONDEF) return FunctionDefSP();
    return FunctionDefSP(dynamic_cast<FunctionDef*>(value.get()));
}

std::string functionLabel(const FunctionDef& function) {
    return function.getName().empty() ? std::string("anonymous function") : function.getName();
}

// Stack of the calling thread: its low end and size, found once per thread.
struct StackBounds {
    char* low = nullptr;
    std::size_t reserve = 0;
    // If either pthread query fails, low stays null and CallGuard skips the stack check for this
    // thread. pthread_attr_getstack reports the lowest address of the stack. The reserve is the
    // smaller of 512 KiB and a quarter of the stack: an 8 MiB stack keeps 512 KiB, a 1 MiB stack
    // keeps 256 KiB.
    StackBounds() {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 0) {
            low = static_cast<char*>(addr);
            // Room kept for the deepest expression and the built-ins a call may still run.
            reserve = std::min<std::size_t>(512 * 1024, size / 4);
        }
        pthread_attr_destroy(&attr);
    }
};

// Number of live CallGuard objects on this thread; each one adds 1 and its destructor takes it
// away.
thread_local int t_call_depth = 0;

}  // namespace

// Two limits apply: the count of nested calls against MAX_CALL_DEPTH, and the address of the
// current frame against the stack's low end plus the reserve, since the stack grows toward lower
// addresses. The depth is raised only after both checks pass, so a constructor that throws leaves
// nothing for a destructor to undo.
CallGuard::CallGuard(const std::string& function_name) {
    if (t_call_depth >= MAX_CALL_DEPTH) {
        throw RuntimeException("Maximum call depth of " + std::to_string(MAX_CALL_DEPTH) + " exceeded in function " +
                               function_name);
    }
    // Built on the first guard a thread creates, then reused, so the pthread queries run once per
    // thread.
    thread_local StackBounds bounds;
    if (bounds.low) {
        char* here = static_cast<char*>(__builtin_frame_address(0));
        if (here < bounds.low + bounds.reserve) {
            throw RuntimeException("Stack overflow in function " + function_name +
                                   ": the calls are nested too deeply for this thread's stack");
        }
    }
    ++t_call_depth;
}

CallGuard::~CallGuard() { --t_call_depth; }

// A Value callee is evaluated on every call and must give a function. Self returns the function of
// the running frame. A Named callee tries, in order: a shadowing variable that holds a function,
// the function bound from the registry at compile time, the session's user functions, a session
// variable holding a function (only inside a function), and finally findFunction.
FunctionDefSP Callee::resolve(Frame& frame, const Expr& at) const {
    switch (kind) {
        case Kind::Value: {
            ConstantSP v = value->eval(frame);
            FunctionDefSP fn = asFunction(v);
            if (!fn) {
                at.raise("Cannot call a " + Util::getDataFormString(v->getForm()) + " of type " +
                         Util::getDataTypeString(v->getType()) + ": it is not a function");
            }
            return fn;
        }
        case Kind::Self: return FunctionDefSP(frame.function);
        case Kind::Named: break;
    }
    // A variable with the callee's name wins only while it holds a function; any other value is
    // passed over and the lookup goes on.
    if (has_shadow) {
        if (FunctionDefSP fn = asFunction(shadow.ref(frame))) return fn;
    }
    if (bound) return bound;
    if (frame.session) {
        if (FunctionDefSP fn = frame.session->findUserFunction(name)) return fn;
        // At the top level, a session variable of this name was already captured as the shadow
        // when compiling. Inside a function the name was not a local, so the session variable is
        // looked up now.
        if (function_scope) {
            GlobalVariable* var = frame.session->findVariableSlot(name);
            if (var) {
                if (FunctionDefSP fn = asFunction(var->value)) return fn;
            }
        }
    }
    if (FunctionDefSP fn = findFunction(frame.session, name)) return fn;
    at.raise("Undefined function: " + name);
}

// Runs only for arguments the callee changes. A parameter of the running function that was not
// declared mutable is refused, since its bit is set in bound_params. Any other variable, unless it
// is a mutable parameter, is passed to ensureUnique first. Inside a function, a free name that
// resolves to a session variable holding a value is refused. Arguments of other kinds pass
// through.
void CallExpr::prepareMutable(Frame& frame, std::size_t i, const FunctionDef& function) const {
    const ArgInfo& info = info_[i];
    switch (info.kind) {
        case ArgInfo::Kind::Variable: {
            const VarRef& var = info.var;
            // Only the first 64 parameters have bits. With param_index 2 and bound_params 0b101,
            // bit 2 is set, so the call is refused.
            if (var.param_index >= 0 && var.param_index < 64 && ((frame.bound_params >> var.param_index) & 1)) {
                raise("Cannot pass the parameter " + var.name + " to " + functionLabel(function) +
                      ", which changes it: declare " + var.name + " mutable");
            }
            if (!var.mutable_param) ensureUnique(var.ref(frame));
            break;
        }
        case ArgInfo::Kind::FreeName: {
            GlobalVariable* global = frame.session ? frame.session->findVariableSlot(info.name) : nullptr;
            if (global && global->value) {
                raise("Cannot pass the session variable " + info.name + " to " + functionLabel(function) +
                      ", which changes it, inside a function");
            }
            break;
        }
        default: break;
    }
}

// Errors from resolving, preparing and calling are all passed to fail(). Each changed argument is
// prepared before it is evaluated, so the checks see the variable as it stands at the call.
ConstantSP CallExpr::eval(Frame& frame) const {
    FunctionDefSP fn;
    try {
        fn = callee_.resolve(frame, *this);
    } catch (...) {
        fail();
    }
    ArgList args(args_.size());
    std::vector<ConstantSP>& values = args.vec();
    const std::vector<ParamSP>& params = fn->getParams();
    const std::string& name = fn->getName();
    // A name ending in '!' marks the first argument as changed, whatever the parameter list says.
    // A parameter declared mutable marks its own position as changed.
    const bool changes_first = !name.empty() && name.back() == '!';
    for (std::size_t i = 0; i < args_.size(); ++i) {
        const bool changes = (changes_first && i == 0) ||
                             (i < params.size() && params[i] && params[i]->isMutable());
        if (changes) {
            try {
                prepareMutable(frame, i, *fn);
            } catch (...) {
                fail();
            }
        }
        values[i] = args_[i]->eval(frame);
        // A constant passed to a parameter that changes it is replaced by its getValue(), so the
        // callee does not work on the value stored in the ConstExpr, which every later run reuses.
        if (changes && info_[i].kind == ArgInfo::Kind::Constant) values[i] = values[i]->getValue();
    }
    try {
        // Column names from table(x, y as b) apply only when the resolved function is the one
        // bound at compile time. If a shadowing variable supplied another function, it gets an
        // ordinary call.
        if (!column_names_.empty() && fn == callee_.bound) return makeTable(values, column_names_);
        return fn->call(frame.heap, values);
    } catch (...) {
        fail();
    }
}

// Arguments are evaluated once, when the partial function is made, not each time it is called. A
// hole, compiled as a null expression, stays an empty ConstantSP in bound.
ConstantSP PartialExpr::eval(Frame& frame) const {
    FunctionDefSP fn;
    try {
        fn = callee_.resolve(frame, *this);
    } catch (...) {
        fail();
    }
    std::vector<ConstantSP> bound(args_.size());
    for (std::size_t i = 0; i < args_.size(); ++i) {
        if (args_[i]) bound[i] = args_[i]->eval(frame);
    }
    try {
        return ConstantSP(new PartialFunction(fn, std::move(bound)));
    } catch (...) {
        fail();
    }
}

// Arity check: with min_args 1 and param_count 3, calls with 0 or 4 arguments are refused before
// any frame is built.
ConstantSP invokeUserFunction(Heap* heap, FunctionDef& function, const FunctionCode& code,
                              std::vector<ConstantSP>& args) {
    const int given = static_cast<int>(args.size());
    if (given > code.param_count || given < code.min_args) {
        throwArgumentCount(functionLabel(function), code.min_args, code.param_count, given);
    }
    // No session lock here: built-ins such as peach run functions on worker threads while
    // the calling thread holds it.
    Session* session = heap ? heap->currentSession() : nullptr;
    CallGuard guard(functionLabel(function));
    std::array<ConstantSP, 8> small_slots;
    std::unique_ptr<ConstantSP[]> large_slots;
    ConstantSP* slots = small_slots.data();
    // Frames of up to 8 slots use the array on the stack; a function with 10 slots gets an array
    // on the heap that lives only for this call.
    if (code.slot_count > static_cast<int>(small_slots.size())) {
        large_slots.reset(new ConstantSP[static_cast<std::size_t>(code.slot_count)]);
        slots = large_slots.get();
    }

    Frame frame;
    frame.heap = heap;
    frame.session = session;
    frame.slots = slots;
    frame.function = &function;
    const std::vector<ParamSP>& params = function.getParams();
    // Each parameter takes its argument when one was given and is not nothing, otherwise its
    // default, otherwise nothing. A mutable parameter gets getValue() of its default, so changing
    // it does not touch the stored default.
    for (int i = 0; i < code.param_count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const bool is_mutable = code.param_mutable[index];
        if (i < given && args[index] && !args[index]->isNothing()) {
            slots[i] = args[index];
        } else if (index < params.size() && params[index]->hasDefaultValue()) {
            const ConstantSP& default_value = params[index]->getDefaultValue();
            slots[i] = is_mutable ? default_value->getValue() : default_value;
        } else {
            slots[i] = nothing();
        }
        // Sets the bits that prepareMutable reads: a parameter not declared mutable cannot be
        // passed on to a callee that changes it. Only the first 64 parameters are tracked.
        if (!is_mutable && i < 64) frame.bound_params |= std::uint64_t{1} << i;
    }
    poll(frame);
    // A lambda returns the value of its expression. A statement body returns frame.result only
    // when it ends on a return, and nothing otherwise.
    if (code.lambda_body) return code.lambda_body->eval(frame);
    if (code.body->exec(frame) == Flow::Return) return frame.result;
    return nothing();
}

}  // namespace kva::eval

namespace kva {

// The registry is checked before the session, so here a built-in hides a user function of the same
// name. Callee::resolve asks the session first and calls this only as its last step.
FunctionDefSP findFunction(Session* session, const std::string& name) {
    if (FunctionDefSP fn = FunctionRegistry::instance().find(name)) return fn;
    if (session) return session->findUserFunction(name);
    return FunctionDefSP();
}

}  // namespace kva
