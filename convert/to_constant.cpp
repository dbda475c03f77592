// The former seed entry point, now a thin forward to Converter::toConstant.
#include "convert/to_constant.h"

namespace converter {

kva::ConstantSP toConstantBasic(pybind11::handle object) { return Converter::toConstant(object, TypeHint::unknown()); }

}  // namespace converter
