// The static enumeration objects that the module constants copy (built at module load).
#pragma once

#include <vector>

#include "values/enums.h"

namespace pybind_kelvadb::enum_statics {

/// ALL, FIRST, LAST, NONE.
extern const std::vector<VelmoraEnumInt> PLAIN;
/// The 35 data types without a scale, in code order.
extern const std::vector<VelmoraDataType> DATA_TYPES;
/// SCALAR .. TABLE.
extern const std::vector<VelmoraDataForm> DATA_FORMS;
/// VAR, SHARED, DEF.
extern const std::vector<VelmoraObjectType> OBJECT_TYPES;
/// DEBUG, INFO, ERROR, WARNING.
extern const std::vector<VelmoraLogLevel> LOG_LEVELS;
/// SEQ, VALUE, RANGE, LIST, COMPO, HASH.
extern const std::vector<VelmoraPartitionType> PARTITION_TYPES;

}  // namespace pybind_kelvadb::enum_statics
