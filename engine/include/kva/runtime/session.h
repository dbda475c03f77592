// Sessions and heaps: where scripts and functions run.
//
// Session: owns its variables, its user functions, its output and its last error text.
// Every public operation takes the session's recursive call mutex, so calls on one session
// are serialised while a call may re-enter its own session on the same thread. Sessions
// are independent: none sees another's variables or user functions.
//
// Variables: each name has one slot (GlobalVariable) that lives as long as the session;
// undefining a variable empties its slot, so compiled scripts may keep slot pointers.
//
// Heap: the evaluation context of one call chain. The session's own heap points back to
// it without a counted reference (the session owns it); a standalone heap made from a
// SessionSP holds a counted reference. getSession() answers a counted reference in both
// cases for sessions made by KelvadbLib::createSession, so a caller that keeps it beyond
// the call keeps the session alive.
//
// Interrupts: interrupt() asks the running call of a session (KelvadbLib::interrupt: of
// every session) to stop; loops and function calls poll the request and throw. A request
// made while no call runs is dropped when the next outermost call starts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kva/core/api.h"
#include "kva/fwd.h"

namespace kva {

/// One session variable; an empty value means undefined.
struct GlobalVariable {
    std::string name;
    ConstantSP value;
};

class KVA_API Heap {
public:
    /// The session's own heap.
    explicit Heap(Session* session);
    /// A standalone heap that keeps its session alive.
    explicit Heap(const SessionSP& session);
    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    Session* currentSession() const { return session_; }
    /// A counted reference to the session (empty for a session not made by createSession).
    SessionSP getSession() const;
    /// True when a variable of that name is visible from this heap.
    bool contains(const std::string& name) const;
    /// The variable's value, or an empty handle.
    ConstantSP getValue(const std::string& name) const;

private:
    Session* session_;
    SessionSP owner_;
};

class KVA_API Session {
public:
    Session();
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Run a script; throws the engine exception of the first failure.
    ConstantSP run(const std::string& script);
    /// Define the variables first, then run the script.
    ConstantSP run(const std::string& script, const std::unordered_map<std::string, ConstantSP>& variables);
    /// Call a function by name; throws on failure.
    ConstantSP call(const std::string& function_name, std::vector<ConstantSP>& args);
    /// Call a function by name and hand the result to the output's acceptResult; on failure
    /// answer false and keep the error in lastErrorText().
    bool callByName(const std::string& function_name, std::vector<ConstantSP>& args);
    const std::string& lastErrorText() const;

    /// Define one variable per name; false (nothing defined) when the lists differ in
    /// length or a name is not an identifier.
    bool uploadValues(const std::vector<std::string>& names, std::vector<ConstantSP>& values);
    bool hasVariable(const std::string& name) const;
    ConstantSP getVariable(const std::string& name) const;
    void setVariable(const std::string& name, const ConstantSP& value);
    /// Remove what a name stands for. kind 0: the variable, or else the user function of
    /// that name; kind 1: only the variable; kind 2: only the user function; kind 14: the
    /// table shared under that name. flags unused. Answers whether something was removed.
    bool undefine(const std::string& name, int kind, int flags);

    /// Install an output; the new one is referenced before the old one is released.
    void setOutput(const OutputSP& output);
    OutputSP getOutput() const;

    /// Built-ins, user functions, Module::name and operator keys ("+_2", "-_1", "\\_2").
    virtual FunctionDefSP lookupFunctionDef(const std::string& name) const;

    // User functions defined by scripts (named def at the top level).
    /// Define or replace a user function; throws for the name of a built-in.
    void defineFunction(const FunctionDefSP& function);
    FunctionDefSP findUserFunction(const std::string& name) const;
    bool removeUserFunction(const std::string& name);

    // Variable slots, for the evaluator.
    /// The slot of name, created empty when missing.
    GlobalVariable* variableSlot(const std::string& name);
    /// The slot of name, or null.
    GlobalVariable* findVariableSlot(const std::string& name) const;

    /// Ask the running call to stop.
    void interrupt();
    /// True when this session or the whole engine was asked to stop the running call.
    bool interruptRequested() const;
    /// Called by the evaluator around each outermost call: clears stale requests.
    void beginCall();
    void endCall();

    /// A counted reference to this session (empty unless made by KelvadbLib::createSession).
    SessionSP getSelf() const;
    /// Keep an uncounted reference to the SmartPointer that owns this session.
    void attachSelf(const SessionSP& self);

    Heap* getHeap();
    std::recursive_mutex& callMutex() { return call_mutex_; }

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Heap> heap_;
    std::recursive_mutex call_mutex_;
};

class KVA_API KelvadbLib {
public:
    /// Start the engine; argv carries no program name, argc may be 0. A start after
    /// finalizeRuntime works again with new arguments; a start while running does nothing.
    ///
    /// Arguments come in pairs: -home <dir>, -workDir <dir>, -execDir <dir>,
    /// -logFile <path>, -logLevel <DEBUG|INFO|WARNING|ERROR|0-3>. Anything else throws
    /// RuntimeException and leaves the engine stopped.
    static void initializeRuntime(int argc, char** argv);
    /// Stop the engine; safe when half-started, twice, and at process exit.
    static void finalizeRuntime();
    static bool isRuntimeInitialized();
    /// A new session; works whether or not the runtime was started.
    static SessionSP createSession();
    static ConstantSP execute(const SessionSP& session, const std::string& script);
    static ConstantSP execute(const SessionSP& session, const std::string& script,
                              const std::unordered_map<std::string, ConstantSP>& variables);
    static ConstantSP execute(const SessionSP& session, const std::string& function_name,
                              std::vector<ConstantSP>& args);
    /// Ask every running call of every session to stop.
    static void interrupt();
    /// The number of engine-wide interrupt requests so far.
    static std::uint64_t interruptCount();
};

}  // namespace kva
