// Registration of the value class tree, in its fixed order: Constant, Iterator, Scalar, the
// enumeration classes, FunctionDef, the containers, the scalar classes and Unknown.
#include <pybind11/pybind11.h>

#include <string>

#include "kva/core/constant.h"
#include "module/registration.h"
#include "values/bind_internal.h"
#include "values/constant.h"
#include "values/containers.h"
#include "values/enums.h"
#include "values/factories.h"
#include "values/iteration.h"
#include "values/overridable.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Every special method here is bound to a virtual slot of VelmoraConstant, so a Python subclass
// that overrides a slot by name is reached through these bindings. PyVelmoraConstant is given as
// the second type so that pybind11 can build Python subclasses over it. The hash comes from the
// engine value, and equality is a separate slot, so the two are not tied together here.
void bindConstant(py::module_& m) {
    py::class_<VelmoraConstant, PyVelmoraConstant>(m, "Constant")
        .def(py::init<>())
        .def("__str__", &VelmoraConstant::OperatorStr)
        .def("__repr__", &VelmoraConstant::OperatorRepr)
        .def("__bool__", &VelmoraConstant::OperatorBool)
        .def("__int__", &VelmoraConstant::OperatorInt)
        .def("__len__", &VelmoraConstant::length)
        .def("__hash__", &VelmoraConstant::hash)
        .def("__contains__", &VelmoraConstant::contains)
        .def("__neg__", &VelmoraConstant::OperatorNeg)
        .def("__abs__", &VelmoraConstant::OperatorAbs)
        .def("__add__", &VelmoraConstant::OperatorAdd)
        .def("__radd__", &VelmoraConstant::OperatorAddR)
        .def("__sub__", &VelmoraConstant::OperatorSub)
        .def("__rsub__", &VelmoraConstant::OperatorSubR)
        .def("__mul__", &VelmoraConstant::OperatorMul)
        .def("__rmul__", &VelmoraConstant::OperatorMulR)
        .def("__truediv__", &VelmoraConstant::OperatorTrueDiv)
        .def("__rtruediv__", &VelmoraConstant::OperatorTrueDivR)
        .def("__floordiv__", &VelmoraConstant::OperatorFloorDiv)
        .def("__rfloordiv__", &VelmoraConstant::OperatorFloorDivR)
        .def("__mod__", &VelmoraConstant::OperatorMod)
        .def("__rmod__", &VelmoraConstant::OperatorModR)
        .def("__pow__", &VelmoraConstant::OperatorPow)
        .def("__rpow__", &VelmoraConstant::OperatorPowR)
        .def("__lt__", &VelmoraConstant::OperatorLT)
        .def("__le__", &VelmoraConstant::OperatorLE)
        .def("__eq__", &VelmoraConstant::OperatorEQ)
        .def("__ne__", &VelmoraConstant::OperatorNE)
        .def("__gt__", &VelmoraConstant::OperatorGT)
        .def("__ge__", &VelmoraConstant::OperatorGE)
        .def("__and__", &VelmoraConstant::OperatorAnd)
        .def("__rand__", &VelmoraConstant::OperatorAndR)
        .def("__or__", &VelmoraConstant::OperatorOr)
        .def("__ror__", &VelmoraConstant::OperatorOrR)
        .def("__xor__", &VelmoraConstant::OperatorXor)
        .def("__rxor__", &VelmoraConstant::OperatorXorR)
        .def_property_readonly("type", &VelmoraConstant::getDataType)
        .def_property_readonly("form", &VelmoraConstant::getDataForm)
        .def("is_null", &VelmoraConstant::isNull)
        .def("__copy__", &VelmoraConstant::copy)
        .def("__deepcopy__", [](const VelmoraConstant& self, const py::object&) { return self.deepCopy(); },
             py::arg("memo"));
}

