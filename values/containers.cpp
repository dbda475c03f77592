// The container value classes' answers: forms, types, text, conversions and the table's
// attribute access, name, column types and sharing.
#include "values/containers.h"

#include <string>
#include <vector>

#include "kva/container/table.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "module/helper.h"
#include "values/conversion_internal.h"
#include "values/enums.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// The type name includes the scale and is used in the type= part of each repr.
std::string typeNameOf(const kva::Constant& value) { return dataTypeName(value.getType(), value.getTypeScale()); }

// Naming the base class explicitly skips virtual dispatch. A Python override of __str__ therefore
// does not change repr, and the text is still passed through the empty check.
std::string strOf(const VelmoraConstant& object) { return object.VelmoraConstant::OperatorStr().cast<std::string>(); }

// This cast uses heldConstant, so it skips the empty-object check.
kva::Table* tableOf(const VelmoraConstant& object) { return object.heldConstant().cast<kva::Table>(); }

}  // namespace

VelmoraVector::~VelmoraVector() = default;

py::object VelmoraVector::getDataForm() const { return makeDataForm(kva::DF_VECTOR); }

// Unlike the form, the type reads the value, so an empty Vector raises here.
py::object VelmoraVector::getDataType() const { return makeDataTypeOf(*getConstant()); }

py::str VelmoraVector::OperatorStr() const { return VelmoraConstant::OperatorStr(); }

// The text has the form "Vector(<engine text>, type=<type name>)".
py::str VelmoraVector::OperatorRepr() const {
    const kva::ConstantSP& value = getConstant();
    return py::str("Vector(" + strOf(*this) + ", type=" + typeNameOf(*value) + ")");
}

py::object VelmoraVector::toNumpy() const { return values_detail::vectorToNumpy(getConstant()); }

py::object VelmoraVector::toList() const { return values_detail::vectorToList(getConstant()); }

VelmoraAnyVector::~VelmoraAnyVector() = default;

py::str VelmoraAnyVector::OperatorRepr() const {
    getConstant();
    return py::str("AnyVector(" + strOf(*this) + ")");
}

VelmoraArrayVector::~VelmoraArrayVector() = default;

py::str VelmoraArrayVector::OperatorRepr() const {
    const kva::ConstantSP& value = getConstant();
    return py::str("ArrayVector(" + strOf(*this) + ", type=" + typeNameOf(*value) + ")");
}

VelmoraMatrix::~VelmoraMatrix() = default;

py::object VelmoraMatrix::getDataForm() const { return makeDataForm(kva::DF_MATRIX); }

// The newline comes after "Matrix(" because the engine text of a matrix spans several lines.
py::str VelmoraMatrix::OperatorRepr() const {
    const kva::ConstantSP& value = getConstant();
    return py::str("Matrix(\n" + strOf(*this) + ", type=" + typeNameOf(*value) + ")");
}

py::object VelmoraMatrix::toNumpy() const { return values_detail::matrixToNumpy(getConstant()); }

// The result is column-major. A matrix with 2 rows and 3 columns gives 3 lists of 2 items each.
py::object VelmoraMatrix::toList() const {
    const kva::ConstantSP& value = getConstant();
    py::list columns;
    for (kva::INDEX c = 0; c < value->columns(); ++c) columns.append(values_detail::vectorToList(value->getColumn(c)));
    return columns;
}

VelmoraPair::~VelmoraPair() = default;

py::object VelmoraPair::getDataForm() const { return makeDataForm(kva::DF_PAIR); }

py::object VelmoraPair::getDataType() const { return makeDataTypeOf(*getConstant()); }

py::str VelmoraPair::OperatorStr() const { return VelmoraConstant::OperatorStr(); }

py::str VelmoraPair::OperatorRepr() const {
    const kva::ConstantSP& value = getConstant();
    return py::str("Pair(" + strOf(*this) + ", type=" + typeNameOf(*value) + ")");
}

py::object VelmoraPair::toList() const { return values_detail::vectorToList(getConstant()); }

VelmoraSet::~VelmoraSet() = default;

py::object VelmoraSet::getDataForm() const { return makeDataForm(kva::DF_SET); }

py::object VelmoraSet::getDataType() const { return makeDataTypeOf(*getConstant()); }

py::str VelmoraSet::OperatorStr() const { return VelmoraConstant::OperatorStr(); }

py::str VelmoraSet::OperatorRepr() const {
    const kva::ConstantSP& value = getConstant();
    return py::str("Set(" + strOf(*this) + ", type=" + typeNameOf(*value) + ")");
}

py::object VelmoraSet::toSet() const { return values_detail::setToPython(getConstant()); }

VelmoraDictionary::~VelmoraDictionary() = default;

py::object VelmoraDictionary::getDataForm() const { return makeDataForm(kva::DF_DICTIONARY); }

py::object VelmoraDictionary::getDataType() const { return makeDataType(kva::DT_DICTIONARY); }

py::str VelmoraDictionary::OperatorStr() const { return VelmoraConstant::OperatorStr(); }

