// The audio side of the Performance hand-over (adopting a publication,
// consuming 256 edits, publishing a snapshot) allocates nothing and takes no
// lock. Locks are counted by standing in for the pthread mutex calls made
// while a plug-in's audio scope is active on the calling thread.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "alloc/counting_allocator.h"
#include "plugin/audio_thread_scope.h"
#include "plugin_fixture.h"

namespace {
std::atomic<long> gAudioLocks{0};

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  static const auto real = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  if (vzor::tAudioOwner != nullptr) gAudioLocks.fetch_add(1, std::memory_order_relaxed);
  return real(mutex);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  static const auto real = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  if (vzor::tAudioOwner != nullptr) gAudioLocks.fetch_add(1, std::memory_order_relaxed);
  return real(mutex);
}

namespace vzor {
namespace {

TEST(PerformanceIntake, LockCounterSeesLocksInTheAudioScope) {
  std::mutex m;
  const long before = gAudioLocks.load();
  {
    AudioThreadScope scope(&m);
    std::lock_guard<std::mutex> lock(m);
  }
  std::lock_guard<std::mutex> outside(m);
  EXPECT_EQ(gAudioLocks.load() - before, 1);
}

TEST(PerformanceIntake, AdoptConsumeAndSnapshotWithoutAllocationOrLock) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  std::vector<double> left(64), right(64);
  double* outs[2] = {left.data(), right.data()};
  for (int round = 0; round < 3; ++round) {
    {
      std::lock_guard<std::mutex> lock(k.StateMutex());
      PerformanceModel& m = k.Model();
      auto state = std::make_unique<PerformanceState>();
      state->pced.parts[0].maxNotes = 8;
      m.activePerformance = *state;
      m.performanceActive = true;
      m.performanceGeneration = k.PublishPerformance(*state, true);
    }
    for (int i = 0; i < 256; ++i) {
      PerformanceCommand c;
      c.kind = i % 3 == 0 ? kCmdVolume : i % 3 == 1 ? kCmdPan : kCmdEffectData;
      c.part = i % 8;
      c.param = c.kind == kCmdEffectData ? 7 + i % 48 : -1;
      c.value = i % 50;
      ASSERT_EQ(k.SubmitUiPerformanceCommand(c, ""), 0);
    }
    const long locksBefore = gAudioLocks.load();
    alloc_test::AllocationCounter counter;
    k.ProcessBlock(nullptr, outs, 64);
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_EQ(gAudioLocks.load() - locksBefore, 0);
    EXPECT_EQ(k.AppliedSequence(), k.PerformanceCommands().PushCount());
    EXPECT_TRUE(k.AudioSnapshots().HasNewData());
    k.OnIdle();
  }
}

// One controller drives every target there is (160 parameters, both preset
// steps, 32 mixer functions) in Performance mode, and serves learning: the
// audio thread's handling takes no lock and allocates nothing, in each
// take-over mode and while learning.
TEST(MidiMapAudio, HandleCcTakesNoLockAndAllocatesNothing) {
  test::PluginHost p;
  Kelvorin& k = p.plug();
  std::vector<double> left(64), right(64);
  double* outs[2] = {left.data(), right.data()};
  k.ActivatePerformance(PerformanceState{}, "", false);
  k.ProcessBlock(nullptr, outs, 64);
  ASSERT_TRUE(k.PerformanceModeOnAudio());
  MidiMap& map = k.LearnMap();
  for (int i = 0; i < MidiMap::kParamTargets; ++i) map.SetParamCc(i, 20);
  for (int s = 0; s < MidiMap::kStepSlots; ++s) map.SetActionCc(s, 20);
  for (int t = 0; t < MidiMap::kMixerSlots; ++t) map.SetPerformanceCc(t, 20);
  const double before = k.GetParam(5)->Value();
  // The three take-over modes, then learning with a target selected.
  for (int mode : {int{MidiMap::kJump}, int{MidiMap::kPickup}, int{MidiMap::kScale}, -1}) {
    if (mode < 0) {
      map.OnLearnRequest(R"({"op":"setActive","active":true})");
      map.OnLearnRequest(R"({"op":"selectTarget","paramIdx":5})");
    } else {
      map.SetKnobMode(mode);
    }
    map.ResetAllTakeovers();
    const long locksBefore = gAudioLocks.load();
    alloc_test::AllocationCounter counter;
    {
      AudioThreadScope scope(&k);
      for (int n = 0; n < 20000; ++n) map.HandleCc(20, (n * 37) % 128);
    }
    EXPECT_EQ(counter.Count(), 0) << "mode " << mode;
    EXPECT_EQ(gAudioLocks.load() - locksBefore, 0) << "mode " << mode;
  }
  EXPECT_NE(k.GetParam(5)->Value(), before);  // the controller did drive the parameters
}

}  // namespace
}  // namespace vzor
