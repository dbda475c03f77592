// Bulk appends into engine vectors: typed blocks, one value as one element, text items in batches.
#include "convert/appends.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/container_factory.h"
#include "convert/py_objs.h"
#include "convert/sequence_internal.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/vector/any_vector.h"
#include "kva/vector/vector.h"
#include "module/exceptions.h"

namespace py = pybind11;

namespace converter {

namespace {

kva::Vector* asVector(const kva::ConstantSP& value) { return value.cast<kva::Vector>(); }

// The null flag after an append: set when it was set or the new range holds a null.
void updateNullFlag(kva::Vector* vector, kva::INDEX old_size, int count) {
    if (vector->getNullFlag()) return;
    vector->setNullFlag(count > 0 && vector->hasNull(old_size, count));
}

// Typed appends find the nulls while they copy, and a vector's flag is false only when it
// holds no null: a clear flag after the append needs no second look at the range.
template <class Append>
bool typedAppend(const kva::ConstantSP& value, int, Append append) {
    return append(asVector(value));
}

// How one text item becomes bytes for the vector.
enum class ItemResult { OK, UNENCODABLE };

ItemResult textOfItem(py::handle item, std::string& out) {
    if (isNullValue(item)) {
        out.clear();
        return ItemResult::OK;
    }
    PyObject* p = item.ptr();
    if (PyUnicode_Check(p)) return utf8Bytes(item, out) ? ItemResult::OK : ItemResult::UNENCODABLE;
    if (PyBytes_Check(p)) {
        out.assign(PyBytes_AS_STRING(p), static_cast<std::size_t>(PyBytes_GET_SIZE(p)));
        return ItemResult::OK;
    }
    PyObject* text = PyObject_Str(p);
    if (text == nullptr) throw py::error_already_set();
    py::object owned = py::reinterpret_steal<py::object>(text);
    return utf8Bytes(owned, out) ? ItemResult::OK : ItemResult::UNENCODABLE;
}

bool isTextType(int type) { return type == kva::DT_SYMBOL || type == kva::DT_STRING || type == kva::DT_BLOB; }

// The 16 bytes of one UUID, INT128 or IPADDR text; the empty text is the null (all zero).
bool parse16(int type, const std::string& text, unsigned char* out) {
    std::memset(out, 0, 16);
    if (text.empty()) return true;
    switch (type) {
        case kva::DT_UUID: return kva::Uuid::parseUuid(text.data(), text.size(), out);
        case kva::DT_INT128: return kva::Int128::parseInt128(text.data(), text.size(), out);
        case kva::DT_IPADDR: return kva::IPAddr::parseIPAddr(text.data(), text.size(), out);
        default: return false;
    }
}

}  // namespace

bool appendBool(const kva::ConstantSP& v, const char* data, int count) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendBool(data, count); });
}
bool appendShort(const kva::ConstantSP& v, const short* data, int count) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendShort(data, count); });
}
bool appendInt(const kva::ConstantSP& v, const int* data, int count) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendInt(data, count); });
}
bool appendLong(const kva::ConstantSP& v, const long long* data, int count) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendLong(data, count); });
}
bool appendFloat(const kva::ConstantSP& v, const float* data, int count) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendFloat(data, count); });
}
bool appendDouble(const kva::ConstantSP& v, const double* data, int count) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendDouble(data, count); });
}
bool appendDecimal32(const kva::ConstantSP& v, const int* data, int count, int scale) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendDecimal32(data, count, scale); });
}
bool appendDecimal64(const kva::ConstantSP& v, const long long* data, int count, int scale) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendDecimal64(data, count, scale); });
}
bool appendDecimal128(const kva::ConstantSP& v, const __int128* data, int count, int scale) {
    return typedAppend(v, count, [&](kva::Vector* x) { return x->appendDecimal128(data, count, scale); });
}

