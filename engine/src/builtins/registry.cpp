// The function registry, the built-in function value and the shared arity and argument errors.
#include "kva/builtins/registry.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "kva/builtins/system_function_def.h"
#include "kva/core/exceptions.h"

namespace kva {

namespace {

// Builds the declared parameters for the help syntax. A fixed range declares max_args parameters.
// A variadic range (max_args < 0) declares max(min_args, 1), so print with 0..-1 declares one
// parameter, X. Names run X, Y, Z and then arg4, arg5 and so on, so xdb with four arguments gets
// X, Y, Z, arg4.
std::vector<ParamSP> makeParams(int min_args, int max_args) {
    static const char* const NAMES[] = {"X", "Y", "Z"};
    const int declared = max_args < 0 ? std::max(min_args, 1) : max_args;
    std::vector<ParamSP> params;
    params.reserve(static_cast<std::size_t>(declared));
    for (int i = 0; i < declared; ++i) {
        std::string name = i < 3 ? NAMES[i] : "arg" + std::to_string(i + 1);
        params.emplace_back(new Param(name));
    }
    return params;
}

// "round(X, [Y])", "each(X, Y, ...)".
std::string makeSyntax(const std::string& name, const std::vector<ParamSP>& params, int min_args, int max_args) {
    std::string text = name + "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) text += ", ";
        // Parameters at or past min_args are shown in brackets. Tracing percentile with 2..3 gives
        // "percentile(X, Y, [Z])". A variadic function adds "...", so print gives "print([X],
        // ...)".
        const bool optional = static_cast<int>(i) >= min_args;
        text += optional ? "[" + params[i]->getName() + "]" : params[i]->getName();
    }
    if (max_args < 0) text += params.empty() ? "..." : ", ...";
    return text + ")";
}

// "2" becomes "2 argument(s)", the unit text shared by every arity message.
std::string countText(int n) { return std::to_string(n) + " argument(s)"; }

}  // namespace

// The kind decides three flags: Operator gives FT_OPERATOR rather than FT_SYSTEMFUNC, Aggregate
// marks an aggregate, and Window marks a window function. A negative max_args marks the definition
// as variadic, and a null doc becomes the empty text.
SystemFunctionDef::SystemFunctionDef(const std::string& name, const BuiltinSpec& spec)
    : FunctionDef(spec.kind == BuiltinKind::Operator ? FT_OPERATOR : FT_SYSTEMFUNC, name,
                  makeParams(spec.min_args, spec.max_args), true, spec.kind == BuiltinKind::Aggregate,
                  spec.kind == BuiltinKind::Window, spec.max_args < 0),
      body_(spec.body),
      kind_(spec.kind),
      doc_(spec.doc ? spec.doc : "") {
    setParamCount(spec.min_args, spec.max_args);
    setSyntax(makeSyntax(name, getParams(), spec.min_args, spec.max_args));
}

SystemFunctionDef::~SystemFunctionDef() = default;

// Arity is checked here, once for every built-in, so bodies may index args up to the minimum count
// without checking the size. A negative maximum disables the upper check.
ConstantSP SystemFunctionDef::call(Heap* heap, std::vector<ConstantSP>& arguments) {
    const int given = static_cast<int>(arguments.size());
    const int min_args = getMinParamCount();
    const int max_args = getMaxParamCount();
    if (given < min_args || (max_args >= 0 && given > max_args)) throwArgumentCount(getName(), min_args, max_args, given);
    return body_(heap, arguments);
}

struct FunctionRegistry::Impl {
    struct Entry {
        std::string name;  // owns the text spec.name points at
        BuiltinSpec spec;
        FunctionDefSP def;
    };
    // Lookups take the lock shared and registration takes it exclusively, so lookups may run in
    // parallel while insertions are serialized.
    mutable std::shared_mutex mutex;
    // Entries sit behind unique_ptr, so an Entry keeps its address when the map rehashes. That
    // keeps entry->name.c_str() and the pointers returned by findSpec valid.
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries;

    // Caller holds the lock for writing.
    void insert(const std::string& name, const BuiltinSpec& spec) {
        // The checks run before anything is allocated, so a refused spec leaves the map unchanged.
        // A minimum of 0 is allowed, a maximum of -1 means no upper bound, and any other maximum
        // must be at least the minimum.
        if (name.empty()) throw RuntimeException("A built-in function needs a name.");
        if (!spec.body) throw RuntimeException("The built-in function [" + name + "] has no body.");
        if (spec.min_args < 0 || (spec.max_args >= 0 && spec.max_args < spec.min_args))
            throw RuntimeException("The built-in function [" + name + "] has an invalid argument range.");
        if (entries.count(name)) throw RuntimeException("The built-in function [" + name + "] is already registered.");
        auto entry = std::make_unique<Entry>();
        entry->name = name;
        entry->spec = spec;
        // The spec's name is repointed at the entry's own copy, so it does not depend on the
        // caller's text. For an alias it reads the alias, not the target.
        entry->spec.name = entry->name.c_str();
        entry->def = FunctionDefSP(new SystemFunctionDef(name, entry->spec));
        entries.emplace(name, std::move(entry));
    }
};

