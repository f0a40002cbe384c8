// The standalone program's entry. It builds the plug-in object, which writes
// the developer dumps named by VZOR_DUMP_* and ends the program itself when
// one is set. The window, the audio device and the MIDI devices are not
// built yet.

#include <cstdio>
#include <memory>

#include "kit/make_plug.h"
#include "kit/plugin.h"

int main() {
  kit::InstanceInfo info;
  info.api = kit::EAPI::kAPIAPP;
  std::unique_ptr<kit::Plugin> plugin(MakePlug(info));
  std::fprintf(stderr,
               "Kelvorin: the standalone program's window, audio and MIDI are not built yet; "
               "only the developer dumps (VZOR_DUMP_SCHEMA_PATH, VZOR_DUMP_CURVES_PATH, VZOR_DUMP_FX_LAYOUT_PATH) work.\n");
  return 2;
}
