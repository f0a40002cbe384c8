// Renders one fixed chip load for callgrind (see callgrind.sh): the set-up
// runs first, then RenderMeasured renders the measured samples, and only that
// function is counted.
//
//   chip_render_load <busy channels 0..8> <modulated 0|1> <samples> [feedback 3|0|37]
#include <array>
#include <cstdio>
#include <cstdlib>

#include "chip_load.h"

namespace {

class Host : public ymfm::ymfm_interface {};

// Out of line and exported under a plain name, so that callgrind can count
// exactly this call and what it calls.
extern "C" __attribute__((noinline)) int32_t RenderMeasured(ymfm::ym2414& chip, uint32_t samples) {
  std::array<ymfm::ym2414::output_data, 64> buffer;
  int32_t sum = 0;
  for (uint32_t done = 0; done < samples; done += uint32_t(buffer.size())) {
    chip.generate(buffer.data(), uint32_t(buffer.size()));
    for (auto const& frame : buffer) sum += frame.data[0] ^ frame.data[1];
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <busy channels 0..8> <modulated 0|1> <samples> [feedback 3|0|37]\n", argv[0]);
    return 2;
  }
  chip_bench::Load load;
  load.busy_channels = std::atoi(argv[1]);
  load.modulated = std::atoi(argv[2]) != 0;
  long const samples = std::atol(argv[3]);
  bool const feedback_known = argc == 4 || chip_bench::ParseFeedback(std::atol(argv[4]), load.feedback);
  if (load.busy_channels < 0 || load.busy_channels > 8 || samples <= 0 || samples % 64 != 0 || !feedback_known) {
    std::fprintf(stderr, "busy channels 0..8, samples a positive multiple of 64, feedback 3, 0 or 37\n");
    return 2;
  }
  Host host;
  ymfm::ym2414 chip(host);
  chip_bench::SetUp(chip, load);
  std::printf("%d\n", RenderMeasured(chip, uint32_t(samples)));
  return 0;
}
