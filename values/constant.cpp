// VelmoraConstant's own bodies: the value check, text, truth, indexing, membership, copies.
#include "values/constant.h"

#include <atomic>
#include <string>
#include <vector>

#include "convert/container_factory.h"
#include "kva/core/constant.h"
#include "kva/core/scalar.h"
#include "kva/core/util.h"
#include "kva/ops/operator_imp.h"
#include "kva/vector/vector.h"
#include "module/context.h"
#include "module/exceptions.h"
#include "module/helper.h"
#include "values/conversion_internal.h"
#include "values/enums.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

// Every constructor adds one to this counter and the destructor subtracts one. liveValueObjects
// only reads it as a count, so relaxed ordering is enough.
std::atomic<long long> live_objects{0};

/// Switches a matrix to the VECTOR form for its lifetime, so that a mask write sees all
/// its cells; the form is back on every exit.
class FlatMatrixView {
public:
    // The matrix check is made once, at construction. A value that was not a matrix is left
    // untouched on both ends.
    explicit FlatMatrixView(kva::Constant& value) : value_(value), was_matrix_(value.isMatrix()) {
        if (was_matrix_) value_.setForm(kva::DF_VECTOR);
    }
    // Because this runs in a destructor, the MATRIX form is restored even when the write throws.
    ~FlatMatrixView() {
        if (was_matrix_) value_.setForm(kva::DF_MATRIX);
    }
    // Copying is forbidden, so the form is restored exactly once.
    FlatMatrixView(const FlatMatrixView&) = delete;
    FlatMatrixView& operator=(const FlatMatrixView&) = delete;

private:
    kva::Constant& value_;
    bool was_matrix_;
};

// A slice becomes the pair of its start and stop converted to LONG scalars, and the step is
// dropped; for example v[1:3] indexes with the pair 1:3. Any other key is converted as an ordinary
// value.
kva::ConstantSP singleIndexValue(py::handle key) {
    if (PySlice_Check(key.ptr())) {
        kva::ConstantSP start = values_detail::toLongScalar(key.attr("start"));
        kva::ConstantSP stop = values_detail::toLongScalar(key.attr("stop"));
        return kva::OperatorImp::pair(start, stop);
    }
    return values_detail::toEngineValue(key);
}

}  // namespace

VelmoraConstant::VelmoraConstant() { live_objects.fetch_add(1, std::memory_order_relaxed); }

// Clearing the temporary flag on a non-empty value keeps the engine from reusing a value that
// Python now holds.
VelmoraConstant::VelmoraConstant(const kva::ConstantSP& value) : value_(value) {
    live_objects.fetch_add(1, std::memory_order_relaxed);
    if (value_) value_->setTemporary(false);
}

// A copy shares the same engine value but still counts as a live object, which keeps the counter
// balanced with the destructor.
VelmoraConstant::VelmoraConstant(const VelmoraConstant& other) : value_(other.value_) {
    live_objects.fetch_add(1, std::memory_order_relaxed);
}

VelmoraConstant::~VelmoraConstant() { live_objects.fetch_sub(1, std::memory_order_relaxed); }

long long liveValueObjects() noexcept { return live_objects.load(std::memory_order_relaxed); }

const kva::ConstantSP& VelmoraConstant::getConstant() const {
    if (!value_) throw BindInterfaceException("Invalid Reference of Object.");
    return value_;
}

bool VelmoraConstant::isNull() const { return getConstant()->isNull(); }

// Truth testing always raises here, so `if v:` fails unless a Python subclass overrides the slot.
bool VelmoraConstant::OperatorBool() const {
    throw BindNotSupportedException("The truth value of a Constant is ambigous.");
}

py::object VelmoraConstant::OperatorInt() const {
    throw BindNotSupportedException("Conversion to python int is not supported.");
}

py::str VelmoraConstant::OperatorStr() const {
    return py::str(helper::escapeInvalidUtf8(getConstant()->getString()));
}

