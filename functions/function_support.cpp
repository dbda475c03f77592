// Conversions the function objects share: Python arguments to engine values and back.
#include "functions/function_support_internal.h"

#include "convert/converter.h"
#include "kva/core/constant.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "values/scalars.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb::functions_internal {

kva::ConstantSP toEngineValue(py::handle object) { return converter::Converter::toConstant(object); }

py::object toPythonValue(const kva::ConstantSP& value) { return wrapConstant(value); }

// The marker is built over kva::Expression::default_, the same value whose identity
// isDefaultMarker checks first.
py::object newDefaultMarker() { return newValueObject<VelmoraVoid>(kva::Expression::default_); }

bool isDefaultMarker(const kva::ConstantSP& value) {
    // An empty pointer is never a marker.
    if (!value) return false;
    // Identity with the engine's shared default_ answers at once, without looking at type or form.
    if (value.get() == kva::Expression::default_.get()) return true;
    // Only a VOID scalar can carry the default mark, so any other type or form is refused before
    // the dynamic_cast runs.
    if (value->getType() != kva::DT_VOID || value->getForm() != kva::DF_SCALAR) return false;
    const auto* void_value = dynamic_cast<const kva::Void*>(value.get());
    return void_value != nullptr && void_value->isDefault();
}

}  // namespace pybind_kelvadb::functions_internal
