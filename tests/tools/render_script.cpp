// render_script <script file> <output.wav>
// Renders a script of timed MIDI messages and parameter values through the
// plug-in object (see script_render.h for the script's form) into a 32-bit
// float stereo WAV file. A test tool, not part of the product.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/script_render.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <script> <output.wav>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "render_script: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  vzor::test::RenderScript script;
  std::string error;
  if (!vzor::test::ParseRenderScript(text.str(), script, error)) {
    std::fprintf(stderr, "render_script: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const auto audio = vzor::test::RenderWithPlugin(script);
  if (!vzor::test::WriteFloatWav(argv[2], audio, error)) {
    std::fprintf(stderr, "render_script: %s\n", error.c_str());
    return 1;
  }
  std::printf("render_script: %zu frames at %.0f Hz written to %s\n", audio.left.size(), audio.rate, argv[2]);
  return 0;
}
