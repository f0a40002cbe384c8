#pragma once
// The frames that the VST3 module and its web-view helper process exchange
// over their socket, both ways: {uint32 length, uint8 type, payload}, the
// length counting the type byte and the payload, little-endian. A frame
// longer than kMaxFrameBytes, of length 0, of an unknown type or cut short
// by the end of the stream means a broken peer: its side is ended.
//
// Payloads are built and read with FrameWriter / FrameParser (little-endian
// integers, strings as uint32 length and bytes).
//
// Owned by one thread at a time (the executor on the module's side, the GTK
// main loop in the helper).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vzor::helper {

enum class FrameType : uint8_t {
  kLoadFile = 1,     // module -> helper: path
  kLoadHtml,         // module -> helper: html
  kEvaluate,         // module -> helper: u32 id, script
  kEvalResult,       // helper -> module: u32 id, u8 has result, result JSON
  kPageMessage,      // helper -> module: JSON text
  kPageLoaded,       // helper -> module
  kBounds,           // module -> helper: i32 x, y, width, height, f32 scale
  kParentSize,       // helper -> module: i32 width, height (physical), f32 X server scale
  kParentGone,       // helper -> module
  kContentScale,     // module -> helper: f32 the host's content scale (0: none)
  kDialogRequest,    // module -> helper: u8 folder, u8 save, title, start folder, name, extension,
                     //   u32 filter count, (name, u32 n, patterns)...
  kDialogAnswer,     // helper -> module: u8 chosen, path
  kClipboardSet,     // module -> helper: text
  kClipboardRead,    // module -> helper
  kClipboardText,    // helper -> module: text
  kKey,              // module -> helper: u16 vk, u8 down, u8 shift, ctrl, alt
  kGoodbye,          // either way: the peer is about to end
  kShown,            // helper -> module: u8 whether the view can be seen (its window and every ancestor mapped)
  kLast = kShown,
};

// The library message and large scripts run to hundreds of KB; nothing real
// comes near this.
inline constexpr uint32_t kMaxFrameBytes = 64u << 20;

struct Frame {
  FrameType type;
  std::string payload;
};

std::string EncodeFrame(FrameType type, std::string_view payload = {});

// Splits a byte stream into frames. The buffer grows with the bytes that
// actually arrived, never with what a length field claims.
class FrameReader {
 public:
  // Adds bytes; complete frames are appended to out. False once the stream
  // is broken (then Error() says why and further bytes are ignored).
  bool Feed(const char* data, size_t size, std::vector<Frame>& out);
  bool Broken() const { return !mError.empty(); }
  const std::string& Error() const { return mError; }
  // True when no frame is half read: an end of the stream here is clean.
  bool AtFrameBoundary() const { return mBuffer.empty(); }

 private:
  std::string mBuffer;
  std::string mError;
};

class FrameWriter {
 public:
  FrameWriter& U8(uint8_t v);
  FrameWriter& U16(uint16_t v);
  FrameWriter& U32(uint32_t v);
  FrameWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  FrameWriter& F32(float v);
  FrameWriter& Str(std::string_view s);
  const std::string& Bytes() const { return mBytes; }

 private:
  std::string mBytes;
};

// Reads a payload; any read past its end makes Ok() false and gives zeros.
class FrameParser {
 public:
  explicit FrameParser(std::string_view bytes) : mBytes(bytes) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();
  std::string Str();
  // The rest of the payload, unparsed.
  std::string_view Rest() const { return mBytes.substr(mPos); }
  bool Ok() const { return mOk; }

 private:
  bool Take(size_t n, const char*& p);
  std::string_view mBytes;
  size_t mPos = 0;
  bool mOk = true;
};

// A non-blocking socket end: reads what has arrived into frames and writes
// through a buffer, so neither side ever blocks on the other.
class Channel {
 public:
  explicit Channel(int fd) : mFd(fd) {}
  // Reads everything available. False when the peer closed, the stream is
  // broken or a read failed (Error() says which).
  bool Read(std::vector<Frame>& out);
  // Queues a frame and writes what the socket takes now.
  void Send(FrameType type, std::string_view payload = {});
  // Writes queued bytes; false when the socket failed.
  bool Flush();
  bool HasPendingOutput() const { return mOutPos < mOut.size(); }
  const std::string& Error() const { return mError; }
  int Fd() const { return mFd; }

 private:
  int mFd;
  FrameReader mReader;
  std::string mOut;
  size_t mOutPos = 0;
  std::string mError;
};

}  // namespace vzor::helper
