#include "standalone/uncancellable_stderr.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <mutex>
#include <streambuf>

namespace vzor {
namespace {

// Unbuffered, so it keeps no state between calls and threads may share it.
class UncancellableStderrBuf final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    Write(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Write(s, static_cast<size_t>(n));
    return n;
  }

 private:
  static void Write(const char* s, size_t n) {
    int old = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
    while (n > 0) {
      const ssize_t written = ::write(STDERR_FILENO, s, n);
      if (written < 0) {
        if (errno == EINTR) continue;
        break;  // nowhere to report it
      }
      s += written;
      n -= static_cast<size_t>(written);
    }
    pthread_setcancelstate(old, nullptr);
  }
};

}  // namespace

void MakeStandardErrorUncancellable() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never destroyed: the streams are flushed, and other threads may still
    // print, after static objects are gone at exit.
    auto* buffer = new UncancellableStderrBuf;
    std::cerr.rdbuf(buffer);
    std::clog.rdbuf(buffer);
  });
}

}  // namespace vzor
