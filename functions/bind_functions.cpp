// Registration of the built-in function objects as module attributes.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "functions/builtin_binding.h"
#include "functions/function_def.h"
#include "kva/builtins/name_list.h"
#include "module/registration.h"
#include "module/runtime.h"

namespace py = pybind11;

namespace pybind_kelvadb {

void bindBuiltinFunctions(py::module_& m) {
    const std::vector<std::string>& names = kva::publishedFunctionNames();
    const std::vector<VelmoraFunctionDef*>& objects = builtinFunctionObjects();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The attribute refers to the static object; Python never deletes it.
        py::object object = py::cast(objects[i], py::return_value_policy::reference);
        m.add_object(builtinAttributeName(names[i]).c_str(), object);
    }
    addShutdownHook(&releaseBuiltinDefinitions);
}

}  // namespace pybind_kelvadb
