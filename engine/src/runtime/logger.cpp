// Logger: line heads, the multi-producer line queue and its writer thread.
#include "kva/runtime/logger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <mutex>
#include <new>
#include <thread>

#include "kva/core/exceptions.h"

namespace kva {

namespace {

// release holds the allocator's release function captured at enqueue, so a node is freed by the
// allocator that made it even after setAllocator changes.
struct Node {
    std::atomic<Node*> next{nullptr};
    std::string line;
    void (*release)(void*) noexcept = nullptr;
};

void* defaultAllocate(std::size_t bytes) noexcept { return std::malloc(bytes); }
void defaultRelease(void* block) noexcept { std::free(block); }
const Logger::Allocator DEFAULT_ALLOCATOR{&defaultAllocate, &defaultRelease};

// Destroys the node in place, then returns its raw block to the captured release function.
void destroyNode(Node* node) noexcept {
    auto release = node->release;
    node->~Node();
    release(node);
}

// The writer sleeps at most this long, so a wake-up lost to a race only delays a line.
constexpr auto WRITER_POLL = std::chrono::milliseconds(50);

enum WriterState { WRITER_IDLE = 0, WRITER_RUNNING = 1, WRITER_STOPPED = 2 };

}  // namespace

// A multi-producer linked queue with a stub node: producers swap tail, and the consumer walks from
// head, where the last written node stays as the new dummy.
struct Logger::Impl {
    Node stub;
    std::atomic<Node*> tail{&stub};
    Node* head = &stub;  // consumer side, under consumer_mutex

    // The writer and flush compare enqueued and written to tell whether lines are still pending.
    std::atomic<long long> enqueued{0};
    std::atomic<long long> written{0};
    std::atomic<const Allocator*> allocator{&DEFAULT_ALLOCATOR};

    std::mutex consumer_mutex;
    std::mutex sink_mutex;
    Sink sink;
    std::FILE* file = nullptr;

    std::mutex state_mutex;
    std::atomic<int> state{WRITER_IDLE};
    std::atomic<bool> stop_requested{false};
    std::thread writer;
    std::mutex wake_mutex;
    std::condition_variable wake;

    // Frees all queued nodes except the stub, which is a member and never released.
    ~Impl() {
        while (Node* next = head->next.load(std::memory_order_acquire)) {
            if (head != &stub) destroyNode(head);
            head = next;
        }
        if (head != &stub) destroyNode(head);
        if (file) std::fclose(file);
    }

    // Between the exchange and the store the chain is broken at prev, and the consumer stops there
    // until the link appears.
    void push(Node* node) {
        Node* prev = tail.exchange(node, std::memory_order_acq_rel);
        prev->next.store(node, std::memory_order_release);
    }

    /// Write every linked node; only one thread consumes at a time.
    void drain() {
        std::lock_guard<std::mutex> consumer(consumer_mutex);
        while (Node* next = head->next.load(std::memory_order_acquire)) {
            std::string line = std::move(next->line);
            // head has a successor now, so no producer can still be linking to it.
            if (head != &stub) destroyNode(head);
            head = next;
            {
                std::lock_guard<std::mutex> guard(sink_mutex);
                // The sink is called under sink_mutex, so setSink and setLogFile cannot swap it
                // mid-line. Without a sink a line is dropped but still counted as written.
                if (sink) sink(line);
            }
            written.fetch_add(1, std::memory_order_release);
        }
    }

    // Waits until lines are pending, stop is requested or the poll period passes, then drains. A
    // last drain after stop empties what remains.
    void run() {
        while (!stop_requested.load(std::memory_order_acquire)) {
            {
                std::unique_lock<std::mutex> lock(wake_mutex);
                wake.wait_for(lock, WRITER_POLL, [&] {
                    return stop_requested.load(std::memory_order_acquire) ||
                           enqueued.load(std::memory_order_acquire) > written.load(std::memory_order_acquire);
                });
            }
            drain();
        }
        drain();
    }

