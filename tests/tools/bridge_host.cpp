// bridge_host: the real plug-in object behind a web view that speaks one JSON
// object per line, for the end-to-end tests of the editor page in a browser.
//
// Standard output: every script to evaluate, in call order,
//   {"t":"eval","id":n or null,"script":"..."}   (id when a result is wanted)
// and answers to test commands ({"t":"reports",...}).
// Standard input:
//   {"t":"post","json":"..."}        a text the page posted
//   {"t":"loaded"}                   the page finished loading
//   {"t":"result","id":n,"value":"..." or null}   a script's result (JSON text)
//   {"t":"setParam","index":i,"value":v}          the host sets a parameter (normalised)
//   {"t":"midi","bytes":[...]}       a short message for the audio side
//   {"t":"reports"}                  the host's parameter reports so far
//   {"t":"quit"}
//
// The main thread is the plug-in's UI thread: it reads standard input and runs
// the idle tick every 20 ms on the steady clock. An audio thread renders
// 64-frame blocks at 48 kHz, paced by the clock as a device would. The data,
// Documents and temp folders are whatever the caller's environment names; the
// clipboard records what the page writes and gives it back on a read.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/clipboard.h"
#include "kit/headless_host.h"
#include "plugin/kelvorin.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

void WriteLine(const json& line) {
  const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

class LineWebView final : public kit::WebView {
public:
  void EvaluateScript(const std::string& script, kit::ScriptCompletion done) override {
    json line = {{"t", "eval"}, {"script", script}, {"id", nullptr}};
    if (done) {
      const int id = nextId_++;
      pending_[id] = std::move(done);
      line["id"] = id;
    }
    WriteLine(line);
  }
  void Result(int id, const json& value) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto done = std::move(it->second);
    pending_.erase(it);
    if (value.is_string()) done(value.get_ref<const std::string&>().c_str());
    else done(nullptr);
  }
  void LoadFile(const std::string&) override {}
  void LoadHTML(const std::string&) override {}
  void SetBounds(int, int, int, int, float) override {}

private:
  int nextId_ = 1;
  std::map<int, kit::ScriptCompletion> pending_;
};

// The clipboard: what the page wrote is what it reads back.
class RecordingClipboard final : public kit::ClipboardService {
public:
  bool SetText(const std::string& text) override {
    text_ = text;
    return true;
  }
  void ReadText(std::function<void(const std::string&)> done) override { done(text_); }

private:
  std::string text_;
};

// Short messages from the test for the audio thread.
struct MidiInbox {
  std::mutex mutex;
  std::vector<kit::IMidiMsg> messages;
};

}  // namespace

int main() {
  RecordingClipboard clipboard;
  vzor::Clipboard::Install(&clipboard);
  kit::HeadlessHost host(kit::EAPI::kAPIAPP);
  host.Reset(48000.0, 64);
  auto view = std::make_unique<LineWebView>();
  LineWebView* web = view.get();
  host.Plug().AttachWebView(std::move(view));

  MidiInbox inbox;
  std::atomic<bool> running{true};
  std::thread audio([&] {
    auto next = Clock::now();
    std::vector<kit::IMidiMsg> taken;
    taken.reserve(256);
    while (running.load(std::memory_order_relaxed)) {
      {
        std::lock_guard<std::mutex> lock(inbox.mutex);
        taken.swap(inbox.messages);
      }
      for (const auto& m : taken) host.AddMidi(m);
      taken.clear();
      host.Process(64);
      next += std::chrono::microseconds(1333);  // 64 frames at 48 kHz
      std::this_thread::sleep_until(next);
    }
  });

  std::string buffer;
  auto nextTick = Clock::now() + std::chrono::milliseconds(20);
  bool quit = false;
  while (!quit) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(std::max<long long>(wait, 0)));
    if (ready > 0) {
      char chunk[65536];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) break;  // the harness went away
      buffer.append(chunk, static_cast<size_t>(n));
      for (size_t end; (end = buffer.find('\n')) != std::string::npos;) {
        const json cmd = json::parse(buffer.substr(0, end), nullptr, false);
        buffer.erase(0, end + 1);
        if (!cmd.is_object()) continue;
        const std::string t = cmd.value("t", "");
        if (t == "post" && cmd.contains("json") && cmd["json"].is_string()) {
          host.PostFromPage(cmd["json"].get<std::string>());
        } else if (t == "loaded") {
          host.Plug().OnWebContentLoaded();
        } else if (t == "result") {
          web->Result(cmd.value("id", -1), cmd.contains("value") ? cmd["value"] : json());
        } else if (t == "setParam") {
          host.Plug().SetParameterValueFromHost(cmd.value("index", -1), cmd.value("value", 0.0));
        } else if (t == "midi") {
          const auto b = cmd.value("bytes", std::vector<int>{});
          if (b.size() == 3) {
            std::lock_guard<std::mutex> lock(inbox.mutex);
            inbox.messages.emplace_back(0, static_cast<uint8_t>(b[0]), static_cast<uint8_t>(b[1]),
                                        static_cast<uint8_t>(b[2]));
          }
        } else if (t == "reports") {
          json items = json::array();
          for (const auto& r : host.ParamReports()) {
            const char* kind = r.kind == kit::HeadlessHost::ParamReport::kBegin ? "begin"
                               : r.kind == kit::HeadlessHost::ParamReport::kEnd ? "end"
                                                                                : "perform";
            items.push_back({{"kind", kind}, {"index", r.paramIdx}, {"value", r.normalized}});
          }
          WriteLine({{"t", "reports"}, {"items", items}});
        } else if (t == "quit") {
          quit = true;
        }
      }
    }
    if (Clock::now() >= nextTick) {
      host.Idle();
      nextTick += std::chrono::milliseconds(20);
      if (nextTick < Clock::now()) nextTick = Clock::now() + std::chrono::milliseconds(20);
    }
  }
  running = false;
  audio.join();
  return 0;
}
