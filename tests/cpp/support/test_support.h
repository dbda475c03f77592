// Helpers shared by every C++ test area.
#pragma once

#include <filesystem>

namespace kva::test {

/// Create a fresh empty directory under the system temporary folder; remove it with its
/// contents on destruction. For tests that write files (storage, logs, marshalling).
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kva::test
