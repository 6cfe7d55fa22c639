#pragma once

// Holding a process's address space short, to see what code does when
// memory runs out. Only for child processes of death tests: the limit
// applies to the whole process, and AddressSanitizer needs more than it.

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace torvik::testing {

inline std::size_t addressSpaceInUse()
{
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * std::size_t(sysconf(_SC_PAGESIZE));
}

// Allows `headroom` bytes beyond what is in use now, until destroyed.
class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(std::size_t headroom)
    {
        getrlimit(RLIMIT_AS, &original);
        rlimit tight = original;
        tight.rlim_cur = addressSpaceInUse() + headroom;
        setrlimit(RLIMIT_AS, &tight);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &original); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

  private:
    rlimit original{};
};

// size bytes that end exactly where an inaccessible page begins: a read or
// write one byte past them faults at once, without a sanitizer.
class GuardedBytes {
  public:
    explicit GuardedBytes(std::size_t size) : size_(size)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t used = (size + page - 1) / page * page;
        mapped_ = used + page;
        void* memory = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::runtime_error("cannot map guarded memory");
        base_ = static_cast<std::uint8_t*>(memory);
        mprotect(base_ + used, page, PROT_NONE);
        data_ = base_ + used - size;
    }
    ~GuardedBytes() { munmap(base_, mapped_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    std::size_t size_;
    std::size_t mapped_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

} // namespace torvik::testing
