// The frame reader of the editor's helper socket, fed a stream in pieces.
// Byte 0 sets the piece size; the rest is the stream. However the stream is
// cut, the reader must give the same frames and the same verdict as when fed
// whole; the frames must re-encode to the start of the stream; a refused
// stream stays refused; and what is left unread is never a whole frame.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_entries.h"
#include "platform/helper_frames.h"

namespace fuzz {
namespace {

using namespace vzor::helper;

uint32_t LengthAt(const std::string& s, size_t pos) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(s[pos + i])} << (8 * i);
  return v;
}

// Reads each payload as the module side does, for the types it receives.
void ParseAsTheModule(const Frame& f) {
  FrameParser in(f.payload);
  switch (f.type) {
    case FrameType::kEvalResult:
      in.U32(), in.U8(), in.Str();
      break;
    case FrameType::kParentSize:
      in.I32(), in.I32(), in.F32();
      break;
    case FrameType::kDialogAnswer:
      in.U8(), in.Str();
      break;
    default:
      in.Str();
      break;
  }
  if (in.Ok()) Require(in.Rest().size() <= f.payload.size(), "parser past its payload");
}

}  // namespace

void HelperFrames(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t step = size_t{data[0]} + 1;
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

  FrameReader whole;
  std::vector<Frame> wholeFrames;
  const bool wholeOk = whole.Feed(stream.data(), stream.size(), wholeFrames);

  FrameReader pieces;
  std::vector<Frame> frames;
  bool ok = true;
  for (size_t i = 0; i < stream.size() && ok; i += step) {
    ok = pieces.Feed(stream.data() + i, std::min(step, stream.size() - i), frames);
  }
  Require(ok == wholeOk && pieces.Broken() == whole.Broken(), "the verdict depends on how the stream was cut");
  Require(frames.size() == wholeFrames.size(), "the frames depend on how the stream was cut");

  std::string consumed;
  for (size_t i = 0; i < frames.size(); ++i) {
    Require(frames[i].type == wholeFrames[i].type && frames[i].payload == wholeFrames[i].payload,
            "a frame differs with how the stream was cut");
    Require(frames[i].type != static_cast<FrameType>(0) && frames[i].type <= FrameType::kLast, "a frame of no type");
    Require(frames[i].payload.size() < kMaxFrameBytes, "a frame beyond the limit");
    consumed += EncodeFrame(frames[i].type, frames[i].payload);
    ParseAsTheModule(frames[i]);
  }
  Require(stream.compare(0, consumed.size(), consumed) == 0, "the frames are not the start of the stream");

  const size_t rest = stream.size() - consumed.size();
  if (ok) {
    // What is left is the start of a frame still to come, with a sound header.
    Require(pieces.AtFrameBoundary() == (rest == 0), "the boundary is misreported");
    if (rest >= 5) {
      const uint32_t length = LengthAt(stream, consumed.size());
      Require(length > 0 && length <= kMaxFrameBytes, "a bad length waited for");
      Require(rest < size_t{4} + length, "a whole frame left unread");
    }
  } else {
    Require(rest >= 5, "refused without a header");
    Require(!pieces.Error().empty(), "refused without a reason");
    // A refused stream takes nothing more.
    const std::string good = EncodeFrame(FrameType::kGoodbye);
    const size_t before = frames.size();
    Require(!pieces.Feed(good.data(), good.size(), frames) && frames.size() == before, "a refused stream read on");
  }
}

}  // namespace fuzz
