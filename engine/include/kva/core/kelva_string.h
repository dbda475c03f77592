// KelvaString: the engine's 24-byte string with an inline form for up to 22 bytes.
//
// Layout: short form keeps the bytes, a NUL, and byte 23 = length | 0x80. Long form keeps
// {pointer, length, capacity} with bit 63 of capacity clear, so byte 23 tells the forms
// apart. Zero bytes inside the text belong to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kva {

class KelvaString {
public:
    static constexpr std::size_t MAX_INLINE = 22;

    KelvaString() noexcept { setEmpty(); }
    KelvaString(const char* text, std::size_t length) { init(text, length); }
    explicit KelvaString(const char* text) { init(text, text ? std::strlen(text) : 0); }
    explicit KelvaString(std::string_view text) { init(text.data(), text.size()); }
    KelvaString(const KelvaString& o) { init(o.data(), o.size()); }
    KelvaString(KelvaString&& o) noexcept {
        std::memcpy(raw_, o.raw_, sizeof(raw_));
        o.setEmpty();
    }
    ~KelvaString() { freeLong(); }

    KelvaString& operator=(const KelvaString& o) {
        if (this != &o) assign(o.data(), o.size());
        return *this;
    }
    KelvaString& operator=(KelvaString&& o) noexcept {
        if (this != &o) {
            freeLong();
            std::memcpy(raw_, o.raw_, sizeof(raw_));
            o.setEmpty();
        }
        return *this;
    }
    KelvaString& operator=(std::string_view text) {
        assign(text.data(), text.size());
        return *this;
    }

    /// Replace the text; reuses a long buffer when it is big enough.
    void assign(const char* text, std::size_t length);
    /// Drop the text and any buffer.
    void clear() noexcept {
        freeLong();
        setEmpty();
    }

    bool isShort() const noexcept { return (raw_[23] & 0x80) != 0; }
    const char* data() const noexcept { return isShort() ? raw_ : longPtr(); }
    char* data() noexcept { return isShort() ? raw_ : longPtr(); }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return isShort() ? (raw_[23] & 0x7F) : longLen(); }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(data(), size()); }
    operator std::string_view() const noexcept { return view(); }

    bool operator==(const KelvaString& o) const noexcept { return view() == o.view(); }
    bool operator!=(const KelvaString& o) const noexcept { return view() != o.view(); }
    bool operator<(const KelvaString& o) const noexcept { return view() < o.view(); }

    /// Allocate at least `requested` bytes for a long text; reports the granted capacity.
    /// Returns null when memory is exhausted.
    static char* allocateBuffer(std::size_t requested, std::size_t& granted) noexcept;
    static void freeBuffer(char* buffer) noexcept;

    /// The raw 24 bytes (tests inspect the layout).
    const unsigned char* bytes() const noexcept { return reinterpret_cast<const unsigned char*>(raw_); }

private:
    void init(const char* text, std::size_t length);
    void setEmpty() noexcept {
        std::memset(raw_, 0, sizeof(raw_));
        raw_[23] = static_cast<char>(0x80);
    }
    void freeLong() noexcept {
        if (!isShort()) freeBuffer(longPtr());
    }
    char* longPtr() const noexcept {
        char* p;
        std::memcpy(&p, raw_, sizeof(p));
        return p;
    }
    std::size_t longLen() const noexcept {
        std::size_t n;
        std::memcpy(&n, raw_ + 8, sizeof(n));
        return n;
    }

    alignas(8) char raw_[24];
};
static_assert(sizeof(KelvaString) == 24);

}  // namespace kva
