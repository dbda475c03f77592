// Log lines: their exact text, level filtering, the multi-producer queue and its failures.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kva/core/exceptions.h"
#include "kva/runtime/logger.h"
#include "test_support.h"

namespace kva {
namespace {

// Collects what the writer hands to the sink.
struct Capture {
    // Guards lines, because the sink can be called from a thread other than the test's while lines
    // are being collected.
    std::mutex mutex;
    std::vector<std::string> lines;

    // Returns a sink that appends each line it is handed, under the mutex, in the order the calls
    // arrive.
    Logger::Sink sink() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(mutex);
            lines.push_back(line);
        };
    }
};

// Lower-case hex with no prefix or padding, the form the thread field of a line is compared
// against; 0x444c gives "444c".
std::string hex(std::uint32_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// Each case equals the high 16 bits XORed into the low 16: 0x1234 ^ 0x5678 = 0x444c, 0x0001 ^
// 0x0002 = 0x0003, and 0xffff ^ 0xffff = 0.
TEST(LoggerFold, ThreadNumberFoldsHighIntoLowHalf) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {0x00010002u, 0x0003u}, {0x12345678u, 0x444cu}, {0x0000abcdu, 0xabcdu},
        {0xffff0000u, 0xffffu}, {0xffffffffu, 0x0000u},
    };
    for (const auto& [tid, folded] : cases) EXPECT_EQ(Logger::foldThreadId(tid), folded) << std::hex << tid;
}

TEST(LoggerLine, InfoLineHasTimeZerosThreadTagAndMessage) {
    Logger logger;
    Capture capture;
    logger.setSink(capture.sink());
    logger.info("Cannot parse string as UTF-8 string.");
    // The test reads the capture only after flush, which must have delivered every queued line to
    // the sink.
    logger.flush();
    ASSERT_EQ(capture.lines.size(), 1u);
    // A line is a timestamp with six fractional digits, then the literal "000,", the folded thread
    // number in hex, " <INFO> :" and the message. The tail is compared exactly and the varying
    // prefix by pattern.
    const std::string expected_tail =
        "000," + hex(Logger::foldThreadId(Logger::currentThreadId())) + " <INFO> :Cannot parse string as UTF-8 string.";
    const std::string& line = capture.lines[0];
    ASSERT_GT(line.size(), expected_tail.size());
    EXPECT_EQ(line.substr(line.size() - expected_tail.size()), expected_tail);
    EXPECT_TRUE(std::regex_match(line.substr(0, line.size() - expected_tail.size()),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6})")))
        << line;
}

TEST(LoggerLine, ArgumentsRunTogetherWithoutSeparators) {
    Logger logger;
    logger.setLevel(Logger::LEVEL_DEBUG);
    Capture capture;
    logger.setSink(capture.sink());
    std::string text = "std";
    // Read as a C string this is only "c", so "hidden" never reaches the line; the std::string
    // built with length 3 keeps its NUL, so the line ends in x, NUL, y.
    const char* c_text = "c\0hidden";
    logger.debug("a", c_text, text, std::string("x\0y", 3));
    // Numbers are printed in plain form and joined with no separator: "code=", 42, ",", 2.5 gives
    // "code=42,2.5".
    logger.error("code=", 42, ",", 2.5);
    logger.flush();
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_NE(capture.lines[0].find(" <DEBUG> :acstdx"), std::string::npos);
    EXPECT_EQ(capture.lines[0].back(), 'y');
    EXPECT_EQ(capture.lines[0].substr(capture.lines[0].size() - 3), std::string("x\0y", 3));
    EXPECT_NE(capture.lines[1].find(" <ERROR> :code=42,2.5"), std::string::npos);
    EXPECT_EQ(capture.lines[1].back(), '5');
}

TEST(LoggerLevel, LinesBelowTheLevelAreNotWritten) {
    Logger logger;
    Capture capture;
    logger.setSink(capture.sink());
    // A fresh logger starts at INFO, so debug lines are dropped until the level is lowered.
    EXPECT_EQ(logger.getLevel(), Logger::LEVEL_INFO);
    const std::vector<std::pair<int, std::string>> cases = {
        {Logger::LEVEL_DEBUG, "DEBUG INFO WARNING ERROR"},
        {Logger::LEVEL_INFO, "INFO WARNING ERROR"},
        {Logger::LEVEL_WARNING, "WARNING ERROR"},
        {Logger::LEVEL_ERROR, "ERROR"},
    };
    // Each level admits itself and every level above it; at WARNING only WARNING and ERROR come
    // through.
    for (const auto& [level, expected] : cases) {
        capture.lines.clear();
        logger.setLevel(level);
        logger.debug("DEBUG");
        logger.info("INFO");
        logger.warn("WARNING");
        logger.error("ERROR");
        logger.flush();
        std::string seen;
        for (const std::string& line : capture.lines) {
            if (!seen.empty()) seen += ' ';
            // Keeps the text after the last colon, which is the whole message because these
            // messages hold no colon.
            seen += line.substr(line.rfind(':') + 1);
        }
        EXPECT_EQ(seen, expected) << "level " << level;
    }
}

