// The conversions the value classes ask of the conversion layer.
#include "values/conversion_internal.h"

#include "convert/converter.h"
#include "convert/scalar_factory.h"
#include "convert/type_hint.h"
#include "kva/core/constant.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace pybind_kelvadb::values_detail {

namespace {

using converter::Converter;
using converter::ToPythonOption;
using converter::TypeHint;

}  // namespace

// The unknown hint leaves the engine type to the converter, which picks it from the Python object
// itself.
kva::ConstantSP toEngineValue(py::handle object) { return Converter::toConstant(object, TypeHint::unknown()); }

// The LONG hint fixes the result type, so a slice end given as any Python number or value object
// comes back as a LONG scalar.
kva::ConstantSP toLongScalar(py::handle object) { return Converter::toScalar(object, TypeHint(kva::DT_LONG), true); }

py::object temporalToPython(const kva::ConstantSP& value) { return converter::temporalToPython(value); }

py::object decimalToPython(const kva::ConstantSP& value) { return Converter::toPython_Scalar(value, ToPythonOption()); }

py::object vectorToList(const kva::ConstantSP& value) { return Converter::toPython_Vector(value, ToPythonOption()); }

py::object vectorToNumpy(const kva::ConstantSP& value) {
    return Converter::toNumpy_Vector(value, ToPythonOption(), false);
}

py::object matrixToNumpy(const kva::ConstantSP& value) { return Converter::toNumpy_Matrix(value, ToPythonOption()); }

py::object setToPython(const kva::ConstantSP& value) { return Converter::toPython_Set(value, ToPythonOption()); }

py::object dictionaryToPython(const kva::ConstantSP& value) {
    return Converter::toPython_Dictionary(value, ToPythonOption());
}

py::object tableToPandas(const kva::ConstantSP& value) {
    return Converter::toPandas_DataFrame(value, ToPythonOption());
}

kva::ConstantSP decimalFromDouble(int code, int scale, double value) {
    // TypeHint(code, scale) carries both the decimal code and the scale, so one function serves
    // every decimal width.
    return converter::createScalarFromDouble(TypeHint(code, scale), "float", value, nullptr);
}

kva::ConstantSP decimalFromObject(int code, int scale, py::handle object) {
    // Same hint as decimalFromDouble, but here the converter inspects the object, so None and
    // value objects are handled by the converter.
    return Converter::toScalar(object, TypeHint(code, scale), true);
}

kva::ConstantSP decimal128FromString(int scale, const std::string& text) {
    kva::ConstantSP value = converter::createDecimal128FromString(scale, text.c_str());
    // The engine refused the text: an object without a value would pass for a success.
    if (!value) {
        // The message names the target type with its scale through the converter's helper: text
        // "abc" at scale 2 gives "Cannot convert abc to " plus the DECIMAL128 type string at scale
        // 2.
        throw BindDataException("Cannot convert " + text + " to " +
                                converter::getHelperTypeString(TypeHint(kva::DT_DECIMAL128, scale)) + ".");
    }
    return value;
}

}  // namespace pybind_kelvadb::values_detail
