// Choosing types, bypassing, handing over changes and processing run on the
// audio thread and must never allocate. Global operator new is replaced in
// this executable to count allocations while a window is open.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "dsp/effect_type.h"
#include "dsp/fx_handover.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace vzor::dsp;

class AllocationWindow {
public:
    AllocationWindow() {
        allocations.store(0);
        counting.store(true);
    }
    ~AllocationWindow() { counting.store(false); }
    long count() const { return allocations.load(); }
};

TEST(EffectChainAllocation, AudioThreadOperationsNeverAllocate) {
    auto chain = std::make_unique<EffectChain>();
    auto handover = std::make_unique<FxHandover>();
    handover->prepareChain(*chain, 48000.0);  // the one step that may allocate

    const double values[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    long seen = 0;
    {
        AllocationWindow window;
        for (int t = 0; t < kEffectTypeChoices; ++t) {
            for (int s = 0; s < EffectChain::kSlotCount; ++s) {
                chain->setType(s, static_cast<std::uint8_t>(t));
                chain->slot(s).resetCurrent();
                chain->setSlotParameters(s, values);
                chain->setParameter(s, 3, 0.9);
                chain->setBypass(s, (t + s) % 2 == 0);
                handover->requestType(s, static_cast<std::uint8_t>((t + 1) % 16));
                handover->requestValue(s, t % 8, 0.5);
                handover->requestBypass(s, t % 3 == 0);
            }
            handover->requestResetCurrent();
            handover->reconcile(*chain);
            chain->setTempo(100.0 + t);
            (void)chain->activeArpeggiator();
            for (int n = 0; n < 256; ++n) {
                double l = 0.3, r = -0.3;
                chain->process(l, r);
            }
            chain->resetCurrent();
        }
        seen = window.count();
    }
    EXPECT_EQ(seen, 0);
}

TEST(EffectChainAllocation, TheCounterSeesAllocations) {
    long seen = 0;
    {
        AllocationWindow window;
        auto p = std::make_unique<int>(3);
        seen = window.count();
    }
    EXPECT_EQ(seen, 1);
}

}  // namespace
