// Dictionaries and sets: dict, set, keys, values, contains.
#include "arg_check_internal.h"
#include "families_internal.h"
#include "kva/container/dictionary.h"
#include "kva/container/set.h"
#include "kva/container/table.h"

namespace kva::builtins {

namespace {

// A type given as a code (INT scalar) or a name ("INT", "DOUBLE[]").
int typeArg(const char* fn, const Args& args, std::size_t i) {
    const ConstantSP& v = args[i];
    // An integer code counts only when it is non-null and known. rfind with position 0 is a prefix
    // test on the type string, so a text starting with "Unknown" rejects the code.
    if (v->isScalar() && v->getCategory() == INTEGRAL && !v->isNull()) {
        const int code = v->getInt();
        if (Util::getDataTypeString(code).rfind("Unknown", 0) != 0) return code;
    } else if (v->isScalar() && v->getCategory() == LITERAL) {
        // An unknown name throws here. The exception is swallowed so that bad names, bad codes and
        // any other kind of argument all reach the same argument error.
        try {
            return Util::getDataType(v->getString());
        } catch (const RuntimeException&) {
        }
    }
    argumentError(fn, static_cast<int>(i + 1), "a type code or type name");
}

ConstantSP dictFn(Heap*, Args& args) {
    // Z defaults to false and is read before the branch, so both the empty form and the filled
    // form honour it.
    const bool ordered = boolArg("dict", args, 2, false);
    // A scalar first argument selects the empty form, in which Y is taken as a type as well.
    if (args[0]->isScalar()) {
        // dict(keyType, valueType): an empty dictionary.
        const int key_type = typeArg("dict", args, 0);
        const int value_type = typeArg("dict", args, 1);
        if (!Set::isKeyTypeSupported(key_type)) argumentError("dict", 1, "a type a dictionary key can have");
        Dictionary* d = nullptr;
        try {
            d = Util::createDictionary(key_type, SymbolBaseSP(), value_type, SymbolBaseSP(), ordered);
        } catch (const RuntimeException& e) {
            usageError("dict", e.what());
        }
        // A null result without an exception means the value type is not one a dictionary can
        // hold.
        if (!d) argumentError("dict", 2, "a type a dictionary value can have");
        return ConstantSP(d);
    }
    const ConstantSP& keys = args[0];
    const ConstantSP& values = args[1];
    if (!keys->isVector() || !Set::isKeyTypeSupported(keys->getType()))
        argumentError("dict", 1, "a vector of keys of a scalar type");
    if (!values->isVector()) argumentError("dict", 2, "a vector of values");
    // Lengths must match exactly; a scalar Y is already refused above, so nothing is broadcast.
    if (keys->size() != values->size()) usageError("dict", "needs as many values as keys.");
    ConstantSP d;
    try {
        // Keys always pass their symbol base, and values pass theirs only when they are SYMBOL.
        // Both scales are passed so that decimal keys and values keep theirs.
        d = ConstantSP(Util::createDictionary(keys->getType(), keys->getSymbolBase(), values->getType(),
                                              values->getType() == DT_SYMBOL ? values->getSymbolBase() : SymbolBaseSP(),
                                              ordered, keys->getTypeScale(), values->getTypeScale()));
    } catch (const RuntimeException& e) {
        usageError("dict", e.what());
    }
    if (!d) argumentError("dict", 2, "a vector of a type a dictionary value can have");
    // Storing is skipped for empty vectors, which gives an empty dictionary of the inferred types.
    if (keys->size() && !d->set(keys, values)) usageError("dict", "cannot store these keys and values.");
    return d;
}

ConstantSP setFn(Heap*, Args& args) {
    requirePlain("set", args, 0);
    const ConstantSP& x = args[0];
    // A matrix is refused even when its element type could be a key.
    if (x->isMatrix() || !Set::isKeyTypeSupported(x->getType()))
        argumentError("set", 1, "a scalar or vector of a type a set can hold");
    Set* s = Util::createSet(x->getType(), x->getSymbolBase(), lengthOf(*x), x->getTypeScale());
    if (!s) argumentError("set", 1, "a scalar or vector of a type a set can hold");
    // The holder takes ownership before append, so the set is not left unowned when a failed
    // append leaves the function through the error.
    ConstantSP hold(s);
    if (!s->append(x)) usageError("set", "cannot add these values.");
    return hold;
}

ConstantSP keysFn(Heap*, Args& args) {
    const ConstantSP& x = args[0];
    if (x->isDictionary() || x->isSet()) return x->keys();
    if (x->isTable()) {
        // Column names are copied in column order into a STRING vector. A table without columns
        // skips appendString and yields an empty vector.
        const auto* table = x.cast<Table>();
        std::vector<std::string> names;
        for (INDEX i = 0; i < x->columns(); ++i) names.push_back(table->getColumnName(i));
        VectorSP result = newVector(DT_STRING, 0, static_cast<INDEX>(names.size()));
        if (!names.empty()) result->appendString(names.data(), static_cast<int>(names.size()));
        return result;
    }
    argumentError("keys", 1, "a dictionary, set or table");
}

ConstantSP valuesFn(Heap*, Args& args) {
    const ConstantSP& x = args[0];
    if (x->isDictionary()) return x->values();
    if (x->isTable()) {
        // Each column becomes one element of an ANY vector, in column order, so the result is a
        // tuple of the columns.
        VectorSP result = newVector(DT_ANY, 0, x->columns());
        for (INDEX i = 0; i < x->columns(); ++i) result->append(x->getColumn(i));
        return result;
    }
    argumentError("values", 1, "a dictionary or table");
}

ConstantSP containsFn(Heap*, Args& args) {
    const ConstantSP& container = args[0];
    if (!container->isSet() && !container->isDictionary()) argumentError("contains", 1, "a set or dictionary");
    const ConstantSP& item = args[1];
    if (!item->isScalar() && !item->isVector()) argumentError("contains", 2, "a scalar or vector");
    // The result takes the item's shape: a BOOL scalar for a scalar, otherwise a BOOL vector of
    // the item's length, which contain fills. If contain returns false, the item does not fit the
    // key type.
    ConstantSP result = item->isScalar() ? newBool(0) : ConstantSP(newVector(DT_BOOL, item->size(), item->size()));
    if (!container->contain(item, result))
        argumentError("contains", 2, "values of the container's key type");
    return result;
}

constexpr BuiltinSpec DICT_SET_FUNCTIONS[] = {
    {"dict", dictFn, 2, 3, BuiltinKind::Vector,
     "A dictionary of keys X and values Y (vectors), or an empty one of key type X and value type Y; "
     "ordered when Z is true."},
    {"set", setFn, 1, 1, BuiltinKind::Vector, "A set of the distinct elements of X."},
    {"keys", keysFn, 1, 1, BuiltinKind::Vector, "The keys of a dictionary or set, or a table's column names."},
    {"values", valuesFn, 1, 1, BuiltinKind::Vector, "The values of a dictionary, or a table's columns as a tuple."},
    {"contains", containsFn, 2, 2, BuiltinKind::Scalar, "BOOL: whether each Y is a key of the set or dictionary X."},
};

}  // namespace

void registerDictSetFunctions(FunctionRegistry& registry) {
    registry.addAll(DICT_SET_FUNCTIONS, std::size(DICT_SET_FUNCTIONS));
}

}  // namespace kva::builtins
