// The shared VOID markers: nothing, null and default.
#include "kva/core/scalar.h"
#include "kva/core/util.h"

namespace kva {

namespace {
Void* makeNothing() {
    Void* value = new Void(false, false);
    value->setNothing(true);
    return value;
}
}  // namespace

// Built before the ordinary statics of every other translation unit, which may use them.
__attribute__((init_priority(200))) ConstantSP Expression::void_(makeNothing());
__attribute__((init_priority(200))) ConstantSP Expression::null_(new Void(true, false));
__attribute__((init_priority(200))) ConstantSP Expression::default_(new Void(false, true));

}  // namespace kva
