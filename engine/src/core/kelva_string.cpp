// Out-of-line parts of KelvaString: buffer management for texts longer than 22 bytes.
#include "kva/core/kelva_string.h"

#include <cstdlib>
#include <new>

namespace kva {

namespace {
// Bit 63 of the capacity word must stay clear: byte 23 (its top byte) tells the forms apart.
constexpr std::size_t MAX_CAPACITY = (static_cast<std::size_t>(1) << 62);

void storeLong(char* raw, char* ptr, std::size_t len, std::size_t cap) {
    std::memcpy(raw, &ptr, sizeof(ptr));
    std::memcpy(raw + 8, &len, sizeof(len));
    std::memcpy(raw + 16, &cap, sizeof(cap));
}
}  // namespace

char* KelvaString::allocateBuffer(std::size_t requested, std::size_t& granted) noexcept {
    if (requested == 0 || requested > MAX_CAPACITY) {
        granted = 0;
        return nullptr;
    }
    std::size_t rounded = (requested + 15) & ~static_cast<std::size_t>(15);
    char* p = static_cast<char*>(std::malloc(rounded));
    granted = p ? rounded : 0;
    return p;
}

void KelvaString::freeBuffer(char* buffer) noexcept { std::free(buffer); }

void KelvaString::init(const char* text, std::size_t length) {
    if (length <= MAX_INLINE) {
        std::memset(raw_, 0, sizeof(raw_));
        if (length) std::memcpy(raw_, text, length);
        raw_[23] = static_cast<char>(0x80 | length);
        return;
    }
    std::size_t granted = 0;
    char* p = allocateBuffer(length + 1, granted);
    if (!p) {
        setEmpty();
        throw std::bad_alloc();
    }
    std::memcpy(p, text, length);
    p[length] = '\0';
    storeLong(raw_, p, length, granted);
}

void KelvaString::assign(const char* text, std::size_t length) {
    if (!isShort()) {
        std::size_t cap;
        std::memcpy(&cap, raw_ + 16, sizeof(cap));
        char* p = longPtr();
        // Reuse the buffer only when the text does not overlap it in a way memmove cannot fix.
        if (length > MAX_INLINE && length + 1 <= cap) {
            std::memmove(p, text, length);
            p[length] = '\0';
            storeLong(raw_, p, length, cap);
            return;
        }
        if (length <= MAX_INLINE) {
            char tmp[MAX_INLINE];
            if (length) std::memcpy(tmp, text, length);
            freeBuffer(p);
            init(tmp, length);
            return;
        }
        // The text may live in the buffer we are about to free: allocate first.
        std::size_t granted = 0;
        char* q = allocateBuffer(length + 1, granted);
        if (!q) throw std::bad_alloc();
        std::memcpy(q, text, length);
        q[length] = '\0';
        freeBuffer(p);
        storeLong(raw_, q, length, granted);
        return;
    }
    if (length <= MAX_INLINE) {
        char tmp[MAX_INLINE];
        if (length) std::memcpy(tmp, text, length);
        init(tmp, length);
        return;
    }
    init(text, length);
}

}  // namespace kva
