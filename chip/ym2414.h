// The YM2414 (OPZ) chip: an address latch in front of the FM engine.
//
// A host derives from ymfm_interface and owns one chip built on it:
//
//   class Host : public ymfm::ymfm_interface { ... ymfm::ym2414 chip{*this}; };
//   chip.reset();
//   chip.write_address(0x20); chip.write_data(0x87);   // registers 0x00..0xFF
//   chip.WriteChipRegister(0x100 + op, wave_fine);      // 0x100..0x18F directly
//   chip.keyonoff(channel, 0x0F);                       // all four operators
//   chip.generate(frames, n);                           // 16-bit pairs
//
// Everything runs on the caller's thread; the only shared state is the
// read-only float table set, built once by the first chip constructed.
#pragma once

#include <cstdint>

#include "chip/fm_engine.h"
#include "chip/opz_dac.h"
#include "chip/ymfm_interface.h"

namespace ymfm {

class ym2414 {
 public:
  static constexpr uint32_t CLOCK = 3579545;
  static constexpr uint32_t CLOCKS_PER_SAMPLE = 64;
  static constexpr double SAMPLE_RATE = double(CLOCK) / CLOCKS_PER_SAMPLE;  // 55,930.390625 Hz
  static constexpr uint32_t CHANNELS = opz_registers::CHANNELS;
  static constexpr uint32_t REGISTERS = opz_registers::REGISTERS;

  using output_data = fm_output;  // output 0, output 1 (16-bit results)

  // The interface learns its engine; the shared float tables are built if no
  // chip has built them yet. Call reset() before use.
  explicit ym2414(ymfm_interface& intf);

  void reset();

  void write_address(uint8_t address) { m_address = address; }
  // Writes the latched register; the control-output bits of 0x1B go to the
  // interface's external write.
  void write_data(uint8_t data);

  // Direct write into the register file (0x000..0x18F), without the latch,
  // the external write or the busy time. Registers from 0x190 are ignored.
  void WriteChipRegister(uint32_t reg, uint8_t data);

  // Key entry for a channel: bit 0 O1 (slot 0), bit 1 O2 (slot 2), bit 2 O3
  // (slot 1), bit 3 O4 (slot 3); a clear bit keys that operator off.
  void keyonoff(uint32_t channel, uint32_t keybits) { m_fm.keyonoff(channel, keybits); }

  void generate(output_data* output, uint32_t numsamples);
  // Instead of the outputs, each channel's captured output after each
  // sample, channel ch's of sample j into channel_output[ch * stride + j].
  void generate_channels(int32_t* channel_output, uint32_t stride, uint32_t numsamples) {
    m_fm.generate_channels(channel_output, stride, numsamples);
  }
  // Every sample of the last generate was 0.
  bool silent() const { return m_fm.silent(); }

  // External LFO position (lfo 0 = LFO 1, 1 = LFO 2).
  void set_lfo_position(uint32_t lfo, bool enable, uint8_t am_position, uint8_t pm_position);

  // Per-channel capture of the channel outputs of every generated sample.
  void set_capture(bool on) { m_fm.regs().set_capture(on); }
  bool capture() const { return m_fm.regs().capture(); }
  int32_t captured_output(uint32_t channel) const;

  uint8_t address() const { return m_address; }
  opz_engine& engine() { return m_fm; }
  const opz_engine& engine() const { return m_fm; }

 private:
  uint8_t m_address = 0;
  opz_engine m_fm;
};

}  // namespace ymfm
