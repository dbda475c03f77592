// Private hooks through which the test suite reaches the conversion layer directly.
//
// Results are described as plain tuples (form, type name, scale, Python value, null flag)
// so the tests do not depend on the Python value classes.
#include "convert/bind_convert_hooks.h"

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "convert/appends.h"
#include "convert/container_factory.h"
#include "convert/dtype_hint.h"
#include "convert/converter.h"
#include "convert/frame_import.h"
#include "convert/py_objs.h"
#include "convert/to_constant.h"
#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "kva/runtime/logger.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace converter {

namespace {

// A Python value with ANY elements and values described recursively instead of wrapped.
py::object plain(const kva::ConstantSP& value) {
    const kva::DATA_FORM form = value->getForm();
    if ((form == kva::DF_VECTOR || form == kva::DF_DICTIONARY) && value->getType() == kva::DT_ANY) {
        kva::ConstantSP elements = form == kva::DF_VECTOR ? value : value->values();
        py::list items;
        for (kva::INDEX i = 0; i < elements->size(); ++i) items.append(plain(elements->get(i)));
        if (form == kva::DF_VECTOR) return items;
        py::list keys(Converter::toPython_Vector(value->keys()));
        py::dict result;
        for (std::size_t i = 0; i < keys.size(); ++i) result[keys[i]] = items[i];
        return result;
    }
    return Converter::toPython(value);
}

py::tuple describe(const kva::ConstantSP& value) {
    return py::make_tuple(kva::Util::getDataFormString(value->getForm()),
                          getHelperTypeString(TypeHint(value->getType())), value->getExtraParamForType(),
                          plain(value), value->getNullFlag());
}

py::object hintTuple(const TypeHint& hint) {
    return py::make_tuple(hint.type, hint.hasScale() ? py::object(py::int_(hint.scale)) : py::none());
}

TypeHint hintOf(const py::tuple& t) {
    return TypeHint(t[0].cast<int>(), t[1].is_none() ? TypeHint::NO_SCALE : t[1].cast<int>());
}

std::mutex log_mutex;
std::vector<std::string> log_lines;

}  // namespace