bool appendAsElement(const kva::ConstantSP& target, const kva::ConstantSP& value) {
    // Built from the element list: appending an ANY vector to the holder would splice its
    // elements in rather than hold it as one element.
    kva::ConstantSP holder(new kva::AnyVector(std::vector<kva::ConstantSP>{value}));
    return asVector(target)->append(holder);
}

void appendStringValues(const kva::ConstantSP& value, py::handle iterable, std::uint64_t count, std::uint64_t start,
                        const VectorInfo& info) {
    kva::Vector* vector = asVector(value);
    const int type = vector->getType();
    const std::string type_name = getHelperTypeString(TypeHint(type));
    SequenceWalker walker(iterable);
    for (std::uint64_t skipped = 0; skipped < start && walker.next(); ++skipped) {
    }
    const bool text = isTextType(type);
    const bool binary = type == kva::DT_UUID || type == kva::DT_INT128 || type == kva::DT_IPADDR;
    // On the heap: a batch of strings is too large a frame for small thread stacks.
    auto slots = std::make_unique<std::array<std::string, STRING_BATCH_SIZE>>();
    std::unique_ptr<kva::Guid[]> units(binary ? new kva::Guid[STRING_BATCH_SIZE] : nullptr);
    std::uint64_t read = 0;
    int filled = 0;
    const kva::INDEX old_size = vector->size();

    auto fail = [&](std::uint64_t position, const std::string& item_text) {
        throwValueTypeError(static_cast<std::int64_t>(position), item_text, type_name, info);
    };
    auto flush = [&]() {
        bool appended = false;
        if (text) appended = vector->appendString(slots->data(), filled);
        else if (binary) appended = vector->appendGuid(units.get(), filled);
        if (!appended) {
            // Name the item just after the batch, or "<end>" when there is none.
            const std::uint64_t position = start + read;
            fail(position, walker.next() ? describe(walker.item()) : "<end>");
        }
        filled = 0;
    };

    if (!text && !binary) fail(start, "<end>");
    while (read < count && walker.next()) {
        std::string& slot = (*slots)[static_cast<std::size_t>(filled)];
        if (textOfItem(walker.item(), slot) == ItemResult::UNENCODABLE) fail(start + read, describe(walker.item()));
        if (binary && !parse16(type, slot, units[filled].bytes)) fail(start + read, describe(walker.item()));
        ++read;
        if (++filled == STRING_BATCH_SIZE) flush();
    }
    if (filled > 0) flush();
    updateNullFlag(vector, old_size, static_cast<int>(vector->size() - old_size));
}

void setStringValues(const kva::ConstantSP& value, py::handle iterable, std::uint64_t count, std::uint64_t start,
                     const VectorInfo& info) {
    kva::Vector* vector = asVector(value);
    const std::string type_name = kva::Util::getDataTypeString(vector->getType());
    const kva::INDEX size = vector->size();
    SequenceWalker walker(iterable);
    std::string bytes;
    while (walker.next()) {
        const std::uint64_t position = walker.position() - 1;
        if (position < start) continue;
        py::handle item = walker.item();
        PyObject* p = item.ptr();
        bool ok = true;
        if (isNullValue(item)) {
            bytes.clear();
        } else if (PyUnicode_Check(p)) {
            ok = utf8Bytes(item, bytes);
        } else if (PyBytes_Check(p)) {
            bytes.assign(PyBytes_AS_STRING(p), static_cast<std::size_t>(PyBytes_GET_SIZE(p)));
        } else if (PyByteArray_Check(p)) {
            bytes.assign(PyByteArray_AS_STRING(p), static_cast<std::size_t>(PyByteArray_GET_SIZE(p)));
        } else {
            ok = false;
        }
        // A vector shorter than the iterable has no place for the rest.
        if (!ok || position >= static_cast<std::uint64_t>(size)) {
            throwValueTypeError(static_cast<std::int64_t>(position), describe(item), type_name, info);
        }
        vector->setString(static_cast<kva::INDEX>(position), kva::KelvaString(bytes.data(), bytes.size()));
    }
    (void)count;
    vector->setNullFlag(vector->hasNull());
}

}  // namespace converter
