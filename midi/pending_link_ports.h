#pragma once
// Link port names that a restored state or the standalone program's port
// file names, waiting for the idle tick to open them. They are set on the
// host's thread (state restore) or the UI thread and taken on the UI thread,
// names and request together, under a small lock of their own that the
// audio thread never takes.

#include <mutex>
#include <string>

namespace vzor {

class PendingLinkPorts {
public:
  void Request(const std::string& in, const std::string& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    in_ = in;
    out_ = out;
    pending_ = true;
  }
  // The names and true when a request waited (which is then cleared).
  bool Take(std::string& in, std::string& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) return false;
    pending_ = false;
    in = std::move(in_);
    out = std::move(out_);
    return true;
  }

  // Drops a waiting request and its names (a restored state without ports).
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    in_.clear();
    out_.clear();
    pending_ = false;
  }
  // The names and whether a request waits, leaving it in place.
  bool Peek(std::string& in, std::string& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    in = in_;
    out = out_;
    return pending_;
  }

private:
  std::mutex mutex_;
  std::string in_, out_;
  bool pending_ = false;
};

}  // namespace vzor
