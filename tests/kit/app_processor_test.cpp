/*
 * Checks how AppProcessor joins device callbacks of varying length to a plug-in that works in
 * blocks of 64 frames. Each test prepares the processor, runs callbacks by hand and then looks at
 * the output buffers and at what the plug-in recorded. The plug-ins write known samples, a running
 * count or a constant, so lost frames and fade gains can be read from the output. MIDI is queued
 * between callbacks and reaches the plug-in only when a later callback runs a block.
 */
#include "kit/app_processor.h"

#include <gtest/gtest.h>

#include <vector>

#include "counting_plug.h"
#include "kit/plugin.h"

namespace {

using kit::AppProcessor;
using kit_test::CountingPlug;

// Runs one device callback of n frames with two output channels.
struct Device {
  std::vector<double> left, right;
  void Run(AppProcessor& app, int n) {
    // The preset 99 shows up frames that Process leaves unwritten, which a zero would pass off as
    // silence. Each run replaces the previous samples, so a test must copy what it wants to keep.
    left.assign(static_cast<size_t>(n), 99.0);
    right.assign(static_cast<size_t>(n), 99.0);
    double* outs[2] = {left.data(), right.data()};
    app.Process(nullptr, 0, outs, 2, n);
  }
};

TEST(AppProcessor, FeedsBlocksOf64FromAnyBufferSizeWithoutLosingFrames) {
  CountingPlug plug;
  AppProcessor app(plug);
  app.Prepare(48000);
  EXPECT_EQ(plug.GetBlockSize(), 64);
  Device dev;
  dev.Run(app, 64);  // the first callback fades in; frames after it are checked exactly
  std::vector<double> heard;
  // The sizes fall below, on and above 64, with an empty callback among them. They add up to 706
  // frames, so blocks often end in the middle of a callback and the rest must wait for the next
  // one.
  for (int n : {32, 96, 50, 64, 1, 200, 63, 65, 0, 128, 7}) {
    dev.Run(app, n);
    heard.insert(heard.end(), dev.left.begin(), dev.left.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(dev.right[static_cast<size_t>(i)], -dev.left[static_cast<size_t>(i)]);
  }
  // The first 64 frames went to the fade-in, so the count goes on at 64. One dropped or repeated
  // frame would shift each value after it.
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], 64.0 + static_cast<double>(i)) << i;
  for (int len : plug.blockLengths) EXPECT_EQ(len, 64);
  // The count is of frames rendered, not heard: the 770 frames played need at least 13 blocks,
  // which is 832.
  EXPECT_EQ(app.SampleCount(), 64 * static_cast<int64_t>(plug.blockLengths.size()));
}

TEST(AppProcessor, FadesInAtTheStartAndOutAtTheEndThenIsSilent) {
  // With a constant 1.0 from the plug-in, the sample heard is the fade gain itself.
  struct OnePlug : CountingPlug {
    void ProcessBlock(kit::sample**, kit::sample** outputs, int nFrames) override {
      for (int i = 0; i < nFrames; ++i) outputs[0][i] = outputs[1][i] = 1.0;
      ++blocks;
    }
    int blocks = 0;
  } plug;
  AppProcessor app(plug);
  app.Prepare(44100);
  Device dev;
  dev.Run(app, 128);
  // The fade spans the whole callback: frame i of 128 has gain (i + 1) / 128, so the last frame
  // reaches exactly 1.
  EXPECT_DOUBLE_EQ(dev.left[0], 1.0 / 128);
  EXPECT_DOUBLE_EQ(dev.left[127], 1.0);
  EXPECT_LT(dev.left[10], dev.left[11]);
  dev.Run(app, 128);
  EXPECT_EQ(dev.left[0], 1.0);
  app.BeginEnd();
  // BeginEnd only asks for the end. Done turns true once the next callback has played the fade-out
  // down to zero.
  EXPECT_FALSE(app.Done());
  dev.Run(app, 128);
  EXPECT_TRUE(app.Done());
  EXPECT_LT(dev.left[100], dev.left[10]);
  EXPECT_DOUBLE_EQ(dev.left[127], 0.0);
  const int blocks = plug.blocks;
  dev.Run(app, 128);
  EXPECT_EQ(plug.blocks, blocks);  // done: the plug-in is not called
  for (double v : dev.left) EXPECT_EQ(v, 0.0);
  app.Prepare(44100);  // a new stream starts again with a fade-in
  dev.Run(app, 64);
  EXPECT_FALSE(app.Done());
  // This callback has 64 frames, so the first step is 1/64 where it was 1/128 before.
  EXPECT_DOUBLE_EQ(dev.left[0], 1.0 / 64);
}

