// The component's state: the kit's 8 bytes ("KLV3", version 1), then the
// plug-in's own chunk.

#include <cstring>

#include "common/log.h"
#include "formats/vst3/vst3_component.h"
#include "formats/vst3/vst3_executor.h"
#include "kit/plugin.h"

namespace vst3 {

tresult Vst3Component::GetComponentState(IBStream* stream) {
  if (stream == nullptr) return kInvalidArgument;
  kit::IByteChunk chunk;
  chunk.PutBytes(kStateMagic, 4);
  const uint32 version = kStateVersion;
  chunk.Put(&version);
  {
    std::lock_guard<std::mutex> ui(UiMutex());
    mPlug->MarkUiThread();
    if (!mPlug->SerializeState(chunk)) return kResultFalse;
  }
  // Written from the stream's current position; a write may take less.
  int64 done = 0;
  while (done < chunk.Size()) {
    const int32 want = static_cast<int32>(std::min<int64>(chunk.Size() - done, 1 << 20));
    int32 written = 0;
    if (stream->write(chunk.GetData() + done, want, &written) != kResultOk || written <= 0) return kResultFalse;
    done += written;
  }
  return kResultOk;
}

bool Vst3Component::ReadStream(IBStream* stream, kit::IByteChunk& out) {
  uint8_t buffer[64 * 1024];
  for (;;) {
    int32 got = 0;
    const tresult r = stream->read(buffer, static_cast<int32>(sizeof buffer), &got);
    if (got < 0 || got > static_cast<int32>(sizeof buffer)) return false;
    if (got > 0) {
      if (out.Size() + got > kMaxStateBytes) return false;
      out.PutBytes(buffer, got);
    }
    // A read may return less than asked; the end is a read that gives none.
    if (r != kResultOk || got == 0) return true;
  }
}

tresult Vst3Component::SetComponentState(IBStream* stream) {
  if (stream == nullptr) return kInvalidArgument;
  kit::IByteChunk chunk;
  const bool read = ReadStream(stream, chunk);
  bool ok = read && chunk.Size() >= kStatePrefixBytes;
  if (ok) {
    uint32 version = 0;
    chunk.Get(&version, 4);
    ok = std::memcmp(chunk.GetData(), kStateMagic, 4) == 0 && version == kStateVersion;
  }
  if (ok) {
    std::lock_guard<std::mutex> ui(UiMutex());
    mPlug->MarkUiThread();
    ok = mPlug->UnserializeState(chunk, kStatePrefixBytes) >= 0;
  }
  if (!ok) {
    vzor::Logger::Instance().Printf("VST3 setState: state refused (%d bytes)", static_cast<int>(chunk.Size()));
    return kResultFalse;
  }
  // Nothing is announced: the host restored the state itself and reads the
  // values from the controller, which is this object. A restart request or
  // edits now would only reach it later, looking like the user's changes.
  return kResultOk;
}

}  // namespace vst3
