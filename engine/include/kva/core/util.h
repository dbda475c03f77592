// Util: value factories and type metadata that work before the runtime starts.
#pragma once

#include <string>
#include <vector>

#include "kva/fwd.h"

namespace kva {

class KVA_API Util {
public:
    enum ByteOrder { LITTLE_ENDIAN_ORDER = 0, BIG_ENDIAN_ORDER = 1 };

    /// Elements per block in bulk loops; tests may lower it to cross block boundaries.
    static int BUF_SIZE;
    static std::string HOME_DIR;
    static std::string WORKING_DIR;
    static std::string EXEC_DIR;

    // Type metadata.
    static std::string getDataTypeString(int type);
    static std::string getDataFormString(int form);
    static std::string getCategoryString(int category);
    static DATA_CATEGORY getCategory(int type);
    /// The code of a type name ("INT", "DECIMAL32", "INT[]", case-insensitive); throws
    /// RuntimeException for an unknown name.
    static DATA_TYPE getDataType(const std::string& name);
    /// One-character symbol used in typed null literals ("00i").
    static char getDataTypeSymbol(int type);
    /// Element width in bytes of a type's storage (0 for variable-size types).
    static int getDataTypeSize(int type);

    // Scalars.
    /// A zero/empty scalar of type (scale for decimals); null when the type has no scalar.
    static Constant* createConstant(int type, int scale = 0);
    /// A null scalar of type; null when the type has no scalar.
    static Constant* createNullConstant(int type, int scale = 0);

    // Containers. Each answers null when it refuses the type.
    static Vector* createVector(int type, INDEX size, INDEX capacity = 0, bool fast = true, int extra = 0,
                                void* data = nullptr, void** data_segments = nullptr, int segment_size_in_bit = 0,
                                bool contain_null = false);
    static Vector* createArrayVector(int type, INDEX size, INDEX value_size, INDEX capacity,
                                     INDEX value_capacity, bool fast = true, int extra = 0);
    static Vector* createIndexVector(INDEX start, INDEX length);
    static Vector* createMatrix(int type, int cols, int rows, int col_capacity, int extra = 0,
                                void* data = nullptr, void** data_segments = nullptr,
                                int segment_size_in_bit = 0, bool contain_null = false);
    static Vector* createPair(const ConstantSP& first, const ConstantSP& second);
    static Set* createSet(int key_type, const SymbolBaseSP& symbol_base, INDEX capacity, int extra = 0);
    static Dictionary* createDictionary(int key_type, const SymbolBaseSP& key_base, int value_type,
                                        const SymbolBaseSP& value_base, bool ordered = false,
                                        int key_extra = 0, int value_extra = 0);
    static Table* createTable(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns);
    /// The same; on refusal (null result) error says why.
    static Table* createTable(const std::vector<std::string>& names, const std::vector<ConstantSP>& columns,
                              std::string& error);
    static Table* createTable(const std::vector<std::string>& names, const std::vector<int>& types, INDEX size,
                              INDEX capacity, const std::vector<int>& extras = {});

    // Text and dates.
    static bool isVariableCandidate(const std::string& name);
    static std::vector<std::string> split(const std::string& text, char separator);
    static std::string upper(const std::string& text);
    static std::string lower(const std::string& text);
    static bool endWith(const std::string& text, const std::string& suffix);
    static bool startWith(const std::string& text, const std::string& prefix);
    /// Days from 1970.01.01 to y.m.d; INT_NULL for an invalid date.
    static int countDays(int year, int month, int day);
    /// Split days since 1970.01.01 into year, month, day.
    static void parseDate(int days, int& year, int& month, int& day);
    static bool isLeapYear(int year);
    /// Milliseconds since the epoch, UTC.
    static long long getEpochTime();
    static long long getNanoEpochTime();
    /// Write 2 * len hex characters of bytes in the given order.
    static void toHex(const unsigned char* bytes, int len, ByteOrder order, char* out);
    static bool fromHex(const char* text, int len, ByteOrder order, unsigned char* out);
};

/// Shared marker values, built at library load, never changed.
class KVA_API Expression {
public:
    /// The "nothing" value: VOID carrying the nothing mark (an omitted argument).
    static ConstantSP void_;
    /// The VOID null, which becomes the null of whatever vector it is written into.
    static ConstantSP null_;
    /// The VOID default marker.
    static ConstantSP default_;
};

}  // namespace kva
