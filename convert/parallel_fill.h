// Running independent pieces of a bulk conversion on several threads.
//
// The calling thread takes part and keeps whatever it holds (the interpreter lock
// included) for the whole run, so Python objects the tasks only read cannot change or go
// away meanwhile. Tasks must not call into Python.
#pragma once

#include <cstddef>
#include <functional>

namespace converter {

/// Threads a run may use: the CPUs this process may run on, at least 1, at most 16.
int workerLimit();

/// Run task(0) .. task(count - 1), each exactly once, on up to max_threads threads (at most
/// workerLimit()), and return when all are done. The exception of the lowest-numbered
/// failing task is rethrown.
void runParallel(std::size_t count, const std::function<void(std::size_t)>& task, int max_threads);

}  // namespace converter
