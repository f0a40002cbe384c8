#pragma once
// Building blocks of the crash path. Everything here may run inside a signal
// handler: no allocation, no locks, no stdio, only async-signal-safe calls.

#include <cstddef>
#include <cstdint>

namespace vzor::platform {

// A fixed-size text that silently stops growing when full.
template <size_t N>
class SafeText {
 public:
  SafeText() { data_[0] = '\0'; }
  SafeText& Append(const char* text) {
    while (text != nullptr && *text != '\0') AppendChar(*text++);
    return *this;
  }
  SafeText& AppendChar(char c) {
    if (length_ + 1 < N) {
      data_[length_++] = c;
      data_[length_] = '\0';
    }
    return *this;
  }
  SafeText& AppendDecimal(int64_t value, int minDigits = 1) {
    char digits[24];
    int count = 0;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0 && count < 24);
    while (count < minDigits && count < 24) digits[count++] = '0';
    if (value < 0) AppendChar('-');
    while (count > 0) AppendChar(digits[--count]);
    return *this;
  }
  SafeText& AppendHex(uint64_t value, int minDigits, bool upper) {
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];
    int count = 0;
    do {
      digits[count++] = alphabet[value & 15];
      value >>= 4;
    } while (value != 0 && count < 16);
    while (count < minDigits && count < 16) digits[count++] = '0';
    while (count > 0) AppendChar(digits[--count]);
    return *this;
  }
  // The form printf's %p gives on glibc: "0x..." in lower case, "(nil)" for null.
  SafeText& AppendPointer(const void* p) {
    if (p == nullptr) return Append("(nil)");
    Append("0x");
    return AppendHex(reinterpret_cast<uintptr_t>(p), 1, false);
  }
  void Truncate(size_t length) {
    if (length < length_) {
      length_ = length;
      data_[length_] = '\0';
    }
  }
  const char* c_str() const { return data_; }
  size_t size() const { return length_; }

 private:
  char data_[N];
  size_t length_ = 0;
};

// write() until done; false on an error other than EINTR.
bool WriteAllSafe(int fd, const char* data, size_t size);

// The kernel's id of the calling thread.
long CurrentThreadId();

// "SIGSEGV" and the like; "signal" for an unknown number.
const char* SignalName(int signo);

// Loads what backtrace() needs, so that the crash path does not load it.
void PrimeBacktrace();

// The local offset from UTC, noted by the normal log path so that the crash
// path can print local time without calling into the time zone code.
void NoteUtcOffset(long seconds);

// "hh:mm:ss.mmm" of local time, from the noted offset.
void FormatTimeOfDaySafe(SafeText<64>& out);

struct CrashFacts {
  const char* message = "";
  int signo = 0;               // 0 when the failure was not a signal
  int code = 0;                // si_code of the signal
  const void* address = nullptr;  // si_addr of the signal
};

// Writes the text crash report: message, signal, thread, backtrace and the
// memory map of the process. An older report of ours at the path is removed
// first; the new one is created exclusively, so a file or link that someone
// else planted there is never written through. False when nothing was written.
bool WriteCrashReport(const char* path, const CrashFacts& facts);

}  // namespace vzor::platform
