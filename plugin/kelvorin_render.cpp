// The block render on the audio thread (chips, Analog Out, resampler, effect
// chain, output stage, meters), polyphony changes, the output dip, and the
// reset that prepares all of it for the host's rate and block size.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

#include "common/log.h"
#include "plugin/audio_thread_scope.h"
#include "plugin/denormal_guard.h"
#include "plugin/kelvorin.h"

namespace {

// The host-rate samples into the effects' doubles, four at a time (the
// compiler widens them one by one otherwise); exact either way.
void WidenSamples(const float* in, double* out, int n) {
  using Floats = float __attribute__((vector_size(16)));
  using Doubles = double __attribute__((vector_size(32)));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Floats f;
    std::memcpy(&f, in + i, sizeof f);
    const Doubles d = __builtin_convertvector(f, Doubles);
    std::memcpy(out + i, &d, sizeof d);
  }
  for (; i < n; ++i) out[i] = in[i];
}

}  // namespace

void Kelvorin::RequestOutputDip(double seconds) {
  const double samples = seconds * GetSampleRate();
  if (!(samples >= 1.0)) return;
  render_.output.RequestDip(static_cast<int>(std::min(samples, 2.0e9)));
}

void Kelvorin::ProcessBlock(kit::sample** inputs, kit::sample** outputs, int nFrames) {
  (void)inputs;
  vzor::AudioThreadScope scope(this);
  DrainHostMidiOut();
  if (nFrames <= 0) {
    RenderPiece(outputs, 0, 0);  // still adopts Performances and consumes edits
    return;
  }
  // A host block longer than the prepared size goes in prepared-size pieces:
  // every buffer of the render is sized for one piece.
  for (int start = 0; start < nFrames; start += render_.preparedBlock) {
    RenderPiece(outputs, start, std::min(render_.preparedBlock, nFrames - start));
  }
}

void Kelvorin::RequestSingleNotesOff() { render_.singleNotesOffPending.store(true, std::memory_order_release); }

void Kelvorin::RenderPiece(kit::sample** outputs, int offset, int n) {
  // Notes off before a received voice's values apply, so no note sounds on
  // a half-changed voice.
  if (render_.singleNotesOffPending.exchange(false, std::memory_order_acq_rel)) engines_.singleEngine.AllNotesOff();
  ApplyDirtyParams();
  params_.fxHandover.reconcile(engines_.effects, params_.fxSource);
  ApplyPolyphonyChange();
  AdoptPublishedPerformance();

  ApplyPerformanceRequests();
  ApplyQueuedCommands();

  vzor::DenormalGuard denormals;
  render_.lastBlockFloatMode = vzor::DenormalGuard::Current();
  engines_.effects.setTempo(GetTempo());
  UpdateArpeggiator();

  render_.piecesCursor = render_.resampler.GetCursor();
  render_.hostSilent = true;
  for (int v = 0; v < n;) {
    // Keys pressed at this frame reach the arpeggiator before it generates
    // from here, and a piece ends at the next message, so that a pattern
    // starts on the frame of its key. The generation is incremental: where
    // the pieces end does not move an event.
    DispatchMidiEvents(v);
    if (v == arp_.pieceEnd) {
      int frames = n - v;
      if (!midi_.midiQueue.Empty()) {
        const int at = midi_.midiQueue.Peek().mOffset;
        if (at > v && at < n) frames = at - v;
      }
      GenerateArpPiece(v, frames, offset);
    }
    PlayArpEvents(v);
    int h = std::min(n, arp_.pieceEnd);
    if (!midi_.midiQueue.Empty()) {
      const int at = midi_.midiQueue.Peek().mOffset;
      if (at > v && at < h) h = at;
    }
    if (arp_.arpEventNext < arp_.arpEventCount) {
      const int at = arp_.arpEvents[static_cast<size_t>(arp_.arpEventNext)].offset;
      if (at > v && at < h) h = at;
    }
    // The chips render into the buffers piece after piece, owed until the
    // block's pieces are resampled: the engine's events land inside one
    // render of its chips. The resampler plans the pieces
    // meanwhile, and processes them after.
    const int needed = render_.resampler.InputNeeded(h - v);
    const int room = static_cast<int>(render_.chipLeft.size());
    if (needed > room - render_.chipFilled && render_.pieceCount > 0) ResamplePieces();
    RenderState::Piece& piece = render_.pieces[static_cast<size_t>(render_.pieceCount++)];
    piece.begin = v;
    piece.end = h;
    piece.chip = render_.chipFilled;
    piece.needed = needed <= room ? needed : -1;
    if (piece.needed >= 0) {
      float* const left = render_.chipLeft.data() + piece.chip;
      float* const right = render_.chipRight.data() + piece.chip;
      if (perf_.perfModeAudio) {
        engines_.perfEngine.DeferRender(left, right, needed);
      } else if (needed > 0) {
        engines_.singleEngine.DeferRender(left, right, needed);
      }
      render_.chipFilled += needed;
      render_.resampler.Advance(needed, h - v);
    }
    if (render_.pieceCount == static_cast<int>(render_.pieces.size())) ResamplePieces();
    v = h;
  }
  ResamplePieces();

  float peakLeft = 0.0f;
  float peakRight = 0.0f;
  const bool haveOutputs = outputs && outputs[0] && outputs[1];
  double* const effectLeft = render_.effectLeft.data();
  double* const effectRight = render_.effectRight.data();
  const bool hostSilent = render_.hostSilent;
  if (!hostSilent || render_.effectZeroFrames < n) {
    WidenSamples(render_.hostLeft.data(), effectLeft, n);
    WidenSamples(render_.hostRight.data(), effectRight, n);
  }
  const bool effectsSilent = engines_.effects.processBlock(effectLeft, effectRight, n, hostSilent);
  const bool silent = render_.output.ProcessBlock(effectLeft, effectRight, n, effectsSilent);
  render_.effectZeroFrames = silent ? n : 0;
  if (haveOutputs) {
    std::copy_n(effectLeft, n, outputs[0] + offset);
    std::copy_n(effectRight, n, outputs[1] + offset);
  }
  // Silence raises no meter: its peaks are 0.
  for (int i = 0; i < (silent ? 0 : n); ++i) {
    peakLeft = std::max(peakLeft, static_cast<float>(std::fabs(effectLeft[i])));
    peakRight = std::max(peakRight, static_cast<float>(std::fabs(effectRight[i])));
  }
  midi_.midiQueue.Flush(n);
  PublishSnapshot();
  RaiseMeters(peakLeft, peakRight);
}

