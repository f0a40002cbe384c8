// The FM core of the OPZ: an engine over a register file, with 8 channels of
// 4 operators each. The engine is generic over its register type in the way
// the chip family is organised; only opz_registers is instantiated.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "chip/opz_registers.h"
#include "chip/opz_wave_tables.h"
#include "chip/ymfm_interface.h"

namespace ymfm {

template <class RegisterType> class fm_engine_base;

enum envelope_state : uint8_t {
  EG_ATTACK = 1,
  EG_DECAY = 2,
  EG_SUSTAIN = 3,
  EG_RELEASE = 4,
  EG_REVERB = 5,
};

// What an operator derives from the registers at each prepare.
struct opz_operator_cache {
  // Real steps are multiples of 4, so 1 can mark a step computed per sample.
  static constexpr uint32_t PHASE_STEP_DYNAMIC = 1;

  uint32_t phase_step = 0;
  uint32_t total_level = 0;   // TL x 8, in 10-bit attenuation units
  uint32_t block_freq = 0;    // key code << 6 | fraction
  int32_t detune = 0;         // DT1 in phase-step units
  uint32_t multiple = 0;      // in sixteenths, FINE included
  uint32_t eg_sustain = 0;    // 10-bit attenuation where decay becomes sustain
  std::array<uint8_t, 6> eg_rate{};  // effective rates, indexed by envelope_state
  uint8_t eg_shift = 0;
  // Register fields read while rendering.
  uint8_t waveform = 0;
  uint8_t detune1_field = 0;
  uint8_t detune2 = 0;
  bool fixed = false;
  bool am_enable = false;
};

// Phase step for a block-and-frequency value moved by delta 1/64 semitones,
// before detune and multiple. Saturates at the table's ends when the block
// leaves 0..7.
uint32_t opz_keycode_step(uint32_t block_freq, int32_t delta);

template <class RegisterType>
class fm_operator {
 public:
  fm_operator(fm_engine_base<RegisterType>& owner, uint32_t opoffs);

  void reset();
  uint32_t opoffs() const { return m_opoffs; }
  uint32_t choffs() const { return m_choffs; }
  void set_choffs(uint32_t choffs) { m_choffs = choffs; }

  // The live key flag, taken over at the next prepare.
  void set_key_live(bool on) { m_key_live = on; }

  // Refreshes the cache and applies the live key flag; returns whether the
  // operator is still audible (anything but a quiet reverb tail).
  bool prepare();

  void clock_envelope(uint32_t env_counter);
  void clock_phase(uint32_t pm_packed);

  // Output for a 13-bit phase input; am_offset is the 12-bit AM attenuation
  // of the channel (applied only when this operator's AM is on).
  int32_t compute_volume(const OpzWaveTables& tables, uint32_t phase_input, uint32_t am_offset) const;

  // Noise value of channel 7's O4 when the noise is on.
  int32_t compute_noise(uint32_t noise_am_offset, bool noise_state) const;

  uint32_t phase() const { return m_phase; }
  uint32_t env_attenuation() const { return m_env_attenuation; }
  uint32_t env_fraction() const { return m_env_fraction; }
  envelope_state env_state() const { return m_env_state; }
  bool key_state() const { return m_key_state; }
  const opz_operator_cache& cache() const { return m_cache; }

 private:
  uint32_t compute_phase_step(uint32_t pm_packed);
  void start_attack();
  void start_release();

  fm_engine_base<RegisterType>& m_owner;
  RegisterType& m_regs;
  uint32_t m_opoffs;
  uint32_t m_choffs = 0;
  uint32_t m_phase = 0;
  uint16_t m_env_attenuation = 0x3FF;  // 10 bits, 0.09375 dB each
  uint8_t m_env_fraction = 0;          // 2 fractional bits below it
  envelope_state m_env_state = EG_RELEASE;
  bool m_key_state = false;
  bool m_key_live = false;
  opz_operator_cache m_cache;
  // Last LFO-modulated step and the PM value it was computed for: the PM
  // value changes only when an LFO moves, far less often than every sample.
  uint32_t m_modulated_pm = 0;
  uint32_t m_modulated_step = 0;
  bool m_modulated_valid = false;
};

template <class RegisterType>
class fm_channel {
 public:
  fm_channel(fm_engine_base<RegisterType>& owner, uint32_t choffs);

  void reset();
  uint32_t choffs() const { return m_choffs; }

  // Operators in computation order: O1 (slot 0), O2 (slot 2), O3 (slot 1),
  // O4 (slot 3).
  void assign(uint32_t index, fm_operator<RegisterType>* op);
  fm_operator<RegisterType>* op(uint32_t index) const { return m_op[index]; }

  // Key bits: bit 0 O1 .. bit 3 O4.
  void keyonoff(uint32_t keybits);

