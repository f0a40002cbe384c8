#include "plugin/kelvorin.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "chip/opz_wave_tables.h"
#include "common/crash_handler.h"
#include "common/log.h"
#include "dsp/fx_knob_layout.h"
#include "editor/clipboard.h"
#include "editor/ui_prefs.h"
#include "editor/window_state.h"
#include "kit/make_plug.h"
#include "midi/midi_stack.h"
#include "plugin/construction_lock.h"
#include "plugin/developer_dumps.h"
#include "plugin/kelvorin_config.h"
#include "plugin/param_defs.h"
#include "standalone/standalone_midi.h"

namespace {

kit::Config MakeConfig() {
  kit::Config c;
  c.nParams = vzor::kNumParams;
  c.nPresets = 1;
  c.channelIOStr = "0-2";
  c.pluginName = "Kelvorin";
  c.productName = "Kelvorin";
  c.mfrName = "Kelvorin Audio";
  c.vendorVersion = kit::PackVersion(1, 0, 2);
  c.uniqueID = kit::FourCC("VZOR");
  c.mfrID = kit::FourCC("Wqzd");
  c.latency = 0;
  c.plugDoesMidiIn = true;
  c.plugDoesMidiOut = true;
  c.plugDoesMPE = false;
  c.plugDoesChunks = false;
  c.plugType = kit::EPlugType::kInstrument;
  c.plugHasUI = true;
  c.plugWidth = 1420;
  c.plugHeight = 900;
  c.plugMinWidth = 1020;
  c.plugMinHeight = 620;
  c.plugMaxWidth = 100000;
  c.plugMaxHeight = 100000;
  c.plugHostResize = true;
  return c;
}

void DeclareParam(kit::IParam& param, int index) {
  const vzor::ParamDeclaration d = vzor::DescribeParam(index);
  const int flags = d.automatable ? 0 : kit::IParam::kFlagCannotAutomate;
  switch (d.shape) {
    case vzor::ParamShape::Gain:
      param.InitGain(d.name.c_str(), d.defaultValue, d.min, d.max, d.step, flags, d.group.c_str());
      break;
    case vzor::ParamShape::Enumerated:
      param.InitEnum(d.name.c_str(), static_cast<int>(d.defaultValue), d.choices, flags, d.group.c_str());
      break;
    case vzor::ParamShape::Continuous:
      param.InitDouble(d.name.c_str(), d.defaultValue, d.min, d.max, d.step, "", flags, d.group.c_str(),
                       kit::IParam::kUnitCustom);
      break;
  }
}

}  // namespace

namespace vzor {

std::mutex& ConstructionLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace vzor

kit::Config vzor::KelvorinConfig() { return MakeConfig(); }

kit::Plugin* MakePlug(const kit::InstanceInfo& info) {
  // Instances are made one at a time: the once-per-process steps and the
  // files read at start are not made for concurrent use.
  std::lock_guard<std::mutex> guard(vzor::ConstructionLock());
  return new Kelvorin(info);
}

Kelvorin::Kelvorin(const kit::InstanceInfo& info) : kit::Plugin(MakeConfig(), info) {
  using vzor::Logger;
  // Sized for the resampler's construction rate and block, so that a block
  // rendered before the first reset stays inside its buffers.
  SizeRenderBuffers();
  hardware_.hardwareLink.SetHost(&linkHost_);
  for (auto& m : params_.paramMirror) m.store(-1.0, std::memory_order_relaxed);
  for (auto& m : shown_.meters) m.store(0.0f, std::memory_order_relaxed);
  const bool standalone = GetAPI() == kit::EAPI::kAPIAPP;

  Logger::Instance().Printf("ctor: kNumParams=%d, maxJSStringLength=%d", vzor::kNumParams, vzor::kMaxJSStringLength);
  Logger::Instance().Printf("ctor: Kelvorin v%s %s", vzor::kVersionText, GetAPIName());

  if (standalone) vzor::AppCrashHandler::Install(vzor::kVersionText);  // once per process inside
  static std::once_flag midiStackReported;
  std::call_once(midiStackReported, [] { vzor::MidiStack::Probe(); });

  vzor::BuildParamDefTable();
  // The chip's wave tables are made on first use, once per process: here,
  // so that the first render on the audio thread allocates nothing.
  ymfm::OpzWaveTables::Instance();
  SetMaxJSStringLength(vzor::kMaxJSStringLength);
  for (int i = 0; i < vzor::kNumParams; ++i) DeclareParam(*GetParam(i), i);
  midiMap_.RefreshCcCache();

  if (standalone) RunDeveloperDumps();

  midiMap_.LoadDefault();
  midiMap_.RefreshCcCache();
  editor_.uiPrefsText = vzor::UIPrefs::Load();
  midiMap_.SetKnobMode(vzor::UIPrefs::ReadKnobMode(editor_.uiPrefsText));
  if (standalone) vzor::StandaloneMidi::Load(*this);
  {
    int width = GetEditorWidth(), height = GetEditorHeight();
    vzor::WindowState::Load(editor_.windowSize, width, height);
    SetEditorSize(width, height);
    editor_.window.layoutWidth = width;
    editor_.window.layoutHeight = height;
  }

  const vzor::FxBlock defaults{};  // every FX parameter's normalised default is 0
  library_.parkedSingleFx = defaults;
  library_.parkedPerformanceFx = defaults;
  library_.parkedSinglePatchDb = library_.parkedPerformancePatchDb = PatchVolumeDefaultDb();
  RefreshParamMirror();
  {
    // A new instance starts in Single mode with Init SINGLE set aside.
    std::lock_guard<std::mutex> lock(library_.stateMutex);
    LoadEmbeddedInitPerformance();
  }
  // The kit runs it each time its web view is ready.
  SetEditorInitFunc([this] { LoadIndexHtml(); });
}

// A tick must never run into members that are already gone; the kit's own
// stop comes too late, after they are destroyed.
Kelvorin::~Kelvorin() {
  StopIdleTimer();
  vzor::Clipboard::Forget(this);  // a read still under way answers nobody
}

void Kelvorin::RunDeveloperDumps() {
  const char* schema = std::getenv("VZOR_DUMP_SCHEMA_PATH");
  const char* curves = std::getenv("VZOR_DUMP_CURVES_PATH");
  const char* layout = std::getenv("VZOR_DUMP_FX_LAYOUT_PATH");
  if (!schema && !curves && !layout) return;
  bool failed = false;
  const auto dump = [&failed](const char* what, const char* path, const std::string& text) {
    std::string error;
    if (vzor::WriteDumpFile(path, text, error)) {
      vzor::Logger::Instance().Printf("Dump: wrote %s to %s", what, path);
    } else {
      vzor::Logger::Instance().Printf("Dump: cannot write %s to %s (%s)", what, path, error.c_str());
      failed = true;
    }
  };
  if (schema) dump("parameter schema", schema, vzor::MakeSchemaDump(*this));
  if (curves) dump("value curves", curves, vzor::MakeCurvesDump(*this));
  if (layout) dump("effect knob layout", layout, vzor::dsp::fxKnobLayoutDump());
  // The dumps end the program; a dump that could not be written is a failure,
  // never reported as success.
  std::_Exit(failed ? 1 : 0);
}

