#pragma once
// What a plug-in tells its host (a format wrapper, the standalone host or the
// headless test host). Every call has a do-nothing default, so a plug-in
// without a host simply drops them. Calls marked "audio thread" must not
// allocate, lock or block in a real host.

#include "kit/midi.h"

namespace kit {

class HostCallbacks {
 public:
  virtual ~HostCallbacks() = default;

  // A parameter was set from the editor (UI thread): normalised value.
  virtual void InformHostOfParamChange(int paramIdx, double normalized) { (void)paramIdx, (void)normalized; }
  // Begin and end of an editor gesture on a parameter (UI thread).
  virtual void BeginInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  virtual void EndInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  // A value the plug-in set on its own, outside a gesture of the user (a
  // SysEx message, a preset load; UI thread). By default one whole edit; a
  // format with a channel of its own for such changes reports it there.
  virtual void ReportParamChange(int paramIdx, double normalized) {
    BeginInformHostOfParamChange(paramIdx);
    InformHostOfParamChange(paramIdx, normalized);
    EndInformHostOfParamChange(paramIdx);
  }
  // The plug-in's latency in samples changed (reset context).
  virtual void SetLatency(int samples) { (void)samples; }
  // MIDI output (audio thread). Returns false when it could not be sent.
  virtual bool SendMidiMsg(const IMidiMsg& msg) { (void)msg; return false; }
  virtual bool SendSysEx(const ISysEx& msg) { (void)msg; return false; }
  // The editor asks for a new size (UI thread). True when the host took it.
  virtual bool EditorResize(int width, int height) { (void)width, (void)height; return true; }
};

}  // namespace kit
