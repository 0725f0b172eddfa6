// A step of a full pane, with the renderer's per-frame work on its lists (strokes drained into
// stroke records, drops into drop records), allocates nothing once the lists have grown.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "scenes/rainywindow/RainRecords.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t n) {
    if (counting) ++allocations;
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quill {
namespace {

TEST(RainGlassStep, AFullPaneStepsWithoutAllocating) {
    RainPane pane(16.0f / 9.0f, 1.0f, 0);
    std::vector<DropGPU> drops;
    std::vector<StrokeGPU> strokes;
    drops.reserve(RainGlass::maxDrops);
    strokes.reserve(RainGlass::maxDrops);
    const auto frame = [&](int k) {
        pane.stepTo(40.0 + k / 30.0, 1.0f);
        pane.glass.drainStrokes([&](const std::vector<WipeStroke>& s) { fillRecords(s, strokes); });
        fillRecords(pane.glass.drops, drops);
    };
    for (int k = 0; k < 60; ++k) frame(k);
    ASSERT_GE(pane.glass.drops.size(), RainGlass::maxDrops - 20) << "the pane is full";

    allocations = 0;
    counting = true;
    for (int k = 60; k < 360; ++k) frame(k);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GE(pane.glass.drops.size(), RainGlass::maxDrops - 20);
}

}  // namespace
}  // namespace quill