FunctionRegistry::FunctionRegistry() : impl_(new Impl) {}

FunctionRegistry& FunctionRegistry::instance() {
    // Never destroyed: function values may outlive static destruction in other libraries.
    static FunctionRegistry* registry = [] {
        auto* r = new FunctionRegistry();
        registerAllBuiltins(*r);
        return r;
    }();
    return *registry;
}

void FunctionRegistry::add(const BuiltinSpec& spec) {
    std::unique_lock lock(impl_->mutex);
    impl_->insert(spec.name ? spec.name : "", spec);
}

void FunctionRegistry::addAll(const BuiltinSpec* specs, std::size_t count) {
    // The whole batch is done under one exclusive lock, so no lookup sees a half-registered
    // family.
    std::unique_lock lock(impl_->mutex);
    // Check the whole batch first so a refused batch registers nothing.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = specs[i].name ? specs[i].name : "";
        if (impl_->entries.count(name))
            throw RuntimeException("The built-in function [" + name + "] is already registered.");
        // Duplicates inside the batch are caught too. A name that appears twice in one table is
        // reported before the first copy is inserted.
        for (std::size_t j = 0; j < i; ++j) {
            if (specs[j].name && name == specs[j].name)
                throw RuntimeException("The built-in function [" + name + "] is already registered.");
        }
    }
    for (std::size_t i = 0; i < count; ++i) impl_->insert(specs[i].name ? specs[i].name : "", specs[i]);
}

void FunctionRegistry::addAlias(const std::string& alias, const std::string& name) {
    std::unique_lock lock(impl_->mutex);
    auto it = impl_->entries.find(name);
    if (it == impl_->entries.end())
        throw RuntimeException("Cannot alias [" + alias + "]: the built-in function [" + name + "] is not registered.");
    // The spec is copied by value, so the alias entry is independent: it gets its own
    // SystemFunctionDef named after the alias, and arity errors then quote the alias.
    BuiltinSpec spec = it->second->spec;
    impl_->insert(alias, spec);
}

FunctionDefSP FunctionRegistry::find(const std::string& name) const {
    std::shared_lock lock(impl_->mutex);
    auto it = impl_->entries.find(name);
    // An unknown name gives an empty FunctionDefSP rather than an exception, so callers must check
    // the result.
    return it == impl_->entries.end() ? FunctionDefSP() : it->second->def;
}

const BuiltinSpec* FunctionRegistry::findSpec(const std::string& name) const {
    std::shared_lock lock(impl_->mutex);
    auto it = impl_->entries.find(name);
    return it == impl_->entries.end() ? nullptr : &it->second->spec;
}

std::vector<std::string> FunctionRegistry::names() const {
    std::shared_lock lock(impl_->mutex);
    std::vector<std::string> result;
    result.reserve(impl_->entries.size());
    for (const auto& [name, entry] : impl_->entries) result.push_back(name);
    // Sorted so the listing does not depend on the unordered map's iteration order.
    std::sort(result.begin(), result.end());
    return result;
}

std::size_t FunctionRegistry::size() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->entries.size();
}

void throwArgumentCount(const std::string& function_name, int min_args, int max_args, int given) {
    std::string expected;
    // Three phrasings: a variadic function gives "at least 1 argument(s)", an exact count gives "2
    // argument(s)", and a range gives "1 to 2 argument(s)". The given count follows in each
    // message.
    if (max_args < 0)
        expected = "at least " + countText(min_args);
    else if (min_args == max_args)
        expected = countText(min_args);
    else
        expected = std::to_string(min_args) + " to " + countText(max_args);
    throw IllegalArgumentException(function_name, "The function [" + function_name + "] expects " + expected +
                                                       ", but the actual number of arguments is: " +
                                                       std::to_string(given));
}

void throwArgumentError(const std::string& function_name, int position, const std::string& expectation) {
    throw IllegalArgumentException(function_name, "The function [" + function_name + "] expects argument " +
                                                      std::to_string(position) + " to be " + expectation + ".");
}

}  // namespace kva