  bool prepare();
  void clock(uint32_t env_counter, bool env_tick, uint32_t pm_packed);
  // Adds this channel's output to the two outputs.
  void output(const OpzWaveTables& tables, int32_t& out0, int32_t& out1) {
    if (!output_o1(tables)) return;
    output_o2(tables);
    output_o3(tables);
    output_o4(tables, out0, out1);
  }

  // The same in four stages, so that the engine can interleave independent
  // channels: O1 (returns whether the channel goes on to O2..O4), O2, O3,
  // then O4 with the sum.
  bool output_o1(const OpzWaveTables& tables);
  void output_o2(const OpzWaveTables& tables);
  void output_o3(const OpzWaveTables& tables);
  void output_o4(const OpzWaveTables& tables, int32_t& out0, int32_t& out1);

  int16_t feedback(uint32_t index) const { return m_feedback[index]; }

 private:
  fm_engine_base<RegisterType>& m_owner;
  RegisterType& m_regs;
  uint32_t m_choffs;
  std::array<int16_t, 2> m_feedback{};  // the two last O1 outputs, older first
  int16_t m_feedback_in = 0;            // O1 output of the current sample
  std::array<fm_operator<RegisterType>*, 4> m_op{};
  // Cached at prepare.
  uint8_t m_algorithm = 0;
  uint8_t m_feedback_level = 0;
  bool m_output0 = true;
  bool m_output1 = false;
  bool m_noise = false;
  std::array<uint8_t, RegisterType::LFOS> m_am_sens{};
  // Between the output stages of one sample.
  std::array<int32_t, 3> m_stage_out{};
  uint32_t m_am_offset = 0;
  uint32_t m_noise_am_offset = 0;
};

template <class RegisterType>
class fm_engine_base {
 public:
  static constexpr uint32_t CHANNELS = RegisterType::CHANNELS;
  static constexpr uint32_t OPERATORS = RegisterType::OPERATORS;
  static constexpr uint32_t ALL_CHANNELS = (1u << CHANNELS) - 1;

  explicit fm_engine_base(ymfm_interface& intf);
  virtual ~fm_engine_base();
  fm_engine_base(const fm_engine_base&) = delete;
  fm_engine_base& operator=(const fm_engine_base&) = delete;

  void reset();

  // A register write: 0x14 goes to the mode write, everything else to the
  // register file and marks every channel for a prepare.
  void write(uint32_t reg, uint8_t data);

  // Key entry: key bits bit 0 O1 .. bit 3 O4; channel 8 or above is ignored.
  void keyonoff(uint32_t chnum, uint32_t keybits);

  // One output sample of both outputs, after the DAC.
  void clock_sample(const OpzWaveTables& tables, int32_t& out0, int32_t& out1);

  // Timer expiry (timers never run here: the interface's set_timer is a stub).
  virtual void engine_timer_expired(uint32_t tnum);
  // Derives the interrupt state and tells the interface when it changes.
  virtual void engine_check_interrupts();
  // Mode register: marks all channels modified, stores 0x14, resets timer
  // flags and starts or stops the timers.
  virtual void engine_mode_write(uint8_t data);

  RegisterType& regs() { return m_regs; }
  const RegisterType& regs() const { return m_regs; }
  ymfm_interface& intf() { return m_intf; }
  fm_channel<RegisterType>& channel(uint32_t chnum) { return *m_channel[chnum]; }
  fm_operator<RegisterType>& op(uint32_t opnum) { return *m_operator[opnum]; }
  uint8_t status() const { return m_status; }
  uint32_t clock_prescale() const { return m_clock_prescale; }
  uint32_t active_channels() const { return m_active_channels; }
  uint32_t modified_channels() const { return m_modified_channels; }
  uint32_t env_counter() const { return m_env_counter; }

 private:
  void prepare_all();

  ymfm_interface& m_intf;
  RegisterType m_regs;
  uint8_t m_sample_counter = 0;
  uint32_t m_env_counter = 0;
  uint8_t m_status = 0;
  uint8_t m_clock_prescale = 2;
  uint8_t m_irq_mask = 3;
  bool m_irq_state = false;
  std::array<bool, 2> m_timer_running{};
  uint32_t m_active_channels = ALL_CHANNELS;
  uint32_t m_modified_channels = ALL_CHANNELS;
  uint32_t m_prepare_count = 0;
  std::array<std::unique_ptr<fm_channel<RegisterType>>, CHANNELS> m_channel;
  std::array<std::unique_ptr<fm_operator<RegisterType>>, OPERATORS> m_operator;
};

extern template class fm_operator<opz_registers>;
extern template class fm_channel<opz_registers>;
extern template class fm_engine_base<opz_registers>;

}  // namespace ymfm
