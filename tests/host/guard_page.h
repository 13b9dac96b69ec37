// Two pages of memory: the first readable and filled with the low byte of each offset, the
// second inaccessible, so reads that reach the boundary fault.
#ifndef CON32_TEST_GUARD_PAGE_H
#define CON32_TEST_GUARD_PAGE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

class GuardPage {
public:
    GuardPage() {
        size_ = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
        void* p =
            mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (!base_) return;
        for (uint32_t i = 0; i < size_; ++i) base_[i] = static_cast<uint8_t>(i);
        if (mprotect(base_ + size_, size_, PROT_NONE) != 0) {
            munmap(base_, 2 * size_);
            base_ = nullptr;
        }
    }
    ~GuardPage() {
        if (base_) munmap(base_, 2 * size_);
    }
    GuardPage(const GuardPage&) = delete;
    GuardPage& operator=(const GuardPage&) = delete;

    bool ok() const { return base_ != nullptr; }
    // The first byte that cannot be read.
    uint8_t* boundary() const { return base_ + size_; }

private:
    uint8_t* base_ = nullptr;
    uint32_t size_ = 0;
};

#endif
