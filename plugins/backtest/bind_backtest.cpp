// Registration of the backtest plugin's Python functions and its shutdown hook (filled by the backtest work).
#include "module/registration.h"

namespace pybind_kelvadb {

void bindBacktest(pybind11::module_&) {}

}  // namespace pybind_kelvadb
