// The engine runtime as the module sees it: the started flag, start, stop and the exit guard.
#include "module/runtime.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "convert/py_objs.h"
#include "functions/builtin_binding.h"
#include "kva/runtime/session.h"
#include "module/context.h"
#include "module/exceptions.h"

namespace pybind_kelvadb {

namespace {

// Constant-initialised and trivially destructible, so the exit guard below may read them
// after every other static of this file is gone.
std::atomic<bool> runtime_initialized{false};
std::atomic<unsigned long long> runtime_generation{0};

// Destroyed after the mutex, the hooks and the info strings (reverse order of
// construction), so it takes no lock and touches nothing but the flag.
struct AtExitGuard {
    ~AtExitGuard() {
        if (!runtime_initialized.load()) return;
        try {
            kva::KelvadbLib::finalizeRuntime();
        } catch (...) {
            // Nothing can be reported at process exit; exiting cleanly matters more.
        }
    }
};
AtExitGuard at_exit_guard;

std::mutex runtime_mutex;
std::vector<ShutdownHook> shutdown_hooks;

std::mutex info_mutex;
std::string info_text;
long long info_number = -1;
std::string node_alias;

void startEngine(const std::vector<std::string>& args) {
    // argv holds copies of the strings and a final null pointer; no program name.
    std::vector<std::unique_ptr<char[]>> copies;
    std::vector<char*> argv;
    copies.reserve(args.size());
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) {
        copies.emplace_back(new char[arg.size() + 1]);
        std::memcpy(copies.back().get(), arg.c_str(), arg.size() + 1);
        argv.push_back(copies.back().get());
    }
    argv.push_back(nullptr);
    kva::KelvadbLib::initializeRuntime(static_cast<int>(args.size()), argv.data());
}

}  // namespace

bool isRuntimeInitialized() { return runtime_initialized.load(std::memory_order_acquire); }

void checkRuntimeInitialized() {
    if (!isRuntimeInitialized()) throw BindInterfaceException("Please initialize Kelvadb runtime first");
}

unsigned long long runtimeGeneration() { return runtime_generation.load(std::memory_order_acquire); }

void addShutdownHook(ShutdownHook hook) {
    std::lock_guard<std::mutex> lock(runtime_mutex);
    shutdown_hooks.push_back(hook);
}

void startRuntime(const std::vector<std::string>& args) {
    {
        std::lock_guard<std::mutex> lock(runtime_mutex);
        if (!runtime_initialized.load()) {
            // A failed start is undone and leaves the flag clear, so vl_check() stays
            // False and a later vl_init tries again.
            try {
                startEngine(args);
            } catch (...) {
                try {
                    kva::KelvadbLib::finalizeRuntime();
                } catch (...) {
                    // The start's own failure is the one worth reporting.
                }
                throw;
            }
            runtime_generation.fetch_add(1, std::memory_order_acq_rel);
            runtime_initialized.store(true, std::memory_order_release);
        }
    }
    resolveBuiltinFunctions();
}

void stopRuntime() {
    converter::releasePyObjs();
    {
        std::lock_guard<std::mutex> lock(runtime_mutex);
        if (runtime_initialized.load()) {
            for (ShutdownHook hook : shutdown_hooks) hook();
        }
    }
    releaseDefaultContext();
    {
        std::lock_guard<std::mutex> lock(runtime_mutex);
        if (runtime_initialized.load()) {
            kva::KelvadbLib::finalizeRuntime();
            runtime_initialized.store(false, std::memory_order_release);
        }
    }
    dropBuiltinSignatures();
}

void storeRuntimeInfo(const std::string& text, long long number, const std::string& alias) {
    std::lock_guard<std::mutex> lock(info_mutex);
    info_text = text;
    info_number = number;
    node_alias = alias;
}

std::string defaultNodeAlias() {
    std::lock_guard<std::mutex> lock(info_mutex);
    return node_alias;
}

}  // namespace pybind_kelvadb
