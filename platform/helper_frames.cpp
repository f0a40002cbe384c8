/*
 * Turns typed messages into length-prefixed byte frames and back, and moves them over a
 * non-blocking socket. Outgoing frames pass through EncodeFrame into the Channel's output string,
 * which Flush drains as far as the socket allows. Incoming bytes go from recv into FrameReader,
 * which hands out whole frames whose payloads FrameParser can decode. Errors stick in both the
 * reader and the parser: after the first one, nothing more is decoded.
 */
#include "platform/helper_frames.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vzor::helper {

namespace {

void PutU32(std::string& s, uint32_t v) {
  // Shifting fixes the byte order whatever the host's own: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
  // bits where char is signed.
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(p[i])} << (8 * i);
  return v;
}

}  // namespace

std::string EncodeFrame(FrameType type, std::string_view payload) {
  std::string s;
  s.reserve(5 + payload.size());
  // The length leaves out its own four bytes: a 3-byte payload gives length 4 and a frame of 8
  // bytes.
  PutU32(s, static_cast<uint32_t>(payload.size() + 1));
  s.push_back(static_cast<char>(type));
  s.append(payload);
  return s;
}

bool FrameReader::Feed(const char* data, size_t size, std::vector<Frame>& out) {
  if (Broken()) return false;
  mBuffer.append(data, size);
  size_t pos = 0;
  // Length and type take five bytes, which is also the whole of a frame with an empty payload.
  while (mBuffer.size() - pos >= 5) {
    const uint32_t length = GetU32(mBuffer.data() + pos);
    const uint8_t type = static_cast<uint8_t>(mBuffer[pos + 4]);
    // Checked before the frame's bytes are waited for, so a wild length is
    // refused at once instead of being buffered towards.
    if (length == 0 || length > kMaxFrameBytes) {
      mError = "a frame of " + std::to_string(length) + " bytes";
    } else if (type == 0 || type > static_cast<uint8_t>(FrameType::kLast)) {
      mError = "a frame of unknown type " + std::to_string(type);
    }
    if (Broken()) {
      mBuffer.clear();
      return false;
    }
    // At least five bytes are left here, so the subtraction cannot wrap. An incomplete frame stays
    // in the buffer for the next Feed.
    if (mBuffer.size() - pos - 4 < length) break;
    out.push_back({static_cast<FrameType>(type), mBuffer.substr(pos + 5, length - 1)});
    pos += 4 + length;
  }
  mBuffer.erase(0, pos);
  return true;
}

FrameWriter& FrameWriter::U8(uint8_t v) {
  mBytes.push_back(static_cast<char>(v));
  return *this;
}

FrameWriter& FrameWriter::U16(uint16_t v) {
  mBytes.push_back(static_cast<char>(v & 0xFF));
  mBytes.push_back(static_cast<char>(v >> 8));
  return *this;
}

FrameWriter& FrameWriter::U32(uint32_t v) {
  PutU32(mBytes, v);
  return *this;
}

FrameWriter& FrameWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return U32(bits);
}

FrameWriter& FrameWriter::Str(std::string_view s) {
  U32(static_cast<uint32_t>(s.size()));
  mBytes.append(s);
  return *this;
}

bool FrameParser::Take(size_t n, const char*& p) {
  // Compares n with the bytes left instead of adding it to mPos, so a huge string length cannot
  // overflow the test.
  if (!mOk || mBytes.size() - mPos < n) {
    mOk = false;
    return false;
  }
  p = mBytes.data() + mPos;
  mPos += n;
  return true;
}

uint8_t FrameParser::U8() {
  const char* p;
  return Take(1, p) ? static_cast<uint8_t>(*p) : 0;
}

uint16_t FrameParser::U16() {
  const char* p;
  return Take(2, p) ? static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8) : 0;
}

uint32_t FrameParser::U32() {
  const char* p;
  return Take(4, p) ? GetU32(p) : 0;
}

float FrameParser::F32() {
  const uint32_t bits = U32();
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

std::string FrameParser::Str() {
  const uint32_t n = U32();
  const char* p;
  // If the length itself was cut short, n is 0, yet Take still fails because mOk is already false.
  return Take(n, p) ? std::string(p, n) : std::string();
}

bool Channel::Read(std::vector<Frame>& out) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      if (!mReader.Feed(buffer, static_cast<size_t>(n), out)) {
        mError = mReader.Error();
        return false;
      }
      continue;
    }
    if (n == 0) {
      // Frames completed before the close are already in out, even though the result is false.
      mError = mReader.AtFrameBoundary() ? "the socket closed" : "a frame cut short";
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    mError = std::string("reading: ") + std::strerror(errno);
    return false;
  }
}

void Channel::Send(FrameType type, std::string_view payload) {
  // Reset only when everything was sent; otherwise the new frame goes behind the unsent bytes,
  // which keeps the order.
  if (mOutPos == mOut.size()) mOut.clear(), mOutPos = 0;
  mOut += EncodeFrame(type, payload);
  Flush();
}

bool Channel::Flush() {
  while (mOutPos < mOut.size()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error here instead of a SIGPIPE, which by
    // default ends the process.
    const ssize_t n = ::send(mFd, mOut.data() + mOutPos, mOut.size() - mOutPos, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      mOutPos += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full socket is no failure: the rest stays queued from mOutPos for a later Flush.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    mError = std::string("writing: ") + std::strerror(errno);
    return false;
  }
  mOut.clear();
  mOutPos = 0;
  return true;
}

}  // namespace vzor::helper