    // Under state_mutex only the first caller creates the thread. If thread creation fails the
    // state becomes STOPPED, and producers drain the queue themselves.
    void startWriter() {
        std::lock_guard<std::mutex> guard(state_mutex);
        if (state.load(std::memory_order_acquire) != WRITER_IDLE) return;
        try {
            writer = std::thread([this] { run(); });
            state.store(WRITER_RUNNING, std::memory_order_release);
        } catch (const std::system_error&) {
            // No thread to be had: write synchronously from now on.
            state.store(WRITER_STOPPED, std::memory_order_release);
        }
    }
};

Logger::Logger() : impl_(std::make_unique<Impl>()) {}

Logger::~Logger() { stop(); }

// Local time to the second, followed by a dot and six digits of microseconds.
std::string Logger::getTime() {
    auto now = std::chrono::system_clock::now();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[40];
    std::size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    std::snprintf(text + n, sizeof(text) - n, ".%06lld", static_cast<long long>(micros % 1000000));
    return text;
}

std::uint32_t Logger::currentThreadId() {
    // gettid is called once per thread and cached.
    thread_local std::uint32_t tid = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    return tid;
}

void Logger::beginLine(std::ostream& out, const char* tag) {
    // The width 4 applies to the comma, which yields "000,"; the thread number follows bare.
    out << getTime() << std::hex << std::setfill('0') << std::setw(4) << std::right << ','
        << foldThreadId(currentThreadId()) << std::dec << std::setw(0) << tag;
}

// A null block throws MemoryException before anything is queued. The node is pushed before
// enqueued grows, so the writer's predicate sees pending work only once the node is in place; with
// no running writer the caller drains the queue itself.
void Logger::enqueue(std::string line) {
    const Allocator* allocator = impl_->allocator.load(std::memory_order_acquire);
    void* block = allocator->allocate(sizeof(Node));
    if (block == nullptr) throw MemoryException();
    Node* node = new (block) Node();
    node->line = std::move(line);
    node->release = allocator->release;
    impl_->push(node);
    impl_->enqueued.fetch_add(1, std::memory_order_release);

    int state = impl_->state.load(std::memory_order_acquire);
    if (state == WRITER_IDLE) {
        impl_->startWriter();
        state = impl_->state.load(std::memory_order_acquire);
    }
    if (state == WRITER_RUNNING)
        impl_->wake.notify_one();
    else
        impl_->drain();
}

// Waits only for lines enqueued before the call; later lines may still be pending when it returns.
void Logger::flush() {
    long long target = impl_->enqueued.load(std::memory_order_acquire);
    for (;;) {
        impl_->drain();
        if (impl_->written.load(std::memory_order_acquire) >= target) return;
        // A producer between its tail exchange and its link holds up later lines briefly.
        std::this_thread::yield();
    }
}

// Joins the writer under state_mutex and marks it STOPPED, so later enqueues drain synchronously.
// The final drain writes lines queued while the join ran.
void Logger::stop() {
    {
        std::lock_guard<std::mutex> guard(impl_->state_mutex);
        impl_->stop_requested.store(true, std::memory_order_release);
        if (impl_->state.load(std::memory_order_acquire) == WRITER_RUNNING) {
            impl_->wake.notify_all();
            if (impl_->writer.joinable()) impl_->writer.join();
        }
        impl_->state.store(WRITER_STOPPED, std::memory_order_release);
    }
    impl_->drain();
}

// A file opened by setLogFile is closed here, since the new sink replaces the one that wrote to
// it.
void Logger::setSink(Sink sink) {
    std::lock_guard<std::mutex> guard(impl_->sink_mutex);
    impl_->sink = std::move(sink);
    if (impl_->file) {
        std::fclose(impl_->file);
        impl_->file = nullptr;
    }
}

// The file is opened in append mode before the lock is taken. Each line gets a newline and is
// flushed at once.
bool Logger::setLogFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return false;
    std::lock_guard<std::mutex> guard(impl_->sink_mutex);
    if (impl_->file) std::fclose(impl_->file);
    impl_->file = file;
    impl_->sink = [file](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fflush(file);
    };
    return true;
}

// A null allocator restores the malloc/free default.
void Logger::setAllocator(const Allocator* allocator) {
    impl_->allocator.store(allocator ? allocator : &DEFAULT_ALLOCATOR, std::memory_order_release);
}

long long Logger::linesWritten() const { return impl_->written.load(std::memory_order_acquire); }

// Built before ordinary statics, which may log while they start.
__attribute__((init_priority(201))) Logger log_inst;

}  // namespace kva