void Kelvorin::ResamplePieces() {
  engines_.singleEngine.FinishRender();
  engines_.perfEngine.FinishRender();
  // Where planning the pieces left the cursor: the last stretch ends there.
  const vzor::Resampler::Cursor planned = render_.resampler.GetCursor();
  render_.resampler.SetCursor(render_.piecesCursor);
  const bool analogOn = render_.analogOutOn;
  // Pieces that follow each other without a silent one between hold their
  // chip samples and host frames in one stretch each: they go through the
  // filters in one call, which takes them as it would one after another.
  std::array<vzor::Resampler::Span, std::tuple_size_v<decltype(render_.pieces)>> spans;
  for (int p = 0; p < render_.pieceCount;) {
    const RenderState::Piece& start = render_.pieces[static_cast<size_t>(p)];
    if (start.needed < 0) {
      // Silence, though not skipped by the resampler: hostSilent stands.
      std::fill(render_.hostLeft.begin() + start.begin, render_.hostLeft.begin() + start.end, 0.0f);
      std::fill(render_.hostRight.begin() + start.begin, render_.hostRight.begin() + start.end, 0.0f);
      ++p;
      continue;
    }
    int count = 0;
    int chipSamples = 0;
    for (; p < render_.pieceCount && render_.pieces[static_cast<size_t>(p)].needed >= 0; ++p, ++count) {
      const RenderState::Piece& piece = render_.pieces[static_cast<size_t>(p)];
      spans[static_cast<size_t>(count)] = {piece.needed, piece.end - piece.begin};
      chipSamples += piece.needed;
    }
    float* const left = render_.chipLeft.data() + start.chip;
    float* const right = render_.chipRight.data() + start.chip;
    if (analogOn) {
      if (render_.analogOutClearPending) {
        render_.analogOut.Clear();
        render_.analogOutClearPending = false;
      }
      render_.analogOut.Process(left, right, chipSamples);
    } else {
      render_.analogOutClearPending = true;
    }
    if (!render_.resampler.ProcessSpans(left, right, spans.data(), count, render_.hostLeft.data() + start.begin,
                                        render_.hostRight.data() + start.begin,
                                        p == render_.pieceCount ? &planned : nullptr))
      render_.hostSilent = false;
  }
  render_.pieceCount = 0;
  render_.chipFilled = 0;
  render_.piecesCursor = render_.resampler.GetCursor();
}

