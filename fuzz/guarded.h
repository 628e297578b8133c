// Buffers with guard bytes on both sides, checked after every library call,
// so that a write even one byte outside a record, text or destination aborts.
#ifndef DUZOZI16_FUZZ_GUARDED_H
#define DUZOZI16_FUZZ_GUARDED_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr size_t GUARD_BYTES = 64;
constexpr unsigned char GUARD_FILL = 0xA5;

struct Guarded {
    unsigned char *block = nullptr;
    size_t size = 0;

    explicit Guarded(size_t bytes, unsigned char fill = 0) : size(bytes) {
        block = static_cast<unsigned char *>(std::malloc(bytes + 2 * GUARD_BYTES));
        std::memset(block, GUARD_FILL, GUARD_BYTES);
        std::memset(block + GUARD_BYTES, fill, bytes);
        std::memset(block + GUARD_BYTES + bytes, GUARD_FILL, GUARD_BYTES);
    }
    // A zero-terminated copy of data[0..length).
    static Guarded text(const uint8_t *data, size_t length) {
        Guarded g(length + 1);
        if (length) std::memcpy(g.bytes(), data, length);
        g.bytes()[length] = 0;
        return g;
    }
    Guarded(Guarded &&other) noexcept : block(other.block), size(other.size) {
        other.block = nullptr;
    }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    ~Guarded() { std::free(block); }

    unsigned char *bytes() { return block + GUARD_BYTES; }
    char *chars() { return reinterpret_cast<char *>(bytes()); }
    template <typename T>
    T *as() {
        return reinterpret_cast<T *>(bytes());
    }

    // Aborts when a guard byte changed.
    void check(const char *what) const {
        for (size_t i = 0; i < GUARD_BYTES; ++i) {
            if (block[i] != GUARD_FILL || block[GUARD_BYTES + size + i] != GUARD_FILL) {
                std::fprintf(stderr, "guard bytes around %s overwritten\n", what);
                std::abort();
            }
        }
    }
};

// Reads the fuzz input as a sequence of fields.
struct FuzzInput {
    const uint8_t *data;
    size_t size;

    uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    // Bytes up to the next separator byte 0x00 (or the end), with bytes 0 removed.
    Guarded field() {
        size_t n = 0;
        while (n < size && data[n] != 0) ++n;
        Guarded g = Guarded::text(data, n);
        data += n;
        size -= n;
        if (size) {
            ++data;
            --size;
        }
        return g;
    }
    bool empty() const { return size == 0; }
};

#endif  // DUZOZI16_FUZZ_GUARDED_H