void bindConvertHooks(py::module_& m) {
    // One conversion entry, its result described. entry: constant, scalar, vector, set, dictionary.
    m.def(
        "_convert_value",
        [](const py::object& data, const py::object& type, const std::string& entry, int kind,
           const py::object& value_type, bool ordered) {
            const TypeHint hint = parseTypeHint(type);
            kva::ConstantSP value;
            if (entry == "constant") value = Converter::toConstant(data, hint);
            else if (entry == "scalar") value = Converter::toScalar(data, hint, true);
            else if (entry == "vector") value = Converter::toVector(data, hint, static_cast<CreationKind>(kind), VectorInfo::standalone(), true);
            else if (entry == "set") value = Converter::toSet(data, hint, true);
            else if (entry == "dictionary") value = Converter::toDictionary(data, hint, parseTypeHint(value_type), ordered, true);
            else if (entry == "basic") value = toConstantBasic(data);
            else throw py::value_error("unknown entry " + entry);
            return describe(value);
        },
        py::arg("data"), py::arg("type") = py::none(), py::arg("entry") = "constant", py::arg("kind") = 1,
        py::arg("value_type") = py::none(), py::arg("ordered") = true);
    // Convert to a vector and back to a list, for the benchmark: (list, seconds in, seconds out).
    m.def("_list_round_trip", [](const py::list& items) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        kva::ConstantSP vector = Converter::toConstant(items, TypeHint::unknown());
        const auto t1 = Clock::now();
        py::object back = Converter::toPython(vector);
        const auto t2 = Clock::now();
        return py::make_tuple(back, std::chrono::duration<double>(t1 - t0).count(),
                              std::chrono::duration<double>(t2 - t1).count());
    });
    // Convert under hint, then wrap the engine value in the Python value classes.
    m.def("_convert_wrapped", [](const py::object& data, const py::object& type) {
        return pybind_kelvadb::wrapConstant(Converter::toConstant(data, parseTypeHint(type)));
    });
    // toConstant alone: the form and type name of the result.
    m.def("_convert_form_type", [](const py::object& data, const py::object& type) {
        kva::ConstantSP value = Converter::toConstant(data, parseTypeHint(type));
        return py::make_tuple(kva::Util::getDataFormString(value->getForm()), getHelperTypeString(TypeHint(value->getType())));
    });
    // Convert under hint and back with Converter::toPython itself (ANY elements wrapped).
    m.def("_to_python", [](const py::object& data, const py::object& type) {
        return Converter::toPython(Converter::toConstant(data, parseTypeHint(type)));
    });
    // While on, columns and arrays take the element-wise path only: the tests' reference.
    m.def("_convert_force_serial", [](bool on) { setSerialOnly(on); });
    m.def("_parse_type_hint", [](const py::object& type) { return hintTuple(parseTypeHint(type)); });
    m.def("_merge_type_hints", [](const py::tuple& running, const py::tuple& element) {
        TypeHint out;
        const bool ok = mergeTypeHints(hintOf(running), hintOf(element), out);
        return py::make_tuple(hintTuple(out), ok);
    });
    m.def("_type_code_integer", [](const py::tuple& hint) { return typeCodeInteger(hintOf(hint)); });
    m.def("_hint_from_type_code_integer", [](int value) { return hintTuple(hintFromTypeCodeInteger(value)); });
    m.def("_hint_word", [](const py::object& type) { return parseTypeHint(type).toWord(); });
    m.def("_pyobjs_flags", [] {
        PyObjs& objs = ensurePyObjs();
        py::dict flags;
        flags["numpyAtLeast_1_20"] = objs.numpyAtLeast_1_20;
        flags["pandasAtLeast_2_0"] = objs.pandasAtLeast_2_0;
        flags["pandasAtLeast_1_2"] = objs.pandasAtLeast_1_2;
        flags["pyarrowImported"] = objs.pyarrowImported;
        flags["pyarrowFound"] = objs.pyarrowFound;
        flags["arrowDtype"] = static_cast<bool>(objs.pdArrowDtypeType);
        flags["paInt64"] = static_cast<bool>(objs.paInt64);
        return flags;
    });
    // The dtype tables: (hint, is_arrow, is_extension) of a numpy dtype, pandas dtype or
    // pyarrow type (arrow=True reads a pyarrow type directly).
    m.def(
        "_dtype_hint",
        [](const py::object& dtype, bool arrow_allowed, bool arrow) {
            bool is_arrow = false;
            bool is_extension = false;
            const TypeHint hint = arrow ? arrowTypeToTypeHint(dtype)
                                        : numpyDtypeToTypeHint(dtype, is_arrow, is_extension, arrow_allowed);
            return py::make_tuple(hintTuple(hint), is_arrow, is_extension);
        },
        py::arg("dtype"), py::arg("arrow_allowed") = true, py::arg("arrow") = false);
    // The value-type error for element index at the place info describes.
    m.def("_raise_value_type_error", [](std::int64_t index, const std::string& text, const std::string& type_name,
                                       int kind, const std::string& name, std::uint64_t position, bool flag) {
        throwValueTypeError(index, text, type_name, VectorInfo{kind, name, position, flag});
    });
    m.def("_is_null_value", [](const py::object& value) { return isNullValue(value); });
    // A vector of type (sized size) filled by appendStringValues or setStringValues.
    m.def(
        "_string_values",
        [](const py::object& type, const py::object& items, std::uint64_t count, std::uint64_t start, bool set,
           std::int64_t size) {
            const TypeHint hint = parseTypeHint(type);
            kva::ConstantSP vector = set ? createVector(hint, size, size) : createVector(hint, 0, 0);
            if (set) setStringValues(vector, items, count, start, VectorInfo::standalone());
            else appendStringValues(vector, items, count, start, VectorInfo::column("c"));
            return describe(vector);
        },
        py::arg("type"), py::arg("items"), py::arg("count"), py::arg("start") = 0, py::arg("set") = false,
        py::arg("size") = 0);
    // Typed appends of int blocks (None is the null) into a new vector; the null flag after each.
    m.def("_append_blocks", [](const py::object& type, const std::vector<std::vector<py::object>>& blocks) {
        kva::ConstantSP vector = createVector(parseTypeHint(type), 0, 0);
        py::list flags;
        for (const auto& block : blocks) {
            std::vector<long long> values;
            for (const auto& item : block) values.push_back(item.is_none() ? LLONG_MIN : item.cast<long long>());
            if (!appendLong(vector, values.data(), static_cast<int>(values.size()))) flags.append(py::none());
            else flags.append(vector->getNullFlag());
        }
        return py::make_tuple(describe(vector), flags);
    });
    // Run fn with the engine log captured; return the ERROR and INFO lines written meanwhile.
    m.def("_capture_engine_log", [](const py::function& fn) {
        // Lines queued earlier must not reach the capturing sink.
        kva::log_inst.flush();
        {
            std::lock_guard<std::mutex> lock(log_mutex);
            log_lines.clear();
        }
        kva::log_inst.setSink([](const std::string& line) {
            std::lock_guard<std::mutex> lock(log_mutex);
            log_lines.push_back(line);
        });
        try {
            fn();
        } catch (...) {
            kva::log_inst.flush();
            kva::log_inst.setSink(kva::Logger::Sink());
            throw;
        }
        kva::log_inst.flush();
        kva::log_inst.setSink(kva::Logger::Sink());
        std::lock_guard<std::mutex> lock(log_mutex);
        return log_lines;
    });
}

}  // namespace converter
