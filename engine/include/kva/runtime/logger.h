// Logger: the engine's log lines and the queue that hands them to a background writer.
//
// Line: getTime() + "000," + the folded thread number in lower-case hex + the level tag
// (" <DEBUG> :", " <INFO> :", " <WARNING> :", " <ERROR> :") + the arguments written one
// after another, with no separator and no newline.
//
// Levels: a line is built only when its level is at least the current one (DEBUG 0, INFO
// 1, WARNING 2, ERROR 3; INFO by default), so DEBUG lines cost one load when disabled.
//
// Queue: producers link a node with one atomic exchange of the tail and never wait for
// each other or for the writer; the writer (one thread, started by the first line) drains
// nodes in exchange order. A node is freed only once a later node follows it, so a
// producer never links to freed memory. flush() writes everything queued before it; stop()
// (also run by the destructor) drains and joins the writer, after which lines are written
// by the calling thread.
//
// Sink: none until one is set (setLogFile or setSink); lines then are counted and dropped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "kva/core/api.h"

namespace kva {

class KVA_API Logger {
public:
    static constexpr int LEVEL_DEBUG = 0;
    static constexpr int LEVEL_INFO = 1;
    static constexpr int LEVEL_WARNING = 2;
    static constexpr int LEVEL_ERROR = 3;

    using Sink = std::function<void(const std::string& line)>;
    /// Where queue nodes come from; allocate answers null when memory is exhausted.
    struct Allocator {
        void* (*allocate)(std::size_t bytes) noexcept;
        void (*release)(void* block) noexcept;
    };

    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void setLevel(int level) { level_.store(level, std::memory_order_relaxed); }
    int getLevel() const { return level_.load(std::memory_order_relaxed); }
    bool isEnabled(int level) const { return level >= getLevel(); }

    template <class... Args>
    void debug(const Args&... args) {
        if (isEnabled(LEVEL_DEBUG)) writeLine(" <DEBUG> :", args...);
    }
    template <class... Args>
    void info(const Args&... args) {
        if (isEnabled(LEVEL_INFO)) writeLine(" <INFO> :", args...);
    }
    template <class... Args>
    void warn(const Args&... args) {
        if (isEnabled(LEVEL_WARNING)) writeLine(" <WARNING> :", args...);
    }
    template <class... Args>
    void error(const Args&... args) {
        if (isEnabled(LEVEL_ERROR)) writeLine(" <ERROR> :", args...);
    }

    /// Local time as "2026-12-13 07:40:01.123456".
    static std::string getTime();
    /// The 16-bit thread number of a line: (tid ^ (tid >> 16)) & 0xFFFF.
    static std::uint32_t foldThreadId(std::uint32_t tid) { return (tid ^ (tid >> 16)) & 0xFFFFu; }
    /// The operating system's identifier of the calling thread.
    static std::uint32_t currentThreadId();
    /// Write the start of a line: time, "000,", thread number, tag.
    static void beginLine(std::ostream& out, const char* tag);

    /// Queue a finished line; throws MemoryException, queueing nothing, when no node can
    /// be allocated.
    void enqueue(std::string line);
    /// Return once every line queued before the call has reached the sink.
    void flush();
    /// Drain, stop the writer thread and write later lines synchronously. Idempotent.
    void stop();

    /// Replace the sink; an empty one drops lines. Takes effect between two lines.
    void setSink(Sink sink);
    /// Append lines (each plus "\n") to a file; false when it cannot be opened.
    bool setLogFile(const std::string& path);
    /// Use allocator for new nodes (null: the default); allocator must outlive the logger.
    void setAllocator(const Allocator* allocator);
    /// Lines that reached the sink stage (written or dropped) so far.
    long long linesWritten() const;

private:
    template <class... Args>
    void writeLine(const char* tag, const Args&... args) {
        std::ostringstream out;
        beginLine(out, tag);
        (out << ... << args);
        enqueue(out.str());
    }

    struct Impl;
    std::atomic<int> level_{LEVEL_INFO};
    std::unique_ptr<Impl> impl_;
};

/// The process-wide logger.
extern KVA_API Logger log_inst;

}  // namespace kva
