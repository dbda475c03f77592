// The conversion entry points: Python objects to engine values and engine values to Python.
//
// Python to engine: toConstant accepts anything (wrapped values unchanged, DataFrame,
// tuple, list, ndarray, Series, Index, set, dict, else a scalar); the typed entry points
// accept only what can become their data form. Engine to Python: toPython dispatches by
// data form; ANY elements come back as value objects (pybind_kelvadb::wrapConstant).
//
// Every failure a conversion raises itself is pybind_kelvadb::BindDataException (Python
// DataError) with a fixed text; Python errors met on the way pass through unchanged.
// Results are new references owned by the caller. Everything here needs the interpreter
// lock and builds the Python type cache on first use.
//
// Nesting: lists inside lists and __vr_constant__ chains recurse; both are bounded
// (MAX_NESTING_DEPTH, MAX_WRAP_DEPTH) and raise DataError past the bound, so a list that
// contains itself or a chain that loops fails cleanly instead of exhausting the stack.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/type_hint.h"
#include "kva/core/constant.h"

namespace converter {

/// Deepest nesting of Python containers one conversion follows.
constexpr int MAX_NESTING_DEPTH = 256;
/// Longest chain of __vr_constant__ attributes followed.
constexpr int MAX_WRAP_DEPTH = 64;

class Converter {
public:
    /// Convert any Python object; a wrapped engine value is returned unchanged (hint unused).
    static kva::ConstantSP toConstant(pybind11::handle object, const TypeHint& hint = TypeHint::unknown());
    /// Convert one Python scalar (bool, int, float, str, bytes, Decimal, date/time/datetime,
    /// numpy scalars, None, NA, NaT); with accept_wrapped a wrapped scalar is cast to hint.
    static kva::ConstantSP toScalar(pybind11::handle object, const TypeHint& hint, bool accept_wrapped);
    /// Convert a list, tuple, ndarray, Series or Index to a vector of what kind asks for.
    static kva::ConstantSP toVector(pybind11::handle object, const TypeHint& hint, CreationKind kind,
                                    const VectorInfo& info, bool accept_wrapped);
    /// toVector with wrapped values accepted: for the items of an outer object.
    static kva::ConstantSP toNestedVector(pybind11::handle object, const TypeHint& hint, CreationKind kind,
                                          const VectorInfo& info);
    /// Convert a Python set to an engine set.
    static kva::ConstantSP toSet(pybind11::handle object, const TypeHint& hint, bool accept_wrapped);
    /// Convert a list, tuple or ndarray to a matrix.
    static kva::ConstantSP toMatrix(pybind11::handle object, const TypeHint& hint, bool accept_wrapped);
    /// Convert a dict to a dictionary; a wrapped dictionary has its keys/values cast when
    /// a hint differs from their type.
    static kva::ConstantSP toDictionary(pybind11::handle object, const TypeHint& key_hint,
                                        const TypeHint& value_hint, bool ordered, bool accept_wrapped);

    /// Any engine value as plain Python objects, by data form.
    static pybind11::object toPython(const kva::ConstantSP& value, const ToPythonOption& option = ToPythonOption());
    /// A scalar: None, bool, int, float, str, bytes, Decimal, date/time/datetime or int.
    static pybind11::object toPython_Scalar(const kva::ConstantSP& value,
                                            const ToPythonOption& option = ToPythonOption());
    /// A vector or pair as a list (ANY elements as value objects, array vectors as lists of lists).
    static pybind11::object toPython_Vector(const kva::ConstantSP& value,
                                            const ToPythonOption& option = ToPythonOption());
    /// A matrix as a list of rows.
    static pybind11::object toPython_Matrix(const kva::ConstantSP& value,
                                            const ToPythonOption& option = ToPythonOption());
    static pybind11::object toPython_Set(const kva::ConstantSP& value, const ToPythonOption& option = ToPythonOption());
    /// A dictionary as a dict in the engine's key order (ANY values as value objects).
    static pybind11::object toPython_Dictionary(const kva::ConstantSP& value,
                                                const ToPythonOption& option = ToPythonOption());
    /// A table as a dict of column lists, in column order.
    static pybind11::object toPython_Table(const kva::ConstantSP& value,
                                           const ToPythonOption& option = ToPythonOption());

    // numpy and pandas results: bulk copies, nulls as NaN, NaT or None.
    static pybind11::object toNumpy_Vector(const kva::ConstantSP& value, const ToPythonOption& option, bool nullable);
    static pybind11::object toNumpy_Matrix(const kva::ConstantSP& value, const ToPythonOption& option);
    static pybind11::object toPandas_Series(const kva::ConstantSP& value, const ToPythonOption& option);
    static pybind11::object toPandas_DataFrame(const kva::ConstantSP& value, const ToPythonOption& option);
};

/// A temporal scalar as date, time or datetime (no time zone); NANOTIME, NANOTIMESTAMP and
/// counts before year 1 as int; a null as None.
pybind11::object temporalToPython(const kva::ConstantSP& value);

/// Return true when object stands for an engine value (a `Constant`, or an object whose
/// __vr_constant__ leads to one); out then holds it. An empty `Constant` raises
/// "unsupport to convert null object."; a chain longer than MAX_WRAP_DEPTH raises DataError.
bool getWrappedConstant(pybind11::handle object, kva::ConstantSP& out);

kva::ConstantSP listToVector(pybind11::handle list, const TypeHint& hint, CreationKind kind, const VectorInfo& info);
kva::ConstantSP tupleToVector(pybind11::handle tuple, const TypeHint& hint, CreationKind kind,
                              const VectorInfo& info);
/// An ANY vector of toConstant of every item (a nested list becomes one vector element).
kva::ConstantSP iterableToAnyVector(pybind11::handle iterable, std::uint64_t size, const VectorInfo& info);

/// A Python set to an engine set of the hinted (or inferred) element type.
kva::ConstantSP setToSet(pybind11::handle set, const TypeHint& hint);
/// A Python dict to a dictionary: keys under key_hint (kind DICTIONARY_KEY), values under
/// value_hint (kind ANY_VECTOR).
kva::ConstantSP dictToDictionary(pybind11::handle dict, const TypeHint& key_hint, const TypeHint& value_hint,
                                 bool ordered);

/// A Python sequence (list, tuple, set, or 1-D object ndarray) to a vector. A given hint
/// converts every element to it; unknown or OBJECT infers the element type first.
kva::ConstantSP createAsVector(pybind11::handle sequence, const TypeHint& hint, std::uint64_t size,
                               CreationKind kind, const VectorInfo& info);
/// A Python sequence to a vector of the given (non-inferred) hint; a decimal hint without
/// a scale takes the scale of the first non-null element.
kva::ConstantSP createAndIndicateAsVector(pybind11::handle sequence, const TypeHint& hint, std::uint64_t size,
                                          const VectorInfo& info);

/// Decode UTF-8 strictly; invalid bytes are dropped and an escaped, bounded copy is logged.
pybind11::str decodeUtf8(const char* data, std::size_t length);

/// Append the decimal digits of magnitude to out, most significant first (none for 0).
void appendDecimalDigits(std::uint32_t magnitude, std::vector<int>& out);
void appendDecimalDigits(std::uint64_t magnitude, std::vector<int>& out);
void appendDecimalDigits(unsigned __int128 magnitude, std::vector<int>& out);

}  // namespace converter
