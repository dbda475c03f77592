// Heap: the evaluation context of one call chain and its reference to the session.
#include "kva/core/constant.h"
#include "kva/runtime/session.h"

namespace kva {

Heap::Heap(Session* session) : session_(session) {}

Heap::Heap(const SessionSP& session) : session_(session.get()), owner_(session) {}

Heap::~Heap() = default;

SessionSP Heap::getSession() const {
    if (owner_) return owner_;
    return session_ ? session_->getSelf() : SessionSP();
}

bool Heap::contains(const std::string& name) const { return session_ && session_->hasVariable(name); }

ConstantSP Heap::getValue(const std::string& name) const {
    return session_ ? session_->getVariable(name) : ConstantSP();
}

}  // namespace kva
