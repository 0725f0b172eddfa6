/*
 * Replaces the global new and delete so every allocation goes through malloc and is counted.
 * Counting uses the block's usable size, and a peak is raised alongside. The quill::bench
 * functions read both totals and restart the peak.
 */
#include "bench/PeakHeap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t n) {
    // A zero-byte request gets one byte, so new still returns a distinct pointer.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    // Adds the usable size, which can exceed n, because release subtracts that same size.
    const std::size_t now = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    // On failure peak reloads; the loop stops once the stored peak is at least now.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {}
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

namespace quill::bench {

std::size_t liveHeapBytes() { return liveBytes.load(); }
std::size_t heapPeakBytes() { return peakBytes.load(); }
void resetHeapPeak() { peakBytes = liveBytes.load(); }

}  // namespace quill::bench

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