// key_type and val_type are the type names of the dictionary's key and value vectors.
py::str VelmoraDictionary::OperatorRepr() const {
    const kva::ConstantSP& value = getConstant();
    const std::string text = strOf(*this);
    return py::str("Dictionary(\n" + text + ", key_type=" + typeNameOf(*value->keys()) +
                   ", val_type=" + typeNameOf(*value->values()) + ")");
}

py::object VelmoraDictionary::toDict() const { return values_detail::dictionaryToPython(getConstant()); }

// An empty value is left as it is. A set name that is not pending is kept. Otherwise the current
// name is kept if the engine accepts it as a variable name, and only then is a generated name set.
VelmoraTable::VelmoraTable(const kva::ConstantSP& value) : VelmoraConstant(value) {
    if (!value) return;
    auto* table = value.cast<kva::Table>();
    const std::string current = table->isNamePending() ? std::string() : table->getName();
    if (!current.empty() || kva::Util::isVariableCandidate(table->getName())) return;
    table->setName(helper::generateVariableName());
}

VelmoraTable::~VelmoraTable() = default;

py::object VelmoraTable::getDataForm() const { return makeDataForm(kva::DF_TABLE); }

py::object VelmoraTable::getDataType() const { return makeDataTypeOf(*getConstant()); }

py::str VelmoraTable::OperatorStr() const { return VelmoraConstant::OperatorStr(); }

// repr gives the same text as str, with no class prefix.
py::str VelmoraTable::OperatorRepr() const { return VelmoraConstant::OperatorStr(); }

// Special names must be longer than four characters and start and end with "__". So "__array__" is
// rejected at once, while "____" is still looked up as a column.
py::object VelmoraTable::getAttribute(const std::string& name) const {
    // Python probes attributes (hasattr, __array__, ...) and expects AttributeError for
    // names that are no column; special names are never columns.
    const bool special = name.size() > 4 && name.rfind("__", 0) == 0 && name.compare(name.size() - 2, 2, "__") == 0;
    if (special) throw py::attribute_error("'Table' object has no attribute '" + name + "'");
    kva::Heap* heap = getCurrentHeap();
    if (currentContext()->kind() == 1) {
        // Inside a meta-code context the attribute stands for the column, qualified by the
        // table's name, in a query expression.
        std::vector<kva::ConstantSP> args{kva::ConstantSP(new kva::String(name)), kva::Expression::void_,
                                          kva::Expression::void_,
                                          kva::ConstantSP(new kva::String(tableOf(*this)->getName()))};
        return wrapConstant(kva::OperatorImp::sqlCol(heap, args));
    }
    // A negative column index means the name is missing. Raising AttributeError in that case lets
    // hasattr return False.
    kva::Table* table = tableOf(*this);
    if (table->getColumnIndex(name) < 0) {
        throw py::attribute_error("'Table' object has no attribute '" + name + "'");
    }
    return wrapConstant(table->getColumn(name));
}

py::object VelmoraTable::name() const {
    // The name is read without the empty-object check, and an empty name is given back as None.
    const std::string& table_name = tableOf(*this)->getName();
    if (table_name.empty()) return py::none();
    return py::str(table_name);
}

py::dict VelmoraTable::types() const {
    const kva::ConstantSP& value = getConstant();
    const auto* table = value.cast<kva::Table>();
    py::dict result;
    for (int i = 0; i < static_cast<int>(table->columns()); ++i) {
        py::str column_name(table->getColumnName(i));
        // A repeated column name keeps its first type; columns a INT and a DOUBLE give {"a": INT}.
        if (result.contains(column_name)) continue;
        result[column_name] = makeDataType(table->columnTypeAt(i), table->columnScaleAt(i));
    }
    return result;
}

void VelmoraTable::share(const std::string& name, bool readonly) const {
    const kva::ConstantSP& value = getConstant();
    // The argument layout passed to the engine is the value, the name, three void slots and the
    // readonly flag as a Bool.
    std::vector<kva::ConstantSP> args{value,
                                      kva::ConstantSP(new kva::String(name)),
                                      kva::Expression::void_,
                                      kva::Expression::void_,
                                      kva::Expression::void_,
                                      kva::ConstantSP(new kva::Bool(readonly ? 1 : 0))};
    kva::OperatorImp::share(getCurrentHeap(), args);
}

bool VelmoraTable::isShared() const { return getConstant().cast<kva::Table>()->isShared(); }

py::object VelmoraTable::toPandas() const { return values_detail::tableToPandas(getConstant()); }

VelmoraUnknown::~VelmoraUnknown() = default;

// Unknown reads its form from the value itself, so unlike the fixed forms it raises for an empty
// object.
py::object VelmoraUnknown::getDataForm() const { return makeDataForm(getConstant()->getForm()); }

py::object VelmoraUnknown::getDataType() const { return makeDataTypeOf(*getConstant()); }

py::str VelmoraUnknown::OperatorStr() const { return VelmoraConstant::OperatorStr(); }

// The repr wraps the engine text as "Unknown(...)".
py::str VelmoraUnknown::OperatorRepr() const { return py::str("Unknown(" + strOf(*this) + ")"); }

}  // namespace pybind_kelvadb
