// numpy dtypes, pandas extension dtypes and pyarrow types to type hints.
//
// Every hint made here has no scale, except pyarrow decimal128, whose scale is part of
// the type. Unsupported dtypes raise DataError "Cannot convert from numpy dtype X." and
// its pandas and pyarrow siblings.
#pragma once

#include <pybind11/pybind11.h>

#include "convert/type_hint.h"

namespace converter {

/// The numpy table; pandas extension dtypes set is_extension, ArrowDtype (only when
/// arrow_allowed) sets is_arrow. Both flags are also read on entry.
TypeHint numpyDtypeToTypeHint(pybind11::handle dtype, bool& is_arrow, bool& is_extension, bool arrow_allowed);
TypeHint extensionDtypeToTypeHint(pybind11::handle dtype);
TypeHint arrowTypeToTypeHint(pybind11::handle arrow_type);
/// The object's dtype attribute as a numpy dtype; empty when there is none.
pybind11::object getDtype(pybind11::handle object);

}  // namespace converter
