// Running independent pieces of one bulk operation on several threads.
#include "kva/core/parallel.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kva::parallel {

namespace {

// The CPUs this process may run on (a container or taskset often allows fewer than the
// machine has), else the machine's count.
unsigned usableCpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace

int workerLimit() {
    // Asked once: the C library reads it from /sys on every call.
    static const int limit = static_cast<int>(std::clamp<unsigned>(usableCpus(), 1, 16));
    return limit;
}

void run(std::size_t count, const std::function<void(std::size_t)>& task, int max_threads) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    std::size_t failed_task = count;
    auto work = [&]() {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failure_mutex);
                if (i < failed_task) {
                    failed_task = i;
                    failure = std::current_exception();
                }
            }
        }
    };
    const int allowed = std::clamp(max_threads, 1, workerLimit());
    const std::size_t helpers = std::min<std::size_t>(count, static_cast<std::size_t>(allowed)) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this thread finish the tasks.
    }
    work();
    for (auto& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kva::parallel
