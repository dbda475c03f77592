// Iteration over container values: the element iterator and the Python iterator classes.
#include "values/iteration.h"

#include <string>
#include <utility>

#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "kva/vector/vector.h"
#include "module/exceptions.h"
#include "module/helper.h"
#include "values/enums.h"
#include "values/wrap.h"

namespace py = pybind11;

namespace pybind_kelvadb {

namespace {

/// An iterator over the elements source->get(0 .. count - 1), as an engine value of its
/// own (form SYSOBJ, type RESOURCE). next() answers an empty handle at the end, forever.
class ElementIterator : public kva::Constant {
public:
    // The source stays alive through source_ for as long as the iterator does; the position starts
    // at 0.
    ElementIterator(kva::ConstantSP source, kva::INDEX count)
        : Constant(kva::DF_SYSOBJ, kva::DT_RESOURCE, kva::SYSTEM), source_(std::move(source)), count_(count) {}
    // A copy keeps the position, so a copy taken mid-iteration resumes where the original stood.
    ElementIterator(const ElementIterator& o)
        : Constant(o), source_(o.source_), count_(o.count_), position_(o.position_) {}

    kva::ConstantSP next() override {
        // At the end the position is not advanced, so every later call returns the empty handle
        // again; with count 0 the first call already returns it.
        if (position_ >= count_) return kva::ConstantSP();
        return source_->get(position_++);
    }
    using Constant::getString;
    std::string getString() const override {
        // Example: after 2 of 5 elements the string is "iterator(2/5)".
        return "iterator(" + std::to_string(position_) + "/" + std::to_string(count_) + ")";
    }
    kva::DATA_TYPE getStorageType() const override { return kva::DT_RESOURCE; }
    // getInstance starts a new iterator at position 0 over the same source, while getValue copies
    // the current position.
    kva::ConstantSP getInstance() const override { return new ElementIterator(source_, count_); }
    using Constant::getValue;
    kva::ConstantSP getValue() const override { return new ElementIterator(*this); }

private:
    kva::ConstantSP source_;
    kva::INDEX count_;
    kva::INDEX position_ = 0;
};

}  // namespace

kva::ConstantSP makeElementIterator(const kva::ConstantSP& value) {
    // Vectors, pairs and tables iterate over size() elements through get(i); a matrix uses
    // columns(), so get(i) yields columns; every other form falls to the engine's own getIterator.
    switch (value->getForm()) {
        case kva::DF_VECTOR:
        case kva::DF_PAIR:
        case kva::DF_TABLE: return new ElementIterator(value, value->size());
        case kva::DF_MATRIX: return new ElementIterator(value, value->columns());
        default: return value->getIterator(value);
    }
}

VelmoraIterator::~VelmoraIterator() = default;

py::object VelmoraIterator::getDataForm() const { return makeDataForm(getConstant()->getForm()); }

py::object VelmoraIterator::getDataType() const { return makeDataTypeOf(*getConstant()); }

py::str VelmoraIterator::OperatorStr() const { return py::str(helper::escapeInvalidUtf8(getConstant()->getString())); }

py::str VelmoraIterator::OperatorRepr() const { return OperatorStr(); }

py::object VelmoraIterator::next() const {
    kva::ConstantSP element = getConstant()->next();
    // The empty handle from the engine iterator becomes StopIteration, which ends a Python for
    // loop.
    if (!element) throw py::stop_iteration();
    return wrapConstant(element);
}

py::object iterateValue(const VelmoraConstant& container) {
    kva::ConstantSP value = container.getConstant();
    // Sets and dictionaries iterate over their keys value instead of themselves.
    if (value->isSet() || value->isDictionary()) value = value->keys();
    return newValueObject<VelmoraIterator>(makeElementIterator(value));
}

const kva::ConstantSP& VelmoraDictionaryItems::dictionary() const {
    if (!dictionary_) throw BindInterfaceException("Invalid Reference of Object.");
    return dictionary_;
}

VelmoraDictionaryItemsIterator::VelmoraDictionaryItemsIterator(py::object items)
    : items_(std::move(items)), record_(items_.cast<const VelmoraDictionaryItems*>()) {
    // The keys are taken once, at construction; values are read on each next() through get(key).
    key_iterator_ = makeElementIterator(record_->dictionary()->keys());
}

py::object VelmoraDictionaryItemsIterator::next() const {
    kva::ConstantSP key = key_iterator_->next();
    if (!key) throw py::stop_iteration();
    const kva::ConstantSP& dictionary = record_->dictionary();
    // A two-element ANY vector lets the key and the value have different types.
    kva::VectorSP item(kva::Util::createVector(kva::DT_ANY, 2, 0));
    item->set(0, key);
    item->set(1, dictionary->get(key));
    return wrapConstant(item);
}

}  // namespace pybind_kelvadb
