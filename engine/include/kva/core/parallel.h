// Running independent pieces of one bulk operation on several threads.
//
// The calling thread takes part and keeps whatever it holds (a lock, the Python interpreter
// lock of a caller) for the whole run. Threads are started per run: meant for work of a
// millisecond and more, not for small loops.
#pragma once

#include <cstddef>
#include <functional>

#include "kva/core/api.h"

namespace kva::parallel {

/// Threads a run may use: the CPUs this process may run on, at least 1, at most 16.
KVA_API int workerLimit();

/// Run task(0) .. task(count - 1), each exactly once, on up to max_threads threads (at most
/// workerLimit()), and return when all are done. The exception of the lowest-numbered
/// failing task is rethrown.
KVA_API void run(std::size_t count, const std::function<void(std::size_t)>& task, int max_threads);

}  // namespace kva::parallel
