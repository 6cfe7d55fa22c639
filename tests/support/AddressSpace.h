#pragma once

// Holding a process's address space short, to see what code does when
// memory runs out. Only for child processes of death tests: the limit
// applies to the whole process, and AddressSanitizer needs more than it.

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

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

} // namespace torvik::testing
