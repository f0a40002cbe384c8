#include "engine/voice_tables.h"

#include "engine/voice_params.h"

namespace vzor {

#include "engine/voice_tables_data.inc"

namespace {

// Column 0 and column 127 of bend ranges 1 to 12 semitones, as the unit
// bends: not exactly symmetric around the centre.
constexpr std::int16_t kBendEnds[13][2] = {
    {0, 0},       {-64, 63},    {-131, 129},  {-195, 192}, {-258, 255},
    {-322, 318},  {-385, 381},  {-449, 444},  {-512, 507}, {-576, 570},
    {-643, 637},  {-707, 700},  {-768, 768},
};

struct BendAnchor {
  int row;
  int column;
  std::int16_t value;
};

// Inner positions where the unit's curve leaves the straight line.
constexpr BendAnchor kBendAnchors[] = {
    {12, 1, -748}, {12, 96, 388}, {12, 126, 751},
};

// Row r runs on the straight line r x (c - 64) between its ends, with a
// dead zone of three positions around the centre.
constexpr std::array<std::array<std::int16_t, 128>, 13> BuildPitchBendTable() {
  std::array<std::array<std::int16_t, 128>, 13> table{};
  for (int r = 0; r < 13; ++r) {
    for (int c = 0; c < 128; ++c) {
      table[r][c] = static_cast<std::int16_t>(r * (c - 64));
    }
    table[r][63] = table[r][64] = table[r][65] = 0;
    table[r][0] = kBendEnds[r][0];
    table[r][127] = kBendEnds[r][1];
  }
  for (const BendAnchor& a : kBendAnchors) table[a.row][a.column] = a.value;
  return table;
}

}  // namespace

const std::array<std::array<std::int16_t, 128>, 13> PitchBendTable = BuildPitchBendTable();

}  // namespace vzor
