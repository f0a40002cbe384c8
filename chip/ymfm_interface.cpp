/*
 * Hands mode writes and interrupt checks to the engine, dropping them while m_engine is null.
 */
#include "chip/ymfm_interface.h"

#include "chip/fm_engine.h"

namespace ymfm {

void ymfm_interface::sync_mode_write(uint8_t data) {
  if (m_engine != nullptr) m_engine->engine_mode_write(data);
}

void ymfm_interface::sync_check_interrupts() {
  if (m_engine != nullptr) m_engine->engine_check_interrupts();
}

}  // namespace ymfm
