// Access to the Python value objects from the conversion code.
#include "convert/wrapped_internal.h"

#include "kva/core/constant.h"
#include "module/exceptions.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace converter {

bool isConstantObject(py::handle object) { return py::isinstance<pybind_kelvadb::VelmoraConstant>(object); }

bool isDataTypeObject(py::handle object) {
    if (!isConstantObject(object)) return false;
    // The class is found by name in the value-class tree, so this needs no declaration of it.
    for (py::handle base : py::type::handle_of(object).attr("__mro__")) {
        if (py::str(base.attr("__name__")).cast<std::string>() == "DataType") return true;
    }
    return false;
}

kva::ConstantSP heldValue(py::handle object) {
    const auto& wrapper = object.cast<const pybind_kelvadb::VelmoraConstant&>();
    try {
        return wrapper.getConstant();
    } catch (const pybind_kelvadb::BindInterfaceException&) {
        return kva::ConstantSP();
    }
}

}  // namespace converter