void Kelvorin::RaiseMeters(float left, float right) {
  const float peaks[2] = {left, right};
  for (size_t c = 0; c < 2; ++c) {
    float seen = shown_.meters[c].load(std::memory_order_relaxed);
    while (peaks[c] > seen && !shown_.meters[c].compare_exchange_weak(seen, peaks[c], std::memory_order_relaxed)) {
    }
  }
}

void Kelvorin::ApplyPolyphonyChange() {
  const int32_t requested = render_.requestedVoices;
  if (requested == render_.voicesInForce.load(std::memory_order_relaxed)) return;
  render_.voicesInForce.store(requested, std::memory_order_relaxed);
  ReleaseHeldNotes();
  engines_.singleEngine.SetPolyphony(requested);
  const int chips = std::clamp((requested + 7) / 8, 1, 4);
  if (chips == engines_.perfEngine.ChipCount()) return;
  vzor::PerformanceEngine& perf = engines_.perfEngine;
  perf.Reset();
  perf.SetChipCount(chips);
  perf.AssignChips(perf.pced, true);
}

void Kelvorin::SizeRenderBuffers() {
  const auto chipSamples = static_cast<size_t>(std::ceil(render_.preparedBlock * render_.resampler.Ratio())) + kChipBufferExtra;
  render_.chipLeft.assign(chipSamples, 0.0f);
  render_.chipRight.assign(chipSamples, 0.0f);
  render_.hostLeft.assign(static_cast<size_t>(render_.preparedBlock), 0.0f);
  render_.hostRight.assign(static_cast<size_t>(render_.preparedBlock), 0.0f);
  render_.effectLeft.assign(static_cast<size_t>(render_.preparedBlock), 0.0);
  render_.effectRight.assign(static_cast<size_t>(render_.preparedBlock), 0.0);
  render_.effectZeroFrames = render_.preparedBlock;
}

void Kelvorin::OnReset() {
  vzor::AudioThreadScope scope(this);
  const double rate = GetSampleRate();
  vzor::Logger::Instance().Printf("OnReset: sampleRate=%.1f", rate);
  for (auto& m : shown_.meters) m.store(0.0f, std::memory_order_relaxed);
  midi_.midiQueue.Clear();

  render_.preparedBlock = GetBlockSize() > 0 ? GetBlockSize() : 512;
  render_.resampler.Prepare(rate, render_.preparedBlock);
  SizeRenderBuffers();
  render_.resampler.Clear();
  render_.analogOut.Clear();
  render_.analogOutClearPending = false;

  if (perf_.perfModeAudio) engines_.perfEngine.LoadPerformance(perf_.audioPerf.state);
  engines_.singleEngine.Reset();

  const int latency = static_cast<int>(render_.resampler.Latency() + 0.5);
  if (latency != render_.reportedLatency.load(std::memory_order_relaxed)) {
    SetLatency(latency);
    render_.reportedLatency.store(latency, std::memory_order_relaxed);
  }

  // Prepares and resets the chain, sets the bypass flags and applies every
  // slot's values again (those derived from the rate change with it).
  params_.fxHandover.prepareChain(engines_.effects, params_.fxSource, rate);

  ApplyAllParams();
  engines_.singleEngine.SetVolume(midi_.ccVolume);
  engines_.singleEngine.SetFoot(midi_.ccFoot);
  engines_.singleEngine.SetPortamentoSwitch(midi_.portamentoSwitch);
  render_.output.Prepare(rate);  // DC blocker, smoothing and no ramp after a reset
  // Only a slot whose controller changed starts its take-over again: a host
  // reset must not make the user pick up every learned knob anew.
  midiMap_.RefreshCcCache();
  vzor::Logger::Instance().Printf("OnReset: done (native=%.3f Hz, ratio=%.4f, latency=%d)", vzor::Resampler::kChipRate,
                                  render_.resampler.Ratio(), latency);
}
