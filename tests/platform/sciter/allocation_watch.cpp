// Replaces the program's operator new and delete (every form without an
// alignment; the aligned ones keep the library's own pairing) with malloc
// and free, noting the largest size asked while a watch is alive.
#include "allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largestSize{0};

void* allocate(size_t size) noexcept {
    if (watching && size > largestSize)
        largestSize = size;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

AllocationWatch::AllocationWatch() {
    largestSize = 0;
    watching = true;
}

AllocationWatch::~AllocationWatch() {
    watching = false;
}

size_t AllocationWatch::largest() const {
    return largestSize;
}

void* operator new(size_t size) {
    void* p = allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* operator new[](size_t size) {
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
