// Counts every allocation of the process while the plug-in's audio entry
// points run: the render must allocate nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "kit/make_plug.h"
#include "plugin_fixture.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <execinfo.h>
#include <unistd.h>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void Count() {
  if (!gCounting.load(std::memory_order_relaxed)) return;
  if (gAllocations.fetch_add(1, std::memory_order_relaxed) == 0) {
    // Show where the first one came from.
    void* frames[32];
    backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
  }
}
void* Allocate(std::size_t size) {
  Count();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
  Count();
  const auto a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace vzor {
namespace {

// Ten seconds of notes, controllers, pitch bend, pressure and SysEx at
// 48 kHz in 64-frame blocks over 32 voices and a delay; for the last seconds
// an arpeggiator takes the notes, and a polyphony change comes in between.
TEST(NoAllocation, TenSecondsOfBusyRendering) {
  test::PrivateFolders();
  std::unique_ptr<kit::Plugin> plugin(MakePlug(kit::InstanceInfo{kit::EAPI::kAPIVST3}));
  auto& k = static_cast<Kelvorin&>(*plugin);
  k.Reset(48000.0, 64);
  k.SetParameterValue(FxTypeParam(0), 4.0 / 15.0);  // a delay in slot 1
  k.SetParameterValue(kParamPolyphony, 1.0);        // 32 voices
  std::vector<double> left(64), right(64);
  double* outs[2] = {left.data(), right.data()};
  const uint8_t sysex[] = {0xF0, 0x43, 0x10, 0x24, 0x07, 0x01, 0xF7};

  gAllocations = 0;
  gCounting = true;
  const int blocks = 48000 * 10 / 64;
  for (int block = 0; block < blocks; ++block) {
    if (block == blocks / 2 || block == blocks * 3 / 4) {
      // Changes from the editor (the UI thread's work is not counted).
      gCounting = false;
      if (block == blocks / 2) {
        k.SetParameterValue(FxTypeParam(1), 12.0 / 15.0);
      } else {
        k.SetParameterValue(kParamPolyphony, 0.0);
      }
      gCounting = true;
    }
    const int note = 36 + (block * 7) % 60;
    k.ProcessMidiMsg(kit::IMidiMsg::NoteOn(block % 16, note, 1 + block % 127, block % 64));
    k.ProcessMidiMsg(kit::IMidiMsg::NoteOff(block % 16, note - 14, 0, (block * 3) % 64));
    k.ProcessMidiMsg(kit::IMidiMsg::ControlChange(0, 1 + block % 8, block % 128, 7));
    k.ProcessMidiMsg(kit::IMidiMsg(20, 0xE0, static_cast<uint8_t>(block % 128), 64));
    k.ProcessMidiMsg(kit::IMidiMsg(30, 0xD0, static_cast<uint8_t>(block % 128), 0));
    if (block % 50 == 0) k.ProcessSysEx(kit::ISysEx(5, sysex, sizeof sysex));
    if (block % 400 == 0) k.ProcessMidiMsg(kit::IMidiMsg::ControlChange(0, 123, 0, 40));
    k.ProcessBlock(nullptr, outs, 64);
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
}

TEST(NoAllocation, DenormalsAreFlushedInsideTheBlockOnly) {
#if defined(__x86_64__) || defined(__SSE2__)
  test::PluginHost p;
  const unsigned before = _mm_getcsr();
  ASSERT_EQ(before & 0x8040u, 0u);
  p.Render(64);
  EXPECT_EQ(p.plug().LastBlockFloatMode() & 0x8040u, 0x8040u);
  EXPECT_EQ(_mm_getcsr(), before);
#else
  GTEST_SKIP() << "no MXCSR on this processor";
#endif
}

}  // namespace
}  // namespace vzor
