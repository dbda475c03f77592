// System functions: typestr, type, form, rows, cols, isVoid, isNothing.
#include "arg_check_internal.h"
#include "families_internal.h"
#include "kva/container/table.h"

namespace kva::builtins {

namespace {

// "INT", "FAST INT VECTOR", "ANY VECTOR", "INT PAIR", "FAST DOUBLE MATRIX", "INT SET",
// "DICTIONARY", "IN-MEMORY TABLE", "STREAM TABLE".
std::string typeText(const Constant& x) {
    // The text is built from the type name and then the form. An INT vector gives "FAST INT
    // VECTOR", while a DT_ANY vector gives "ANY VECTOR" with no type name in it.
    const std::string type = Util::getDataTypeString(x.getType());
    switch (x.getForm()) {
        case DF_SCALAR: return type;
        case DF_VECTOR: return x.getType() == DT_ANY ? "ANY VECTOR" : "FAST " + type + " VECTOR";
        case DF_PAIR: return type + " PAIR";
        case DF_MATRIX: return "FAST " + type + " MATRIX";
        case DF_SET: return type + " SET";
        case DF_DICTIONARY: return "DICTIONARY";
        case DF_TABLE: {
            // A table-form value that is not a Table object, or whose kind is neither stream kind,
            // is reported as an in-memory table.
            const auto* table = dynamic_cast<const Table*>(&x);
            if (table && table->getTableKind() == Table::KIND_STREAM) return "STREAM TABLE";
            if (table && table->getTableKind() == Table::KIND_STREAM_ENGINE) return "STREAM ENGINE";
            return "IN-MEMORY TABLE";
        }
        // Forms not listed here fall back to the form name alone, without the type.
        default: return Util::getDataFormString(x.getForm());
    }
}

// typestr, type, form, rows and cols all refuse an empty first argument before dereferencing it.
ConstantSP typestrFn(Heap*, Args& args) {
    if (args[0].isNull()) argumentError("typestr", 1, "a value");
    return newString(typeText(*args[0]));
}

ConstantSP typeFn(Heap*, Args& args) {
    if (args[0].isNull()) argumentError("type", 1, "a value");
    return newInt(args[0]->getType());
}

ConstantSP formFn(Heap*, Args& args) {
    if (args[0].isNull()) argumentError("form", 1, "a value");
    return newInt(args[0]->getForm());
}

// A scalar counts as one row, and matrices and tables report their row count. Every other form,
// such as a vector, pair, set or dictionary, reports its size. For example, a 3x4 matrix gives 3
// and a vector of 5 elements gives 5.
ConstantSP rowsFn(Heap*, Args& args) {
    const ConstantSP& x = args[0];
    if (x.isNull()) argumentError("rows", 1, "a value");
    if (x->isScalar()) return newInt(1);
    if (x->isMatrix() || x->isTable()) return newInt(x->rows());
    return newInt(x->size());
}

// Only matrices and tables report a column count. Every other form, scalars and vectors included,
// gives 1.
ConstantSP colsFn(Heap*, Args& args) {
    const ConstantSP& x = args[0];
    if (x.isNull()) argumentError("cols", 1, "a value");
    if (x->isMatrix() || x->isTable()) return newInt(x->columns());
    return newInt(1);
}

// Unlike the functions above, isVoid and isNothing accept an empty argument and answer false for
// it instead of raising an argument error. Only a scalar of type VOID counts, so a VOID vector
// gives false.
ConstantSP isVoidFn(Heap*, Args& args) {
    return newBool(!args[0].isNull() && args[0]->isScalar() && args[0]->getType() == DT_VOID ? 1 : 0);
}

ConstantSP isNothingFn(Heap*, Args& args) { return newBool(!args[0].isNull() && args[0]->isNothing() ? 1 : 0); }

// Each entry gives the name, the function, the lowest and highest argument counts, the kind and
// the help text.
constexpr BuiltinSpec SYSTEM_FUNCTIONS[] = {
    {"typestr", typestrFn, 1, 1, BuiltinKind::System, "The type and form in words, e.g. FAST INT VECTOR."},
    {"type", typeFn, 1, 1, BuiltinKind::System, "The type code, as INT."},
    {"form", formFn, 1, 1, BuiltinKind::System, "The form code (0 scalar, 1 vector, 2 pair, 3 matrix, ...), as INT."},
    {"rows", rowsFn, 1, 1, BuiltinKind::System, "Rows of a matrix or table; the size of a vector; 1 for a scalar."},
    {"cols", colsFn, 1, 1, BuiltinKind::System, "Columns of a matrix or table; 1 otherwise."},
    {"isVoid", isVoidFn, 1, 1, BuiltinKind::System, "BOOL: whether X is the VOID value."},
    {"isNothing", isNothingFn, 1, 1, BuiltinKind::System, "BOOL: whether X is an omitted argument."},
};

}  // namespace

// Adds every entry of the table above to the registry in one call.
void registerSystemFunctions(FunctionRegistry& registry) {
    registry.addAll(SYSTEM_FUNCTIONS, std::size(SYSTEM_FUNCTIONS));
}

}  // namespace kva::builtins