TEST(LoggerQueue, ConcurrentLinesArriveOnceEachInPerThreadOrder) {
    Logger logger;
    Capture capture;
    logger.setSink(capture.sink());
    constexpr int THREADS = 8;
    constexpr int LINES = 2000;
    // Threads spin on go so that all of them start logging together and contend on the queue.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < LINES; ++i) logger.info("t", t, "#", i);
        });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    logger.flush();

    // 8 × 2000 = 16000 lines, so no line may be lost or written twice.
    ASSERT_EQ(capture.lines.size(), static_cast<std::size_t>(THREADS * LINES));
    std::unordered_map<int, int> next;
    for (const std::string& line : capture.lines) {
        std::size_t at = line.rfind(" <INFO> :t");
        ASSERT_NE(at, std::string::npos) << line;
        // 10 is the length of " <INFO> :t", so body starts at the thread number, as in "3#17".
        std::string body = line.substr(at + 10);
        int thread = std::stoi(body.substr(0, body.find('#')));
        int index = std::stoi(body.substr(body.find('#') + 1));
        // One thread's lines must arrive with indices 0, 1, 2 … in order, while lines of different
        // threads may interleave; next[thread] starts at 0 through operator[].
        EXPECT_EQ(index, next[thread]) << "thread " << thread;
        next[thread] = index + 1;
    }
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(next[t], LINES);
    EXPECT_EQ(logger.linesWritten(), THREADS * LINES);
}

// Switched on by the test so that the next node allocation returns nullptr.
std::atomic<bool> refuse_allocation{false};
void* maybeAllocate(std::size_t bytes) noexcept { return refuse_allocation.load() ? nullptr : std::malloc(bytes); }
void release(void* block) noexcept { std::free(block); }

TEST(LoggerQueue, FailedNodeAllocationThrowsAndQueuesNothing) {
    // Static storage keeps the allocator alive for as long as the logger holds its address.
    static const Logger::Allocator allocator{&maybeAllocate, &release};
    Logger logger;
    Capture capture;
    logger.setSink(capture.sink());
    logger.setAllocator(&allocator);
    logger.info("first");
    refuse_allocation.store(true);
    // The failing call throws MemoryException and enqueues nothing, so only "first" and "third"
    // reach the sink.
    EXPECT_THROW(logger.info("lost"), MemoryException);
    refuse_allocation.store(false);
    logger.info("third");
    logger.flush();
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_NE(capture.lines[0].find(":first"), std::string::npos);
    EXPECT_NE(capture.lines[1].find(":third"), std::string::npos);
}

TEST(LoggerQueue, AfterStopLinesAreWrittenByTheCaller) {
    Logger logger;
    Capture capture;
    logger.setSink(capture.sink());
    logger.info("before");
    // stop delivers what was already queued: "before" is present without a flush.
    logger.stop();
    EXPECT_EQ(capture.lines.size(), 1u);
    // After stop the calling thread writes the line itself, so it is visible at once.
    logger.info("after");
    EXPECT_EQ(capture.lines.size(), 2u);
    // Calling stop a second time, on a logger already stopped, is part of what this test runs.
    logger.stop();
}

TEST(LoggerQueue, WithoutASinkLinesAreDropped) {
    Logger logger;
    logger.info("nowhere");
    logger.flush();
    // linesWritten counts the line even though no sink received it.
    EXPECT_EQ(logger.linesWritten(), 1);
}

TEST(LoggerSink, FileSinkAppendsOneLinePerEntry) {
    test::ScopedTempDir dir;
    const std::string path = (dir.path() / "engine.log").string();
    {
        // The inner scope ends this logger's lifetime before the file is read back.
        Logger logger;
        ASSERT_TRUE(logger.setLogFile(path));
        logger.info("one");
        logger.error("two");
        logger.flush();
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    // getline splits on line breaks, so exactly two lines means each entry was written with one
    // break.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" <INFO> :one"), std::string::npos);
    EXPECT_NE(lines[1].find(" <ERROR> :two"), std::string::npos);
    Logger logger;
    // A path inside a directory that does not exist makes setLogFile return false.
    EXPECT_FALSE(logger.setLogFile((dir.path() / "missing" / "x.log").string()));
}

// log_inst is the process-wide logger; its level starts at INFO, like a fresh Logger.
TEST(LoggerProcess, SharedLoggerStartsAtInfo) { EXPECT_EQ(log_inst.getLevel(), Logger::LEVEL_INFO); }

}  // namespace
}  // namespace kva