// EnumInt names Scalar as its Python base, so Scalar must already be registered when this runs;
// bindValues registers it just before.
void bindEnumClasses(py::module_& m) {
    // EnumInt takes a string and two ints in its constructor, and its item access goes through the
    // same getItem slot as every other class.
    py::class_<VelmoraEnumInt, VelmoraScalar>(m, "EnumInt")
        .def(py::init<const std::string&, int, int>())
        .def("__int__", &VelmoraEnumInt::OperatorInt)
        .def("__getitem__", &VelmoraConstant::getItem)
        .def("set_function", &VelmoraEnumInt::setFunction);
    // The five enumeration classes register no constructor, so Python code cannot create them
    // directly; pybind11 raises TypeError. They only come back from the C++ side, for example from
    // the type and form properties.
    py::class_<VelmoraDataType, VelmoraEnumInt>(m, "DataType");
    py::class_<VelmoraDataForm, VelmoraEnumInt>(m, "DataForm");
    py::class_<VelmoraObjectType, VelmoraEnumInt>(m, "ObjectType");
    py::class_<VelmoraLogLevel, VelmoraEnumInt>(m, "LogLevel");
    py::class_<VelmoraPartitionType, VelmoraEnumInt>(m, "PartitionType");
}

// Vector must be registered before AnyVector, ArrayVector and Matrix, because pybind11 needs a
// base class to exist before its subclasses.
void bindVectorClasses(py::module_& m) {
    // The type argument of each from_* factory defaults to None. AnyVector's factories below take
    // no type at all.
    py::class_<VelmoraVector, VelmoraConstant, PyVelmoraVector>(m, "Vector")
        .def(py::init<>())
        .def("__getitem__", &VelmoraConstant::getItem)
        .def("__setitem__", &VelmoraConstant::setItem)
        .def("__iter__", &iterateValue)
        .def_static("from_list", &vectorFromList, py::arg("data"), py::arg("type") = py::none())
        .def_static("from_tuple", &vectorFromTuple, py::arg("data"), py::arg("type") = py::none())
        .def_static("from_numpy", &vectorFromNumpy, py::arg("data"), py::arg("type") = py::none())
        .def("to_numpy", &VelmoraVector::toNumpy)
        .def("to_list", &VelmoraVector::toList);
    py::class_<VelmoraAnyVector, VelmoraVector>(m, "AnyVector")
        .def(py::init<>())
        .def_static("from_list", &anyVectorFromList, py::arg("data"))
        .def_static("from_tuple", &anyVectorFromTuple, py::arg("data"))
        .def_static("from_numpy", &anyVectorFromNumpy, py::arg("data"))
        .def("to_numpy", &VelmoraVector::toNumpy)
        .def("to_list", &VelmoraVector::toList);
    py::class_<VelmoraArrayVector, VelmoraVector>(m, "ArrayVector")
        .def(py::init<>())
        .def_static("from_list", &arrayVectorFromList, py::arg("data"), py::arg("type") = py::none())
        .def_static("from_tuple", &arrayVectorFromTuple, py::arg("data"), py::arg("type") = py::none())
        .def_static("from_numpy", &arrayVectorFromNumpy, py::arg("data"), py::arg("type") = py::none())
        .def("to_numpy", &VelmoraVector::toNumpy)
        .def("to_list", &VelmoraVector::toList);
}

// Matrix derives from Vector, so this must run after bindVectorClasses. Matrix binds only
// from_numpy and to_numpy itself. Python finds to_list on Vector, but toList is virtual, so a
// Matrix still returns its list of column lists.
void bindPairAndMatrix(py::module_& m) {
    py::class_<VelmoraPair, VelmoraConstant>(m, "Pair")
        .def(py::init<>())
        .def("__getitem__", &VelmoraConstant::getItem)
        .def("__setitem__", &VelmoraConstant::setItem)
        .def("__iter__", &iterateValue)
        .def("to_list", &VelmoraPair::toList);
    py::class_<VelmoraMatrix, VelmoraVector>(m, "Matrix")
        .def(py::init<>())
        .def_static("from_numpy", &matrixFromNumpy, py::arg("data"), py::arg("type") = py::none())
        .def("to_numpy", &VelmoraVector::toNumpy);
}