// The engine size is narrowed to int before it reaches Python.
py::int_ VelmoraConstant::length() const { return py::int_(static_cast<int>(getConstant()->size())); }

py::int_ VelmoraConstant::hash() const {
    return py::int_(static_cast<unsigned long long>(getConstant()->hash()));
}

py::object VelmoraConstant::contains(const py::object& item) const {
    const kva::ConstantSP& held = getConstant();
    kva::ConstantSP item_value = values_detail::toEngineValue(item);
    // The engine membership test takes the item first and the held value second.
    return wrapConstant(kva::OperatorImp::in(getCurrentHeap(), item_value, held));
}

py::object VelmoraConstant::copy() const {
    return wrapConstant(kva::OperatorImp::copy(getConstant(), converter::getVoidConstant()));
}

py::object VelmoraConstant::deepCopy() const {
    const kva::ConstantSP& held = getConstant();
    return wrapConstant(kva::OperatorImp::deepCopy(getCurrentHeap(), held, converter::getVoidConstant()));
}

// Only the top level of a tuple is split, so m[0, 1:3] becomes an ANY vector holding 0 and the
// pair 1:3. A tuple nested inside is converted as a whole value.
kva::ConstantSP toIndexValue(const py::handle& key) {
    if (!PyTuple_Check(key.ptr())) return singleIndexValue(key);
    const auto items = py::reinterpret_borrow<py::tuple>(key);
    const auto count = static_cast<kva::INDEX>(items.size());
    kva::VectorSP index(kva::Util::createVector(kva::DT_ANY, count));
    for (kva::INDEX i = 0; i < count; ++i) index->set(i, singleIndexValue(items[static_cast<std::size_t>(i)]));
    return index;
}

py::object VelmoraConstant::getItem(const py::object& key) const {
    const kva::ConstantSP& held = getConstant();
    kva::ConstantSP index = toIndexValue(key);
    // Only the engine lookup is wrapped. Errors from converting the key escape without the
    // "Invalid Index" prefix.
    try {
        return wrapConstant(kva::OperatorImp::at(getCurrentHeap(), held, index));
    } catch (const kva::RuntimeException& e) {
        throw BindProgrammingException(std::string("Invalid Index for method __getitem__. ") + e.what());
    } catch (...) {
        throw BindProgrammingException("Invalid Index for method __getitem__.");
    }
}

// The key and the value are converted before the try block, so conversion errors are not rewritten
// as index errors.
void VelmoraConstant::setItem(const py::object& key, const py::object& value) const {
    const kva::ConstantSP& held = getConstant();
    kva::ConstantSP index = toIndexValue(key);
    kva::ConstantSP item = values_detail::toEngineValue(value);
    try {
        kva::Heap* heap = getCurrentHeap();
        std::vector<kva::ConstantSP> args{held, index, item};
        // A BOOL index is a mask. The flat view makes a matrix look like a vector until the fill
        // ends, so the mask covers every cell. The index is also replaced by OperatorImp::at
        // applied with the void constant.
        if (index->getType() == kva::DT_BOOL) {
            FlatMatrixView flat(*held);
            args[1] = kva::OperatorImp::at(index, converter::getVoidConstant());
            kva::OperatorImp::fillInPlace(heap, args);
        } else {
            kva::OperatorImp::fillInPlace(heap, args);
        }
    } catch (const kva::RuntimeException& e) {
        throw BindProgrammingException(std::string("Invalid Index for method __setitem__. ") + e.what());
    } catch (...) {
        throw BindProgrammingException("Invalid Index for method __setitem__.");
    }
}

VelmoraScalar::~VelmoraScalar() = default;

// SCALAR is returned without reading the value, so this works for an empty object too.
py::object VelmoraScalar::getDataForm() const { return makeDataForm(kva::DF_SCALAR); }

}  // namespace pybind_kelvadb
