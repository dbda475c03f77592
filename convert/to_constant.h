// The former seed entry point, kept for the module code that still calls it.
#pragma once

#include <pybind11/pybind11.h>

#include "convert/converter.h"
#include "kva/core/constant.h"

namespace converter {

/// Return Converter::toConstant(object) under the unknown hint.
kva::ConstantSP toConstantBasic(pybind11::handle object);

}  // namespace converter
