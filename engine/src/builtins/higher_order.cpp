// Higher-order functions: each, eachLeft, eachRight, loop, accumulate, reduce, call.
//
// They run any function value through FunctionDef::call, so built-ins, user functions and
// Python callables behave alike. Iteration: a vector (or pair) gives its elements (an ANY
// vector the values it holds, an array vector its rows), a matrix its columns; scalars and
// other values are passed whole to every call. Results: scalars of one type make a vector
// of that type; anything else an ANY vector (loop always makes an ANY vector).
#include "arg_check_internal.h"
#include "families_internal.h"

namespace kva::builtins {

namespace {

bool isIterated(const Constant& v) { return v.isVector() || v.isPair() || v.isMatrix(); }

INDEX iterationCount(const Constant& v) { return v.isMatrix() ? v.columns() : v.size(); }

ConstantSP itemAt(const ConstantSP& v, INDEX i) { return v->isMatrix() ? v->getColumn(i) : v->get(i); }

ConstantSP invoke(FunctionDef* f, Heap* heap, std::vector<ConstantSP> arguments) { return f->call(heap, arguments); }

// Call f once per position of the iterated arguments; iterate[i] says which ones are.
std::vector<ConstantSP> mapCalls(const char* fn, Heap* heap, FunctionDef* f, const std::vector<ConstantSP>& values,
                                 const std::vector<bool>& iterate, bool& any_iterated) {
    INDEX n = -1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!iterate[i]) continue;
        const INDEX count = iterationCount(*values[i]);
        if (n >= 0 && count != n) usageError(fn, "needs its iterated arguments to have the same length.");
        n = count;
    }
    any_iterated = n >= 0;
    std::vector<ConstantSP> results;
    if (!any_iterated) {
        results.push_back(invoke(f, heap, values));
        return results;
    }
    results.reserve(static_cast<std::size_t>(n));
    for (INDEX k = 0; k < n; ++k) {
        std::vector<ConstantSP> call_args(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) call_args[i] = iterate[i] ? itemAt(values[i], k) : values[i];
        results.push_back(invoke(f, heap, std::move(call_args)));
    }
    return results;
}

ConstantSP eachLike(const char* fn, Heap* heap, Args& args, bool any_result, int only_iterated) {
    FunctionDef* f = functionArg(fn, args, 0);
    std::vector<ConstantSP> values(args.begin() + 1, args.end());
    std::vector<bool> iterate(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool chosen = only_iterated < 0 || static_cast<int>(i) == only_iterated;
        iterate[i] = chosen && !values[i].isNull() && isIterated(*values[i]);
    }
    bool any_iterated = false;
    std::vector<ConstantSP> results = mapCalls(fn, heap, f, values, iterate, any_iterated);
    if (!any_iterated) return results[0];
    if (!any_result) return collect(results);
    VectorSP list = newVector(DT_ANY, 0, static_cast<INDEX>(results.size()));
    for (const ConstantSP& r : results) list->append(r.isNull() ? newNull(DT_VOID) : r);
    return list;
}

ConstantSP eachFn(Heap* heap, Args& args) { return eachLike("each", heap, args, false, -1); }

ConstantSP loopFn(Heap* heap, Args& args) { return eachLike("loop", heap, args, true, -1); }

ConstantSP eachLeftFn(Heap* heap, Args& args) { return eachLike("eachLeft", heap, args, false, 0); }

ConstantSP eachRightFn(Heap* heap, Args& args) { return eachLike("eachRight", heap, args, false, 1); }

// The running results of f over the items of args[1], from args[2] when given.
std::vector<ConstantSP> fold(const char* fn, Heap* heap, Args& args, bool& empty) {
    FunctionDef* f = functionArg(fn, args, 0);
    if (args[1].isNull()) argumentError(fn, 2, "a value");
    const ConstantSP& x = args[1];
    const bool has_init = !isOmitted(args, 2);
    std::vector<ConstantSP> results;
    empty = false;
    if (!isIterated(*x)) {
        results.push_back(has_init ? invoke(f, heap, {args[2], x}) : x);
        return results;
    }
    const INDEX n = iterationCount(*x);
    if (n == 0) {
        empty = true;
        if (has_init) results.push_back(args[2]);
        return results;
    }
    ConstantSP acc = has_init ? invoke(f, heap, {args[2], itemAt(x, 0)}) : itemAt(x, 0);
    results.reserve(static_cast<std::size_t>(n));
    results.push_back(acc);
    for (INDEX i = 1; i < n; ++i) {
        acc = invoke(f, heap, {acc, itemAt(x, i)});
        results.push_back(acc);
    }
    return results;
}

ConstantSP accumulateFn(Heap* heap, Args& args) {
    bool empty = false;
    std::vector<ConstantSP> results = fold("accumulate", heap, args, empty);
    if (empty) return newVector(DT_ANY, 0);
    if (!isIterated(*args[1])) return results[0];
    return collect(results);
}

ConstantSP reduceFn(Heap* heap, Args& args) {
    bool empty = false;
    std::vector<ConstantSP> results = fold("reduce", heap, args, empty);
    return results.empty() ? newNull(DT_VOID) : results.back();
}

ConstantSP callFn(Heap* heap, Args& args) {
    FunctionDef* f = functionArg("call", args, 0);
    return invoke(f, heap, std::vector<ConstantSP>(args.begin() + 1, args.end()));
}

constexpr BuiltinSpec HIGHER_ORDER_FUNCTIONS[] = {
    {"each", eachFn, 2, -1, BuiltinKind::HigherOrder,
     "Call X on the items of the vector arguments (columns of matrices) in step; scalars are passed to every call."},
    {"eachLeft", eachLeftFn, 3, 3, BuiltinKind::HigherOrder, "Call X(y_i, Z) for each item y_i of Y."},
    {"eachRight", eachRightFn, 3, 3, BuiltinKind::HigherOrder, "Call X(Y, z_i) for each item z_i of Z."},
    {"loop", loopFn, 2, -1, BuiltinKind::HigherOrder, "As each, but always collects the results in an ANY vector."},
    {"accumulate", accumulateFn, 2, 3, BuiltinKind::HigherOrder,
     "Running results of X over the items of Y, starting from Z when given."},
    {"reduce", reduceFn, 2, 3, BuiltinKind::HigherOrder,
     "Final result of X folded over the items of Y, starting from Z when given."},
    {"call", callFn, 1, -1, BuiltinKind::HigherOrder, "Call X with the remaining arguments."},
};

}  // namespace

void registerHigherOrderFunctions(FunctionRegistry& registry) {
    registry.addAll(HIGHER_ORDER_FUNCTIONS, std::size(HIGHER_ORDER_FUNCTIONS));
}

}  // namespace kva::builtins
