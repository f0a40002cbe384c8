/*
 * Drives a plug-in the way a host would and keeps what it sends back for later inspection. Queued
 * MIDI and SysEx go into the next Process() call and are then forgotten, while the plug-in's
 * answers come back through the HostCallbacks overrides into recordings that last until
 * ClearRecordings(). The transport in mTime is handed over before each block and advanced after
 * it. Reset() should come before Process(), since it gives the plug-in its rate and sizes the
 * buffers ahead of rendering.
 */
#include "kit/headless_host.h"

#include <algorithm>

namespace kit {

HeadlessHost::HeadlessHost(const Factory& factory, EAPI api) {
  InstanceInfo info;
  info.api = api;
  mPlug = factory(info);
  // The calling thread plays the UI thread.
  mPlug->MarkUiThread();
  // These reservations are also the recording limits: SendMidiMsg() and SendSysEx() compare size
  // with capacity and drop what would force a reallocation.
  mMidiOut.reserve(kMaxRecordedMidi);
  mSysExOut.reserve(kMaxRecordedMidi);
  mSysExArena.reserve(kSysExArenaBytes);
  mPlug->SetHostCallbacks(this);
  mPlug->SetTimeInfo(mTime);
}

HeadlessHost::~HeadlessHost() {
  if (mPlug) {
    // The callbacks are detached last, so the plug-in can still report while its editor closes.
    // mPlug is declared first and therefore destroyed after the recordings, which its destructor
    // must no longer reach.
    mPlug->StopIdleTimer();
    mPlug->CloseWindow();
    mPlug->SetHostCallbacks(nullptr);
  }
}

// Buffers grow but never shrink in length, and the pointer lists are rebuilt because a resize can
// move the samples.
void HeadlessHost::SizeBuffers(int nFrames) {
  const size_t n = static_cast<size_t>(std::max(nFrames, 1));
  mInputs.resize(static_cast<size_t>(mPlug->NInChannels()));
  mOutputs.resize(static_cast<size_t>(mPlug->NOutChannels()));
  mInPtrs.clear();
  mOutPtrs.clear();
  for (auto& b : mInputs) {
    if (b.size() < n) b.resize(n);
    mInPtrs.push_back(b.data());
  }
  for (auto& b : mOutputs) {
    if (b.size() < n) b.resize(n);
    mOutPtrs.push_back(b.data());
  }
}

void HeadlessHost::Reset(double sampleRate, int blockSize) {
  mPlug->Reset(sampleRate, blockSize);
  SizeBuffers(std::max(mPlug->GetBlockSize(), kPreparedFrames));
}

void HeadlessHost::AddSysEx(int32_t offset, std::vector<uint8_t> bytes) {
  mPendingSysEx.push_back({offset, std::move(bytes)});
  // Process() builds its views without allocating.
  mPendingSysExViews.reserve(mPendingSysEx.size());
}

void HeadlessHost::SetTransport(double tempo, bool running, double ppqPos) {
  mTime.tempo = tempo;
  mTime.transportIsRunning = running;
  mTime.ppqPos = ppqPos;
}

void HeadlessHost::Process(int nFrames) {
  nFrames = std::max(nFrames, 0);
  if (mOutputs.empty() || mOutputs[0].size() < static_cast<size_t>(nFrames) || mOutPtrs.size() != mOutputs.size())
    SizeBuffers(nFrames);
  // The views point into the bytes held by mPendingSysEx, so that queue must stay untouched until
  // ProcessHostBlock() returns.
  mPendingSysExViews.clear();
  for (const auto& s : mPendingSysEx)
    mPendingSysExViews.emplace_back(s.offset, s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
  // Clears whole buffers, not just nFrames, so Output() can be longer than the block and reads as
  // zero past its end.
  for (auto& b : mOutputs) std::fill(b.begin(), b.end(), 0.0);

  mPlug->SetTimeInfo(mTime);
  mPlug->ProcessHostBlock(mInPtrs.data(), mOutPtrs.data(), nFrames, mPendingMidi.data(),
                          static_cast<int>(mPendingMidi.size()), mPendingSysExViews.data(),
                          static_cast<int>(mPendingSysExViews.size()));
  mPendingMidi.clear();
  mPendingSysEx.clear();
  mPendingSysExViews.clear();

  // Advance the transport for the next block.
  const double sr = mPlug->GetSampleRate();
  // The sample position advances even when stopped. While running, 24000 frames at tempo 120 and
  // 48000 Hz add 24000 * 120 / (60 * 48000) = 1 quarter note.
  mTime.samplePos += nFrames;
  if (mTime.transportIsRunning && sr > 0.0) mTime.ppqPos += nFrames * mTime.tempo / (60.0 * sr);
}

void HeadlessHost::Idle(int ticks) {
  for (int i = 0; i < ticks; ++i) mPlug->RunIdleTick();
}

void HeadlessHost::OpenEditor(bool pageLoaded) {
  if (!mPlug->HasWebView()) mPlug->AttachWebView(std::make_unique<RecordingWebView>(mWebRecord));
  if (pageLoaded) mPlug->OnWebContentLoaded();
}

void HeadlessHost::CloseEditor() { mPlug->CloseWindow(); }

std::vector<HeadlessHost::SysExRecord> HeadlessHost::SysExOut() const {
  std::vector<SysExRecord> out;
  for (const auto& s : mSysExOut)
    out.push_back({s.offset, std::vector<uint8_t>(mSysExArena.begin() + static_cast<std::ptrdiff_t>(s.start),
                                                  mSysExArena.begin() + static_cast<std::ptrdiff_t>(s.start + s.size))});
  return out;
}

// Clearing keeps the vectors' capacity, so the recording limits still hold. Queued input, the
// transport and the script result are left alone.
void HeadlessHost::ClearRecordings() {
  mMidiOut.clear();
  mSysExOut.clear();
  mSysExArena.clear();
  mDroppedOutput = 0;
  mLatencyReports.clear();
  mParamReports.clear();
  mResizeRequests.clear();
  mWebRecord.scripts.clear();
  mWebRecord.loadedFiles.clear();
  mWebRecord.loadedHtml.clear();
}

void HeadlessHost::InformHostOfParamChange(int paramIdx, double normalized) {
  mParamReports.push_back({ParamReport::kValue, paramIdx, normalized});
}

void HeadlessHost::BeginInformHostOfParamChange(int paramIdx) {
  mParamReports.push_back({ParamReport::kBegin, paramIdx, 0.0});
}

void HeadlessHost::EndInformHostOfParamChange(int paramIdx) {
  mParamReports.push_back({ParamReport::kEnd, paramIdx, 0.0});
}

bool HeadlessHost::SendMidiMsg(const IMidiMsg& msg) {
  if (mMidiOut.size() == mMidiOut.capacity()) {
    ++mDroppedOutput;
    return false;
  }
  mMidiOut.push_back(msg);
  return true;
}

bool HeadlessHost::SendSysEx(const ISysEx& msg) {
  // An empty message is refused without counting as dropped output.
  if (msg.mSize <= 0 || msg.mData == nullptr) return false;
  const size_t size = static_cast<size_t>(msg.mSize);
  // Either limit drops the message whole: with 6 bytes left in the arena, a 10-byte message is
  // refused but a later 6-byte one still fits.
  if (mSysExOut.size() == mSysExOut.capacity() || mSysExArena.capacity() - mSysExArena.size() < size) {
    ++mDroppedOutput;
    return false;
  }
  mSysExOut.push_back({msg.mOffset, mSysExArena.size(), size});
  mSysExArena.insert(mSysExArena.end(), msg.mData, msg.mData + size);
  return true;
}

bool HeadlessHost::EditorResize(int width, int height) {
  mResizeRequests.emplace_back(width, height);
  return true;
}

}  // namespace kit
