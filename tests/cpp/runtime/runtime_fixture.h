// Shared helpers of the runtime tests: a session fixture, a capturing output, value text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kva/core/constant.h"
#include "kva/core/util.h"
#include "kva/runtime/output.h"
#include "kva/runtime/session.h"
#include "kva/vector/vector.h"

namespace kva::test {

/// "<TYPE> <print form>", e.g. "INT 3" or "DOUBLE [1,2.5]"; "<none>" for an empty handle.
inline std::string describe(const ConstantSP& value) {
    if (!value) return "<none>";
    return Util::getDataTypeString(value->getType()) + " " + value->getString();
}

/// An output that keeps what the session hands it.
class CapturingOutput : public DummyOutput {
public:
    bool acceptResult(const ConstantSP& result) override {
        results.push_back(result);
        return true;
    }
    bool print(const std::string& text) override {
        lines.push_back(text);
        return true;
    }
    std::vector<ConstantSP> results;
    std::vector<std::string> lines;
};

/// A fresh session per test; run() describes the value of a script.
class SessionTest : public ::testing::Test {
protected:
    std::string run(const std::string& script) { return describe(KelvadbLib::execute(session_, script)); }
    /// The message of the exception a script throws, or "<no error>".
    std::string error(const std::string& script) {
        try {
            KelvadbLib::execute(session_, script);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }

    SessionSP session_ = KelvadbLib::createSession();
};

}  // namespace kva::test
