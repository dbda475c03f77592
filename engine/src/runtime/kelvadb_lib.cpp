// KelvadbLib: starting and stopping the engine, sessions, and the execute entry points.
//
// State: one flag under one mutex. Starting parses every argument before it changes
// anything, so a refused start leaves the engine stopped and as it was. Stopping stops the
// logger's writer thread (which only writes lines) and nothing else; sessions and the
// built-in registry stay usable, so the engine also works as a library without a start.
// At process exit, once this file's statics are gone, stopping does nothing.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "kva/builtins/registry.h"
#include "kva/core/exceptions.h"
#include "kva/core/util.h"
#include "kva/runtime/logger.h"
#include "kva/core/constant.h"
#include "kva/runtime/session.h"

namespace kva {

namespace {

// Heap-allocated and never deleted, so the mutex stays usable however statics are destroyed at
// exit.
std::mutex& runtimeMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// Read and written only under runtimeMutex().
bool g_initialized = false;
// A plain counter with relaxed ordering; callers compare interruptCount() readings to notice new
// interrupts.
std::atomic<std::uint64_t> g_interrupts{0};
std::atomic<bool> g_exiting{false};

// Its destructor runs when this file's statics are torn down and sets g_exiting, after which
// finalizeRuntime returns at once.
struct ExitMarker {
    ~ExitMarker() { g_exiting.store(true); }
} g_exit_marker;

struct Settings {
    std::string home;
    std::string work_dir;
    std::string exec_dir;
    std::string log_file;
    int log_level = Logger::LEVEL_INFO;
};

// Case-insensitive level names or the digits 0–3; "warning" gives LEVEL_WARNING, while "4" throws.
int parseLevel(const std::string& text) {
    const std::string upper = Util::upper(text);
    if (upper == "DEBUG" || upper == "0") return Logger::LEVEL_DEBUG;
    if (upper == "INFO" || upper == "1") return Logger::LEVEL_INFO;
    if (upper == "WARNING" || upper == "2") return Logger::LEVEL_WARNING;
    if (upper == "ERROR" || upper == "3") return Logger::LEVEL_ERROR;
    throw RuntimeException("Invalid log level: " + text + " (expected DEBUG, INFO, WARNING, ERROR or 0-3)");
}

// When getcwd fails, for example on a path longer than PATH_MAX, "." is used.
std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof(buffer))) return buffer;
    return ".";
}

// Arguments are name/value pairs starting at argv[0], with no program name skipped, e.g.
// {"-logLevel","debug"}. A trailing name without a value throws, and a repeated name keeps its
// last value.
Settings parseArguments(int argc, char** argv) {
    if (argc < 0 || (argc > 0 && argv == nullptr)) throw RuntimeException("Invalid start-up arguments");
    Settings settings;
    for (int i = 0; i < argc; i += 2) {
        if (argv[i] == nullptr) throw RuntimeException("Invalid start-up arguments: argument " + std::to_string(i) + " is null");
        const std::string name = argv[i];
        if (i + 1 >= argc || argv[i + 1] == nullptr) {
            throw RuntimeException("The start-up argument " + name + " needs a value");
        }
        const std::string value = argv[i + 1];
        if (name == "-home") {
            settings.home = value;
        } else if (name == "-workDir") {
            settings.work_dir = value;
        } else if (name == "-execDir") {
            settings.exec_dir = value;
        } else if (name == "-logFile") {
            settings.log_file = value;
        } else if (name == "-logLevel") {
            settings.log_level = parseLevel(value);
        } else {
            throw RuntimeException("Unknown start-up argument: " + name +
                                   " (expected -home, -workDir, -execDir, -logFile or -logLevel)");
        }
    }
    // Home defaults to the current directory, and the work and exec directories default to home.
    if (settings.home.empty()) settings.home = currentDirectory();
    if (settings.work_dir.empty()) settings.work_dir = settings.home;
    if (settings.exec_dir.empty()) settings.exec_dir = settings.home;
    return settings;
}

}  // namespace

// A call while started returns without even parsing its arguments. Parsing and opening the log
// file both come before any global is set, so a refusal leaves the directories, level and flag
// untouched.
void KelvadbLib::initializeRuntime(int argc, char** argv) {
    std::lock_guard<std::mutex> lock(runtimeMutex());
    if (g_initialized) return;
    Settings settings = parseArguments(argc, argv);
    // Built-ins are registered once per process, on first use of the registry.
    FunctionRegistry::instance();
    if (!settings.log_file.empty() && !log_inst.setLogFile(settings.log_file)) {
        throw RuntimeException("Cannot open the log file " + settings.log_file);
    }
    Util::HOME_DIR = settings.home;
    Util::WORKING_DIR = settings.work_dir;
    Util::EXEC_DIR = settings.exec_dir;
    log_inst.setLevel(settings.log_level);
    g_initialized = true;
    log_inst.info("The engine started; home directory ", settings.home);
}

// Clears the flag and stops the logger even when the engine was never started; the line is logged
// only if it was.
void KelvadbLib::finalizeRuntime() {
    if (g_exiting.load()) return;
    std::lock_guard<std::mutex> lock(runtimeMutex());
    if (g_initialized) log_inst.info("The engine stops");
    g_initialized = false;
    log_inst.stop();
}

bool KelvadbLib::isRuntimeInitialized() {
    std::lock_guard<std::mutex> lock(runtimeMutex());
    return g_initialized;
}

// attachSelf gives the session its own SessionSP, which Heap::getSession returns when a Heap holds
// only a raw pointer.
SessionSP KelvadbLib::createSession() {
    SessionSP session(new Session());
    session->attachSelf(session);
    return session;
}

// Each execute form refuses an empty session and otherwise hands the work straight to the session.
ConstantSP KelvadbLib::execute(const SessionSP& session, const std::string& script) {
    if (!session) throw RuntimeException("Cannot execute a script without a session");
    return session->run(script);
}

ConstantSP KelvadbLib::execute(const SessionSP& session, const std::string& script,
                               const std::unordered_map<std::string, ConstantSP>& variables) {
    if (!session) throw RuntimeException("Cannot execute a script without a session");
    return session->run(script, variables);
}

ConstantSP KelvadbLib::execute(const SessionSP& session, const std::string& function_name,
                               std::vector<ConstantSP>& args) {
    if (!session) throw RuntimeException("Cannot call a function without a session");
    return session->call(function_name, args);
}

// Only increments the counter; nothing here stops running work.
void KelvadbLib::interrupt() { g_interrupts.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t KelvadbLib::interruptCount() { return g_interrupts.load(std::memory_order_relaxed); }

}  // namespace kva
