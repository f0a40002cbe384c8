/*
 * Moves parameter changes, gestures and MIDI between the host, the editor and the audio side. An
 * edit from the editor is stored, reported to the host and announced within one call, while a
 * change from the host only leaves a mark in mPendingUi for the next idle tick. mGestureOpen
 * decides whether a reported value joins the user's open gesture. Host blocks are rendered in
 * pieces, and each piece gets its messages before its audio.
 */
#include "kit/plugin.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kit {

Plugin::Plugin(const Config& config, const InstanceInfo& info)
    : PluginBase(config, info),
      mPendingUi(new std::atomic<int8_t>[static_cast<size_t>(std::max(config.nParams, 0))]),
      mGestureOpen(new bool[static_cast<size_t>(std::max(config.nParams, 0))]()) {
  // Slots must start at -1, since RunIdleTick takes 0 and above as the source of a change to
  // announce.
  for (int i = 0; i < NParams(); ++i) mPendingUi[static_cast<size_t>(i)].store(-1, std::memory_order_relaxed);
  int nIn = 0, nOut = 2;
  // Both counts are set again so that nothing a failed parse may have left in them is used: the
  // layout is then no inputs and two outputs.
  if (!ParseChannelIO(config.channelIOStr, nIn, nOut)) nIn = 0, nOut = 2;
  SetChannelCounts(nIn, nOut);
  SetInitialLatency(config.latency);
  SetEditorSize(config.plugWidth, config.plugHeight);
  // A configured maximum of 0 or less stands for no real limit, hence the large number.
  SetSizeConstraints(config.plugMinWidth, config.plugMaxWidth > 0 ? config.plugMaxWidth : 100000, config.plugMinHeight,
                     config.plugMaxHeight > 0 ? config.plugMaxHeight : 100000);
}

// The derived part of the plug-in is already destroyed here, so this stop does not replace the
// host's earlier one.
Plugin::~Plugin() { StopIdleTimer(); }

void Plugin::SetHostCallbacks(HostCallbacks* host) {
  mHost = host;
  Processor::SetHostCallbacks(host);
}

void Plugin::SetParameterValue(int paramIdx, double normalized) {
  IParam* p = GetParam(paramIdx);
  if (!p || !std::isfinite(normalized)) return;
  p->SetNormalized(normalized);
  // The value is read back so that the host gets what was stored after clamping and snapping, not
  // the raw input.
  PerformForHost(paramIdx, p->GetNormalized());
  OnParamChange(paramIdx, kUI);
  OnParamChangeUI(paramIdx, kUI);
}

void Plugin::SetParameterValueFromHost(int paramIdx, double normalized) {
  IParam* p = GetParam(paramIdx);
  if (!p || !std::isfinite(normalized)) return;
  p->SetNormalized(normalized);
  OnParamChange(paramIdx, kHost);
  QueueParamChangeUI(paramIdx, kHost);
}

void Plugin::InformHostOfParamChange(int paramIdx, double normalized) {
  // The value goes out as given, neither clamped nor snapped to the parameter's step.
  if (GetParam(paramIdx) && std::isfinite(normalized)) PerformForHost(paramIdx, normalized);
}

void Plugin::DirtyParametersFromUI() {
  // Edits, so that the host takes its project as changed.
  for (int i = 0; i < NParams(); ++i) PerformForHost(i, GetParam(i)->GetNormalized(), /*ownChange=*/false);
}

void Plugin::PerformForHost(int paramIdx, double normalized, bool ownChange) {
  if (!mHost) return;
  // Inside the user's gesture the value is one more step of it.
  if (GestureOpen(paramIdx)) {
    mHost->InformHostOfParamChange(paramIdx, normalized);
    return;
  }
  // An open gesture was handled above, whoever made the change. A value of the plug-in's own goes
  // out as one ReportParamChange, with no begin or end sent from here.
  if (ownChange) {
    mHost->ReportParamChange(paramIdx, normalized);
    return;
  }
  // A host expects every performed edit inside a begin and an end.
  mHost->BeginInformHostOfParamChange(paramIdx);
  mHost->InformHostOfParamChange(paramIdx, normalized);
  mHost->EndInformHostOfParamChange(paramIdx);
}

