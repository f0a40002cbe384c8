// The host interface of the emulated chip. A host derives from it to learn
// about mode writes, timers, busy time, interrupts and the chip's external
// port; the base does nothing with any of them except forwarding mode writes
// and interrupt checks to the engine, so timers never run and interrupts go
// nowhere unless a host overrides these.
#pragma once

#include <cstdint>

namespace ymfm {

class opz_registers;
template <class RegisterType> class fm_engine_base;
using opz_engine = fm_engine_base<opz_registers>;

class ymfm_interface {
 public:
  virtual ~ymfm_interface() = default;

  // A write to the mode register (0x14); the base hands it to the engine.
  virtual void sync_mode_write(uint8_t data);
  // Re-derive the interrupt state; the base hands it to the engine.
  virtual void sync_check_interrupts();
  // Start timer tnum (0 = A, 1 = B) for a duration in chip clocks, or stop it
  // with a negative duration.
  virtual void set_timer(uint32_t tnum, int32_t duration_in_clocks) { (void)tnum, (void)duration_in_clocks; }
  // The chip is busy for this many clocks after a data write.
  virtual void set_busy_end(uint32_t clocks) { (void)clocks; }
  virtual bool is_busy() { return false; }
  virtual void update_irq(bool asserted) { (void)asserted; }
  virtual uint8_t external_read(uint32_t address) { (void)address; return 0; }
  // Control outputs (bits 6-7 of register 0x1B).
  virtual void external_write(uint32_t address, uint8_t data) { (void)address, (void)data; }

 protected:
  template <class RegisterType> friend class fm_engine_base;
  // Set by the engine built on this interface.
  opz_engine* m_engine = nullptr;
};

}  // namespace ymfm
