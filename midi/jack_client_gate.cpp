#include "midi/jack_client_gate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

namespace vzor {
namespace {

std::recursive_mutex& Mutex() {
  // Made in place and never destroyed, so that it outlives every static
  // client holder; not on the heap, so that a plug-in module a host unloads
  // leaves nothing behind.
  alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
  static auto* mutex = new (storage) std::recursive_mutex;
  return *mutex;
}

// As libjack names the server of a client opened without a name.
std::string DefaultServerName() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  return name ? name : "default";
}

}  // namespace

JackClientLock::JackClientLock() : lock_(Mutex()) {}
JackClientLock::~JackClientLock() = default;

uint64_t JackServerSocket() {
  // jackd2 (1.9) listens on <dir>/jack_<server>_<euid>_0 and removes it when
  // it stops; <dir> is /dev/shm as Debian builds it, /tmp in some other
  // builds. A socket left by a killed server only costs a failed open.
  const std::string leaf = "/jack_" + DefaultServerName() + "_" + std::to_string(geteuid()) + "_0";
  for (const char* dir : {"/dev/shm", "/tmp"}) {
    struct stat st{};
    if (::stat((dir + leaf).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    const uint64_t made =
        static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_ctim.tv_nsec);
    return (static_cast<uint64_t>(st.st_ino) ^ (made * 0x9E3779B97F4A7C15u)) | 1u;
  }
  return 0;
}

}  // namespace vzor
