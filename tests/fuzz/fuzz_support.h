// Shared by the fuzz targets: storage of an exact size, a reader that takes values from the
// fuzz input, and the check that stops the run with a message.
#ifndef CON32_FUZZ_SUPPORT_H
#define CON32_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#define FUZZ_CHECK(condition)                                                             \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                       \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// Heap storage of exactly size bytes, so that AddressSanitizer reports any access that reaches
// outside it. A size of 0 gives storage that no access may touch.
class ExactStorage {
public:
    explicit ExactStorage(size_t size) : bytes_(new char[size]), size_(size) {}
    ExactStorage(size_t size, const std::string& content) : ExactStorage(size) {
        for (size_t i = 0; i < size; ++i) bytes_[i] = i < content.size() ? content[i] : '#';
    }
    char* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    std::string str() const { return std::string(bytes_.get(), size_); }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

// The fuzz input taken front to back; every value is 0 once it runs out.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    uint8_t Byte() {
        if (left_ == 0) return 0;
        --left_;
        return *data_++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    // Up to n bytes as text.
    std::string Take(size_t n) {
        if (n > left_) n = left_;
        std::string s(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        left_ -= n;
        return s;
    }
    std::string Rest() { return Take(left_); }
    size_t Left() const { return left_; }

private:
    const uint8_t* data_;
    size_t left_;
};

#endif
