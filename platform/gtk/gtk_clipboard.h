#pragma once
// The CLIPBOARD selection through GTK, as UTF-8 text. Reads never run a
// nested main loop: each read asks GTK and is answered from the main loop
// when the clipboard's owner answers, or empty after a second (an owner that
// never answers); answers go out in the order of the reads. UI thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "kit/clipboard_service.h"

namespace vzor::gtk {

class GtkClipboardService final : public kit::ClipboardService {
 public:
  static constexpr unsigned kOwnerTimeoutMs = 1000;

  GtkClipboardService();
  // Reads under way are dropped unanswered.
  ~GtkClipboardService() override;

  bool SetText(const std::string& text) override;
  void ReadText(std::function<void(const std::string& text)> done) override;

  struct Reads;  // shared with GTK's callbacks, which may outlive the service

 private:
  std::shared_ptr<Reads> reads_;
};

}  // namespace vzor::gtk
