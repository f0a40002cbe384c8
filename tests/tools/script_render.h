#pragma once
// Drives the plug-in object through the headless host from a small text
// script of timed MIDI messages and parameter values, and keeps what it
// renders. Used by the audio tests and by the render_script tool.
//
// Script lines (blank lines and text after '#' are ignored):
//   rate <Hz>                 host sample rate (default 48000)
//   block <frames>            host block size (default 64)
//   length <time>             how much to render (default 1s)
//   tempo <bpm>               the host's tempo (default 120)
//   transport <beat>          the transport runs, from that beat at frame 0
//                             (default: stopped at beat 0)
//   <time> note_on <channel 1-16> <note> <velocity>
//   <time> note_off <channel> <note>
//   <time> cc <channel> <controller> <value>
//   <time> bend <channel> <value -8192..8191>
//   <time> pressure <channel> <value>
//   <time> program <channel> <program>
//   <time> param <index> <real value>    set as host automation
// A time is a frame count ("4800") or seconds ("0.1s"), at most an hour.
// MIDI is placed at its frame; a parameter takes effect at the start of the
// block that holds it.

#include <cstdint>
#include <string>
#include <vector>

namespace vzor::test {

struct ScriptEvent {
  enum Kind { kMidi, kParam } kind = kMidi;
  int64_t frame = 0;
  uint8_t status = 0, data1 = 0, data2 = 0;  // kMidi
  int param = 0;                              // kParam
  double value = 0.0;
};

struct RenderScript {
  double rate = 48000.0;
  int block = 64;
  int64_t length = 48000;
  double tempo = 120.0;
  bool transport = false;
  double beat = 0.0;  // where a running transport starts
  std::vector<ScriptEvent> events;  // in order of their frames after parsing
};

// False with a message naming the line for text that is not a script.
bool ParseRenderScript(const std::string& text, RenderScript& out, std::string& error);

struct RenderedAudio {
  double rate = 0.0;
  std::vector<float> left;
  std::vector<float> right;
};

RenderedAudio RenderWithPlugin(const RenderScript& script);

// A 32-bit float stereo WAV file.
bool WriteFloatWav(const std::string& path, const RenderedAudio& audio, std::string& error);

}  // namespace vzor::test