// Set binds no item access, only iteration and conversion to and from a Python set.
void bindSetAndDictionary(py::module_& m) {
    py::class_<VelmoraSet, VelmoraConstant>(m, "Set")
        .def(py::init<>())
        .def("__iter__", &iterateValue)
        .def_static("from_set", &setFromSet, py::arg("data"), py::arg("type") = py::none())
        .def("to_set", &VelmoraSet::toSet);
    py::class_<VelmoraDictionary, VelmoraConstant>(m, "Dictionary")
        .def(py::init<>())
        .def("__getitem__", &VelmoraConstant::getItem)
        .def("__setitem__", &VelmoraConstant::setItem)
        .def("__iter__", &iterateValue)
        .def("items", [](const VelmoraDictionary& self) { return VelmoraDictionaryItems(self.heldConstant()); })
        .def_static("from_dict", &dictionaryFromDict, py::arg("data"), py::arg("key_type") = py::none(),
                    py::arg("val_type") = py::none())
        .def("to_dict", &VelmoraDictionary::toDict);
    // The items object is copied into a new Python object, and the iterator owns that copy. Each
    // iterator therefore keeps its own items alive, apart from the view it came from.
    py::class_<VelmoraDictionaryItems>(m, "DictionaryItems").def("__iter__", [](const py::object& self) {
        py::object copy = py::cast(VelmoraDictionaryItems(self.cast<const VelmoraDictionaryItems&>()));
        return VelmoraDictionaryItemsIterator(std::move(copy));
    });
    // The iterator class binds only __next__.
    py::class_<VelmoraDictionaryItemsIterator>(m, "DictionaryItemsIterator")
        .def("__next__", &VelmoraDictionaryItemsIterator::next);
}

// Python calls __getattr__ only after normal lookup fails. A column named like a bound member,
// such as name or types, is therefore reachable only through item access.
void bindTable(py::module_& m) {
    py::class_<VelmoraTable, VelmoraConstant>(m, "Table")
        .def(py::init<>())
        .def("__getitem__", &VelmoraConstant::getItem)
        .def("__setitem__", &VelmoraConstant::setItem)
        .def("__iter__", &iterateValue)
        .def("__getattr__", &VelmoraTable::getAttribute, py::arg("name"))
        .def_static("from_pandas", &tableFromPandas, py::arg("data"), py::arg("types") = py::dict())
        .def("to_pandas", &VelmoraTable::toPandas)
        .def_property_readonly("name", &VelmoraTable::name)
        .def_property_readonly("types", &VelmoraTable::types)
        .def(
            "share",
            [](const py::object& self, const std::string& name, bool readonly) {
                // The share happens on the engine side first, and only then is self returned.
                self.cast<const VelmoraTable&>().share(name, readonly);
                // Returning the same Python object lets calls chain, as in
                // t.share("x").to_pandas().
                return self;
            },
            py::arg("name"), py::kw_only(), py::arg("readonly") = false)
        .def_property_readonly("is_shared", &VelmoraTable::isShared);
}

}  // namespace

// The order matters because pybind11 needs every base class registered before a subclass names it.
// Constant comes first, then Iterator and Scalar, which come before EnumInt and the classes
// registered after them.
void bindValues(py::module_& m) {
    bindConstant(m);
    py::class_<VelmoraIterator, VelmoraConstant>(m, "Iterator")
        .def("__iter__", [](const py::object& self) { return self; })
        .def("__next__", &VelmoraIterator::next);
    // Scalar's to_python is pure virtual, so each scalar class supplies its own conversion.
    py::class_<VelmoraScalar, VelmoraConstant, PyVelmoraScalar>(m, "Scalar")
        .def(py::init<>())
        .def("to_python", &VelmoraScalar::toPython);
    bindEnumClasses(m);
    bindFunctionDefClass(m);
    bindVectorClasses(m);
    bindPairAndMatrix(m);
    bindSetAndDictionary(m);
    bindTable(m);
    bindScalarClasses(m);
    // Unknown is registered last with a plain constructor.
    py::class_<VelmoraUnknown, VelmoraConstant>(m, "Unknown").def(py::init<>());
    bindValueTestHooks(m);
}

}  // namespace pybind_kelvadb
