/*
 * Keeps one mutex-guarded record of port names for the process. The setters replace it whole and
 * the queries compare exactly; storing a name opens or closes nothing.
 */
#include "midi/midi_port_claims.h"

#include <algorithm>
#include <mutex>

namespace vzor::MidiPortClaims {
namespace {

struct Claims {
  std::mutex mutex;
  std::vector<std::string> inputs;
  std::string output;
};

Claims& Get() {
  static Claims claims;
  return claims;
}

}  // namespace

void SetStandaloneInputs(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(Get().mutex);
  Get().inputs = names;
}

void SetStandaloneOutput(const std::string& name) {
  std::lock_guard<std::mutex> lock(Get().mutex);
  Get().output = name;
}

bool StandaloneHoldsInput(const std::string& name) {
  std::lock_guard<std::mutex> lock(Get().mutex);
  return !name.empty() && std::find(Get().inputs.begin(), Get().inputs.end(), name) != Get().inputs.end();
}

bool StandaloneHoldsOutput(const std::string& name) {
  std::lock_guard<std::mutex> lock(Get().mutex);
  // The stored output is "" while none is open, so without the first test an empty name would
  // count as held.
  return !name.empty() && Get().output == name;
}

}  // namespace vzor::MidiPortClaims
