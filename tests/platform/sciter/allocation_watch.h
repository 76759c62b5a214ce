// The largest single allocation a piece of code makes: this program's
// operator new records it while a watch is alive (one at a time, on one
// thread).
#pragma once

#include <cstddef>

class AllocationWatch {
  public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // The largest size asked of operator new since the watch began.
    size_t largest() const;
};