bool Plugin::GestureOpen(int paramIdx) const {
  return paramIdx >= 0 && paramIdx < NParams() && mGestureOpen[static_cast<size_t>(paramIdx)];
}

void Plugin::EndOpenGestures() {
  for (int i = 0; i < NParams(); ++i) {
    if (!mGestureOpen[static_cast<size_t>(i)]) continue;
    // Cleared before the host is called, so that a call back into the plug-in finds the gesture
    // closed and cannot send a second end.
    mGestureOpen[static_cast<size_t>(i)] = false;
    if (mHost) mHost->EndInformHostOfParamChange(i);
  }
}

void Plugin::CloseWindow() {
  EndOpenGestures();
  EditorDelegate::CloseWindow();
}

void Plugin::OnWebContentLoaded() { EndOpenGestures(); }

void Plugin::QueueParamChangeUI(int paramIdx, EParamSource source) {
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  // The release pairs with the exchange in RunIdleTick, so the tick that takes this mark also sees
  // the value stored before it. Marks set between two ticks overwrite each other: one announcement
  // follows, with the last source.
  mPendingUi[static_cast<size_t>(paramIdx)].store(static_cast<int8_t>(source), std::memory_order_release);
}

void Plugin::SendParamDescriptions() {
  const std::string json = ParamDescriptionsJson();
  // The length excludes the terminating zero, and the bytes exist only until this function
  // returns.
  SendArbitraryMsgFromDelegate(-1, static_cast<int>(json.size()), json.data());
}

