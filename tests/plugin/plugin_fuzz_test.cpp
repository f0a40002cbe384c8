// The plug-in under a stream of host actions decoded from arbitrary bytes:
// resets at any rate and block size (NaN, infinite, 0, negative, 1 Hz,
// 1e13, INT_MAX), MIDI bytes of any value, SysEx of any length, parameter
// values of any double, transport values, idle ticks and blocks of any
// length. Whatever comes, nothing throws, the latency stays sane and every
// sample is finite.
//
// Built as a GoogleTest of seeded random streams (CI runs a few briefly) and,
// with clang and -DKELVORIN_FUZZ=ON, as the libFuzzer target fuzz_plugin.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plugin_fixture.h"

#ifndef KELVORIN_LIBFUZZER
#include <gtest/gtest.h>
#endif

namespace {

// Reads the stream; past its end every read gives 0.
class Bytes {
public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  template <class T>
  T Raw() {
    uint8_t b[sizeof(T)] = {};
    for (auto& x : b) x = U8();
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
  }
  double Double() {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double special[] = {std::nan(""), kInf, -kInf, 0.0, -0.0, 1.0, -1.0, 0.5, 1e13, -1e13, 1e308, 1e-300, 44100.0, 48000.0};
    const uint8_t pick = U8();
    return pick < std::size(special) ? special[pick] : Raw<double>();
  }
  int Int() {
    const int special[] = {0, 1, -1, 7, 64, 512, 4096, 8192, 8193, INT_MAX, INT_MIN};
    const uint8_t pick = U8();
    return pick < std::size(special) ? special[pick] : Raw<int32_t>();
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// What went wrong with the last stream, empty when nothing did.
std::string RunStream(const uint8_t* data, size_t size) {
  vzor::test::PrivateFolders();
  Bytes in(data, size);
  kit::HeadlessHost host(kit::EAPI::kAPIVST3);
  Kelvorin& k = host.PlugAs<Kelvorin>();
  host.Reset(48000.0, 64);
  for (int step = 0; in.More() && step < 64; ++step) {
    switch (in.U8() % 8) {
      case 0: {
        const double rate = in.Double();
        host.Reset(rate, in.Int());
        const int latency = k.ReportedLatency();
        if (latency <= 0 || latency >= 1000) return "latency " + std::to_string(latency) + " at rate " + std::to_string(rate);
        break;
      }
      case 1: {
        const int32_t offset = in.Int();
        const uint8_t status = in.U8(), d1 = in.U8(), d2 = in.U8();
        host.AddMidi(kit::IMidiMsg(offset, status, d1, d2));
        break;
      }
      case 2: {
        const size_t length = in.U16() % 6000;
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes) b = in.U8();
        host.AddSysEx(in.Int(), std::move(bytes));
        break;
      }
      case 3: {
        const int index = static_cast<int>(in.U16() % 330) - 5;  // a few past each end
        const double value = in.Double();
        switch (in.U8() % 3) {
          case 0: k.SetParameterValueFromHost(index, value); break;
          case 1: k.SetParameterValue(index, value); break;
          default:
            if (kit::IParam* p = k.GetParam(index)) {
              p->Set(value);
              k.OnParamChange(index);
            }
            break;
        }
        break;
      }
      case 4: {
        // Mostly short blocks; now and then one longer than any prepared size.
        const uint16_t n = in.U16();
        const int frames = (n & 0xF) == 0 ? n % 20000 : n % 1500;
        host.Process(frames);
        for (int c = 0; c < 2; ++c) {
          const auto& out = host.Output(c);
          for (int i = 0; i < frames; ++i) {
            if (!std::isfinite(out[static_cast<size_t>(i)])) {
              return "sample " + std::to_string(i) + " of a block of " + std::to_string(frames) + " at rate " +
                     std::to_string(k.GetSampleRate());
            }
          }
        }
        break;
      }
      case 5: host.Idle(); break;
      case 6: {
        const double tempo = in.Double();
        const bool running = in.U8() & 1;
        host.SetTransport(tempo, running, in.Double());
        break;
      }
      default: {
        const int32_t length = in.Int();
        const uint8_t bytes[8] = {0xF0, 0x43, 0x10, 0x24, 0x00, 0x00, 0x00, 0xF7};
        k.ProcessSysEx(kit::ISysEx(0, (length & 1) ? bytes : nullptr, length));
        break;
      }
    }
  }
  return {};
}

}  // namespace

#ifdef KELVORIN_LIBFUZZER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = RunStream(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "fuzz_plugin: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}

#else

// Seeded streams, so that a failure repeats; brief enough for every CI run.
TEST(PluginFuzz, RandomHostStreams) {
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(400);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    const std::string failure = RunStream(bytes.data(), bytes.size());
    ASSERT_TRUE(failure.empty()) << "seed " << seed << ": " << failure;
  }
}

// The streams the plug-in once failed on, kept as they were found.
TEST(PluginFuzz, KnownStreams) {
  const std::vector<std::vector<uint8_t>> streams = {
      // A reset at 1 Hz, a note, a long block.
      {0, 5, 4, 1, 0, 0x90, 0x3C, 0x64, 4, 0x00, 0x40},
      // An effect type change at an infinite rate, then blocks.
      {0, 1, 3, 3, 0x70, 0x00, 5, 2, 4, 0x10, 0x01, 4, 0x10, 0x01},
      // A reset at 1e13 with the largest block.
      {0, 8, 9, 4, 0x00, 0x20},
  };
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string failure = RunStream(streams[i].data(), streams[i].size());
    EXPECT_TRUE(failure.empty()) << "stream " << i << ": " << failure;
  }
}

#endif
