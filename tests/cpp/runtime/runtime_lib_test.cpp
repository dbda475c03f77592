// Starting and stopping the engine: arguments, refusals, restarts, the log file.
#include <fstream>
#include <sstream>

#include "kva/runtime/logger.h"
#include "runtime_fixture.h"
#include "test_support.h"

namespace kva::test {
namespace {

// Each test starts from a stopped engine and ends by restarting it with no arguments, so tests
// elsewhere in the binary that expect an initialized runtime still find one running.
class RuntimeLibTest : public ::testing::Test {
protected:
    void SetUp() override { KelvadbLib::finalizeRuntime(); }
    void TearDown() override {
        KelvadbLib::finalizeRuntime();
        KelvadbLib::initializeRuntime(0, nullptr);
    }
    // The strings are taken by value because argv needs writable char pointers; a.data() on a
    // non-const std::string gives one, and the copies live until initializeRuntime returns.
    static void start(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        KelvadbLib::initializeRuntime(static_cast<int>(argv.size()), argv.data());
    }
};

TEST_F(RuntimeLibTest, ArgumentsApplyAndARestartTakesNewOnes) {
    start({"-home", "/tmp/velmora_home", "-workDir", "/tmp/velmora_work", "-logLevel", "WARNING"});
    EXPECT_TRUE(KelvadbLib::isRuntimeInitialized());
    EXPECT_EQ(Util::HOME_DIR, "/tmp/velmora_home");
    EXPECT_EQ(Util::WORKING_DIR, "/tmp/velmora_work");
    EXPECT_EQ(Util::EXEC_DIR, "/tmp/velmora_home");
    EXPECT_EQ(log_inst.getLevel(), Logger::LEVEL_WARNING);

    // A second start while running changes nothing.
    start({"-home", "/elsewhere"});
    // The second start is ignored while the engine runs, so HOME_DIR keeps the first value.
    EXPECT_EQ(Util::HOME_DIR, "/tmp/velmora_home");

    KelvadbLib::finalizeRuntime();
    EXPECT_FALSE(KelvadbLib::isRuntimeInitialized());
    start({"-home", "/tmp/velmora_second", "-logLevel", "0"});
    EXPECT_TRUE(KelvadbLib::isRuntimeInitialized());
    EXPECT_EQ(Util::HOME_DIR, "/tmp/velmora_second");
    // No -workDir was given, so the working directory follows the -home value.
    EXPECT_EQ(Util::WORKING_DIR, "/tmp/velmora_second");
    // "0" maps to DEBUG, so -logLevel takes a number as well as a name such as WARNING.
    EXPECT_EQ(log_inst.getLevel(), Logger::LEVEL_DEBUG);

    KelvadbLib::finalizeRuntime();
    start({});
    // With no arguments the level falls back to INFO, and a home directory is still filled in.
    EXPECT_EQ(log_inst.getLevel(), Logger::LEVEL_INFO);
    EXPECT_FALSE(Util::HOME_DIR.empty());
}

TEST_F(RuntimeLibTest, BadArgumentsLeaveTheEngineStoppedAndUnchanged) {
    start({"-home", "/tmp/velmora_kept"});
    KelvadbLib::finalizeRuntime();
    // Each list must be refused: an unknown flag, a flag without its value, an unknown level name,
    // and a log file in a missing directory; the last also carries a valid -home that must not be
    // applied.
    const std::vector<std::vector<std::string>> refused = {
        {"-bogus", "1"},
        {"-home"},
        {"-logLevel", "LOUD"},
        {"-home", "/tmp/other", "-logFile", "/nonexistent_dir/velmora.log"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[0]);
        EXPECT_THROW(start(args), RuntimeException);
        EXPECT_FALSE(KelvadbLib::isRuntimeInitialized());
        // A refused start changes no global setting: HOME_DIR keeps the value of the last
        // successful start.
        EXPECT_EQ(Util::HOME_DIR, "/tmp/velmora_kept");
    }
    start({});
    EXPECT_TRUE(KelvadbLib::isRuntimeInitialized());
}

TEST_F(RuntimeLibTest, StoppingIsSafeWhenStoppedAndSessionsStillWork) {
    // Finalizing twice in a row must not throw, and execution still works with the runtime
    // stopped.
    KelvadbLib::finalizeRuntime();
    KelvadbLib::finalizeRuntime();
    SessionSP session = KelvadbLib::createSession();
    EXPECT_EQ(describe(KelvadbLib::execute(session, std::string("sum(1 2 3)"))), "LONG 6");
}

TEST_F(RuntimeLibTest, LogFileReceivesTheStartLine) {
    ScopedTempDir dir;
    const std::string path = (dir.path() / "engine.log").string();
    start({"-logFile", path});
    KelvadbLib::finalizeRuntime();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // A substring search, so whatever the logger writes before " <INFO>" does not matter.
    EXPECT_NE(text.str().find(" <INFO> :The engine started; home directory "), std::string::npos) << text.str();
    // Hands the global logger a default-constructed sink so later logging no longer goes to this
    // test's file.
    log_inst.setSink(Logger::Sink());
}

}  // namespace
}  // namespace kva::test