// A plug-in declaring more channels than the kit carries is cut to the kit's
// limit; device channels beyond it play silence (ASan watches the pointer
// lists).
TEST(AppProcessor, ChannelsBeyondTheKitsLimitPlaySilence) {
  struct WidePlug : kit::Plugin {
    static kit::Config Wide() {
      kit::Config c;
      c.channelIOStr = "20-20";
      return c;
    }
    WidePlug() : kit::Plugin(Wide(), {}) {}
    void ProcessBlock(kit::sample** inputs, kit::sample** outputs, int nFrames) override {
      // Indexing the inputs by output channel works because both counts are cut to the same limit.
      for (int c = 0; c < NOutChannels(); ++c)
        for (int i = 0; i < nFrames; ++i) outputs[c][i] = 1.0 + inputs[c][i];
    }
  } plug;
  EXPECT_EQ(plug.NInChannels(), kit::Processor::kMaxChannels);
  EXPECT_EQ(plug.NOutChannels(), kit::Processor::kMaxChannels);
  AppProcessor app(plug);
  app.Prepare(48000);
  constexpr int kDevice = 20;
  std::vector<std::vector<double>> in(kDevice, std::vector<double>(96, 0.0)), out(kDevice, std::vector<double>(96));
  std::vector<double*> ins, outs;
  for (int c = 0; c < kDevice; ++c) ins.push_back(in[static_cast<size_t>(c)].data()), outs.push_back(out[static_cast<size_t>(c)].data());
  // Three runs of 96 frames make 288, or four and a half blocks, so callbacks and blocks do not
  // line up. Only the last run is checked, when the fade-in is over.
  for (int run = 0; run < 3; ++run) {
    for (auto& ch : out) std::fill(ch.begin(), ch.end(), 99.0);
    app.Process(ins.data(), kDevice, outs.data(), kDevice, 96);
  }
  for (int c = 0; c < kDevice; ++c)
    for (double v : out[static_cast<size_t>(c)]) ASSERT_EQ(v, c < kit::Processor::kMaxChannels ? 1.0 : 0.0) << c;
}

TEST(AppProcessor, MidiInputIsSortedQueuedAndDeliveredAtTheNextBlock) {
  CountingPlug plug;
  AppProcessor app(plug);
  app.Prepare(48000);
  const uint8_t noteOn[3] = {0x90, 60, 100};
  const uint8_t program[2] = {0xC0, 5};
  const uint8_t sysex4[4] = {0xF0, 0x43, 0x00, 0xF7};
  std::vector<uint8_t> sysex512(512, 0x01), sysex513(513, 0x01);
  EXPECT_TRUE(app.QueueMidiInput(noteOn, 3));
  EXPECT_TRUE(app.QueueMidiInput(program, 2));
  EXPECT_TRUE(app.QueueMidiInput(sysex4, 4));
  EXPECT_TRUE(app.QueueMidiInput(sysex512.data(), 512));
  EXPECT_FALSE(app.QueueMidiInput(sysex513.data(), 513));
  EXPECT_FALSE(app.QueueMidiInput(noteOn, 0));
  // A device's malformed bytes never reach the plug-in.
  const uint8_t badData[3] = {0xB0, 0xFB, 0x00};
  const uint8_t cut[2] = {0x90, 60};
  // 0xFB has its top bit set and so cannot be a data byte, and the note-on lacks its velocity.
  EXPECT_FALSE(app.QueueMidiInput(badData, 3));
  EXPECT_FALSE(app.QueueMidiInput(cut, 2));
  EXPECT_TRUE(plug.midi.empty());
  Device dev;
  dev.Run(app, 64);
  // Only the two accepted short messages arrive; the refused ones leave no trace.
  ASSERT_EQ(plug.midi.size(), 2u);
  EXPECT_EQ(plug.midi[0].mStatus, 0x90);
  EXPECT_EQ(plug.midi[0].mData2, 100);
  EXPECT_EQ(plug.midi[1].mStatus, 0xC0);
  EXPECT_EQ(plug.midi[1].mData2, 0);  // absent byte
  EXPECT_EQ(plug.sysexSizes, (std::vector<int>{4, 512}));

  // 32 short and 4 SysEx messages wait at most.
  int shortOk = 0, sysexOk = 0;
  for (int i = 0; i < 40; ++i) shortOk += app.QueueMidiInput(noteOn, 3) ? 1 : 0;
  for (int i = 0; i < 6; ++i) sysexOk += app.QueueMidiInput(sysex4, 4) ? 1 : 0;
  EXPECT_EQ(shortOk, 32);
  EXPECT_EQ(sysexOk, 4);
  app.SetExiting();
  dev.Run(app, 64);
  // The 2 messages from before and the 32 that were waiting: SetExiting refuses new input but
  // still lets queued messages through.
  EXPECT_EQ(plug.midi.size(), 34u);
  EXPECT_FALSE(app.QueueMidiInput(noteOn, 3));
}

}  // namespace
