// ByteArrayCodeBuffer: a growable byte sink that values write their code form into.
#pragma once

#include <cstddef>
#include <string>

namespace kva {

class ByteArrayCodeBuffer {
public:
    /// Append len bytes.
    void write(const char* bytes, std::size_t len) { data_.append(bytes, len); }
    const std::string& data() const noexcept { return data_; }
    std::size_t size() const noexcept { return data_.size(); }
    void clear() noexcept { data_.clear(); }

private:
    std::string data_;
};

}  // namespace kva
