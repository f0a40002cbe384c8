#pragma once
// Spurious-free range of a tone: how far the largest component other than the
// tone itself stays below it.

#include <span>

namespace vzor::test {

struct SpuriousFree {
  double rangeDb = 0.0;       // the tone over the largest other component
  double fundamentalHz = 0.0;  // bin frequency of the tone
  double spurHz = 0.0;         // bin frequency of the largest spur
};

// x's length must be a power of two. A 4-term Blackman-Harris window keeps
// the window's own leakage near -92 dB; put the tone on a bin to measure
// below that. Bins near DC and the tone's main lobe are not searched.
SpuriousFree MeasureSpuriousFree(std::span<const double> x, double toneHz, double sampleRate);

}  // namespace vzor::test