void Plugin::SendAllParamValues() {
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void Plugin::RunIdleTick() {
  CheckUiThread("RunIdleTick");
  for (int i = 0; i < NParams(); ++i) {
    // The mark is taken before the value is read. A change arriving in between sets the mark again
    // and is announced at the next tick instead of being lost.
    const int8_t source = mPendingUi[static_cast<size_t>(i)].exchange(-1, std::memory_order_acq_rel);
    if (source < 0) continue;
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
    OnParamChangeUI(i, static_cast<EParamSource>(source));
  }
  OnIdle();
}

void Plugin::StartIdleTimer(const TimerFactory& factory) {
  // The old timer goes first, so two never tick for one plug-in. An empty factory leaves the idle
  // tick off.
  StopIdleTimer();
  if (factory) mIdleTimer = factory([this] { RunIdleTick(); }, kIdleTimerIntervalMs);
}

void Plugin::StopIdleTimer() {
  if (mIdleTimer) {
    mIdleTimer->Stop();
    mIdleTimer.reset();
  }
}

void Plugin::Reset(double sampleRate, int blockSize) {
  // Stored before OnReset, so that an override can already read the new block size.
  SetSampleRateAndBlockSize(sampleRate, blockSize);
  OnReset();
}

void Plugin::ProcessHostBlock(sample** inputs, sample** outputs, int nFrames, const IMidiMsg* midi, int nMidi,
                              const ISysEx* sysex, int nSysex) {
  if (nFrames < 0) nFrames = 0;
  IMidiMsg ui;
  // The ring is emptied before any host message, and also when the block has no frames.
  while (mUiMidi.Pop(ui)) {
    ui.mOffset = 0;
    ProcessMidiMsg(ui);
  }
  const int blockSize = std::max(GetBlockSize(), 1);
  // Offsets outside the block are clamped into it; messages are delivered in
  // offset order, those of one offset in their order of arrival. The host's
  // lists are small, so a selection pass per piece is cheap and allocates
  // nothing.
  const auto clampOffset = [nFrames](int32_t offset) {
    return std::clamp<int32_t>(offset, 0, std::max(nFrames - 1, 0));
  };
  int start = 0;
  // With block size 64, 150 frames are rendered as 64, 64 and 22. A message at 70 reaches the
  // second piece as offset 6; one at 200 is clamped to 149 and reaches the third as 21. The body
  // runs once even for 0 frames, so messages of an empty block are still delivered.
  do {
    const int len = std::min(blockSize, nFrames - start);
    const int end = start + len;
    // This matters for an empty block only: its messages sit at offset 0, which is not below an
    // end of 0.
    const bool last = end >= nFrames;
    // Deliver in offset order: repeatedly take the smallest offset not yet
    // taken in this piece (stable for equal offsets).
    for (int32_t lastOffset = -1;;) {
      // INT32_MAX can mean "none left" because clamped offsets stay below nFrames.
      int32_t best = INT32_MAX;
      for (int i = 0; i < nMidi; ++i) {
        const int32_t o = clampOffset(midi[i].mOffset);
        if (o > lastOffset && o >= start && (o < end || last) && o < best) best = o;
      }
      for (int i = 0; i < nSysex; ++i) {
        const int32_t o = clampOffset(sysex[i].mOffset);
        if (o > lastOffset && o >= start && (o < end || last) && o < best) best = o;
      }
      if (best == INT32_MAX) break;
      // Messages of one offset are all delivered in this pass, MIDI before SysEx, each as a copy
      // whose offset counts from the start of the piece.
      for (int i = 0; i < nMidi; ++i)
        if (clampOffset(midi[i].mOffset) == best) {
          IMidiMsg m = midi[i];
          m.mOffset = best - start;
          ProcessMidiMsg(m);
        }
      for (int i = 0; i < nSysex; ++i)
        if (clampOffset(sysex[i].mOffset) == best) {
          ISysEx s = sysex[i];
          s.mOffset = best - start;
          ProcessSysEx(s);
        }
      lastOffset = best;
    }
    if (len > 0 || nFrames == 0) {
      // The pointers are advanced to the piece. A channel the host did not supply is passed as
      // null, which ProcessBlock has to expect.
      sample* ins[kMaxChannels] = {};
      sample* outs[kMaxChannels] = {};
      for (int c = 0; c < NInChannels(); ++c) ins[c] = inputs && inputs[c] ? inputs[c] + start : nullptr;
      for (int c = 0; c < NOutChannels(); ++c)
        outs[c] = outputs && outputs[c] ? outputs[c] + start : nullptr;
      ProcessBlock(ins, outs, len);
    }
    start = end;
  } while (start < nFrames);
}

void Plugin::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  // A second begin on an open gesture is ignored: the host saw one already.
  if (!GetParam(paramIdx) || GestureOpen(paramIdx)) return;
  // Recorded even without a host, so that a host set during the gesture still receives its end.
  mGestureOpen[static_cast<size_t>(paramIdx)] = true;
  if (mHost) mHost->BeginInformHostOfParamChange(paramIdx);
}

void Plugin::EndInformHostOfParamChangeFromUI(int paramIdx) {
  // An end without its begin would leave the host with an unmatched end.
  if (!GestureOpen(paramIdx)) return;
  mGestureOpen[static_cast<size_t>(paramIdx)] = false;
  if (mHost) mHost->EndInformHostOfParamChange(paramIdx);
}

void Plugin::SendMidiMsgFromUI(const IMidiMsg& msg) { mUiMidi.Push(msg); }

// Without a host there is nobody to refuse the size, so it counts as accepted.
bool Plugin::EditorResizeFromHost(int width, int height) { return mHost ? mHost->EditorResize(width, height) : true; }

double Plugin::NormalizedForEditor(int paramIdx, double plainValue) const {
  const IParam* p = GetParam(paramIdx);
  // Only a conversion: the plain value is neither snapped nor stored, and an unknown index gives
  // 0.
  return p ? p->ToNormalized(plainValue) : 0.0;
}

}  // namespace kit
