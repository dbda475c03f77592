// Forward declarations of engine types and the handle aliases used everywhere.
#pragma once

#include "kva/core/object.h"
#include "kva/core/types.h"

namespace kva {

// Declared without definitions so that the handle aliases below and headers such as util.h can
// name these classes through pointers and handles without pulling in each class's full definition.
class Constant;
class Vector;
class Matrix;
class Pair;
class Set;
class Dictionary;
class Table;
class BasicTable;
class AbstractStreamEngine;
class FunctionDef;
class Param;
class Heap;
class Session;
class Output;
class SymbolBase;
class ByteArrayCodeBuffer;
// The two stream classes are completed in marshal/data_stream.h; code that calls their methods
// must include that header.
class DataInputStream;
class DataOutputStream;
class KelvaString;

using ConstantSP = ObjectPtr<Constant>;
using VectorSP = ObjectPtr<Vector>;
using TableSP = ObjectPtr<Table>;
using SetSP = ObjectPtr<Set>;
using DictionarySP = ObjectPtr<Dictionary>;
using FunctionDefSP = ObjectPtr<FunctionDef>;
using SessionSP = SmartPointer<Session>;
using HeapSP = SmartPointer<Heap>;
using OutputSP = SmartPointer<Output>;
using SymbolBaseSP = SmartPointer<SymbolBase>;
using ParamSP = SmartPointer<Param>;

}  // namespace kva
