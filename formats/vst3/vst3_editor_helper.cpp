/*
 * Runs the editor's web view in a separate helper process and exchanges frames with it over a
 * socket pair. Start spawns the helper, and Send carries scripts, pages, bounds, keys and service
 * requests to it. Poll has to be called repeatedly: it reads the replies into a queue, and Handle
 * passes them to the web view's client, the waiting script and clipboard callbacks, or an open
 * dialog. A broken channel, an unexpected frame or an exited process leads to Lost, which records
 * the reason and cleans up through End. Any call that sends or polls can therefore leave the
 * helper no longer running.
 */
#include "formats/vst3/vst3_editor_helper.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/log.h"

// POSIX leaves this declaration to the program. Start passes it on, so the helper gets the host's
// environment.
extern char** environ;

namespace vst3 {

using vzor::helper::Channel;
using vzor::helper::Frame;
using vzor::helper::FrameParser;
using vzor::helper::FrameType;
using vzor::helper::FrameWriter;

namespace {

// How long a helper told goodbye may take to end before it is killed.
constexpr auto kGoodbyeWait = std::chrono::milliseconds(1000);
// The file descriptor the helper finds its socket on.
constexpr int kHelperFd = 3;

}  // namespace

// Looks up the module that contains this very function, which is the plug-in's binary and not the
// host's executable. A module at /opt/a/b.so gives a path in /opt/a. An empty result makes Start
// fail with an error.
std::string HelperPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&HelperPath), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string module = info.dli_fname;
  const size_t slash = module.rfind('/');
  return (slash == std::string::npos ? std::string(".") : module.substr(0, slash)) + "/kelvorin-webview";
}

// --- The web view the kit sees: frames to the helper. ---

class EditorHelper::HelperWebView final : public kit::WebView {
 public:
  // Registers the client with the helper, which holds one at a time. The view keeps a reference,
  // so the EditorHelper must outlive it.
  HelperWebView(EditorHelper& helper, kit::WebViewClient& client) : mHelper(helper) { mHelper.mClient = &client; }
  ~HelperWebView() override {
    // Results that arrive after the view has closed find nothing.
    mHelper.mClient = nullptr;
    mHelper.mEvals.clear();
  }
  void EvaluateScript(const std::string& script, kit::ScriptCompletion completion) override {
    const uint32_t id = mHelper.mNextEval++;
    // Without a completion nothing is stored. The helper's result then matches no entry and Handle
    // ignores it.
    if (completion) mHelper.mEvals.emplace(id, std::move(completion));
    FrameWriter payload;
    payload.U32(id);
    mHelper.Send(FrameType::kEvaluate, payload.Bytes() + script);
  }
  void LoadFile(const std::string& path) override { mHelper.Send(FrameType::kLoadFile, path); }
  void LoadHTML(const std::string& html) override { mHelper.Send(FrameType::kLoadHtml, html); }
  void SetBounds(int x, int y, int width, int height, float scale) override {
    mHelper.Send(FrameType::kBounds, FrameWriter().I32(x).I32(y).I32(width).I32(height).F32(scale).Bytes());
  }

 private:
  EditorHelper& mHelper;
};

bool EditorHelper::HelperParent::GetClientSize(int& w, int& h) const {
  w = width, h = height;
  return width > 0 && height > 0;
}

// The host's scale wins over the one the helper reported, and 1 is the fallback: a host scale of 0
// with a reported 1.5 gives 1.5.
float EditorHelper::HelperParent::GetScale() const {
  return hostScale > 0.0f ? hostScale : (xftScale > 0.0f ? xftScale : 1.0f);
}

EditorHelper::~EditorHelper() { End(); }

// Ends a running helper first, so it can be used to restart. True means that the process was
// spawned, not that a page is showing; a failure after that appears in Poll.
bool EditorHelper::Start(const std::string& path, unsigned long parentXid) {
  End();
  mError.clear();
  mParent = HelperParent{};
  mParent.xid = parentXid;
  if (path.empty() || ::access(path.c_str(), X_OK) != 0) {
    mError = "the web view helper is missing or not executable: " + path;
    return false;
  }
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    mError = std::string("no socket for the web view helper: ") + std::strerror(errno);
    return false;
  }
  // The child's end must not already sit on the descriptor it is moved to,
  // where dup2 would leave its close-on-exec flag set.
  int childEnd = sv[1];
  if (childEnd <= kHelperFd) {
    // Takes the lowest free descriptor from 4 upwards.
    childEnd = ::fcntl(sv[1], F_DUPFD_CLOEXEC, kHelperFd + 1);
    ::close(sv[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, kHelperFd);
  // Every descriptor of the host but the socket (and the standard ones)
  // stays out of the helper.
  posix_spawn_file_actions_addclosefrom_np(&actions, kHelperFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  // A signal mask and ignored signals are inherited through exec. The helper gets an empty mask
  // and default handling, so it doesn't depend on what the host has set.
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string fdText = std::to_string(kHelperFd), xidText = std::to_string(parentXid);
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(fdText.c_str()),
                  const_cast<char*>(xidText.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(childEnd);
  // posix_spawn returns its error number and needn't set errno, hence strerror on the result. The
  // parent's copy of the child's end is closed by now; kept open, it would hide the helper's exit
  // from the socket.
  if (spawned != 0) {
    ::close(sv[0]);
    mError = "the web view helper could not be started: " + path + ": " + std::strerror(spawned);
    return false;
  }
  mPid = pid;
  mFd = sv[0];
  mChannel = std::make_unique<Channel>(mFd);
  return true;
}

// A failed send tears the helper down at once, so a caller that goes on afterwards must look at
// mChannel again.
void EditorHelper::Send(FrameType type, const std::string& payload) {
  if (!mChannel) return;
  mChannel->Send(type, payload);
  if (!mChannel->Error().empty()) Lost(mChannel->Error());
}

// True means that no child is left to wait for. Without block, waitpid gives 0 for a helper still
// running, and the result is false.
bool EditorHelper::Reap(bool block) {
  if (mPid <= 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(mPid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // ECHILD means that the child was already collected elsewhere in the process. The pid is
  // forgotten in both cases, since the system may give it to another process that a later kill
  // would hit.
  if (r == mPid || (r < 0 && errno == ECHILD)) {
    mPid = -1;
    return true;
  }
  return false;
}

// Asks the helper to leave, waits for up to kGoodbyeWait, then kills it. May be called at any time
// and repeatedly, as each step checks whether there is something to end.
void EditorHelper::End() {
  if (mPid > 0 && mChannel) {
    mChannel->Send(FrameType::kGoodbye);
    const auto deadline = std::chrono::steady_clock::now() + kGoodbyeWait;
    while (!Reap(false) && std::chrono::steady_clock::now() < deadline) {
      // The goodbye may still be partly unsent, so the wait keeps pushing it out.
      mChannel->Flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (mPid > 0) {
    ::kill(mPid, SIGKILL);
    Reap(true);
  }
  mChannel.reset();
  if (mFd >= 0) ::close(mFd), mFd = -1;
  mQueue.clear();
  mAwaitingDialog = false;
  // Moved out before the calls, because a callback may ask for the clipboard again and change the
  // list. Each waiting reader gets an empty text instead of no answer.
  auto reads = std::move(mClipboardReads);
  mClipboardReads.clear();
  for (auto& done : reads) done(std::string());
}

// The reason is taken by value: callers pass the channel's own error text, which is gone after the
// reset below.
void EditorHelper::Lost(std::string why) {
  if (!mChannel) return;
  vzor::Logger::Instance().Printf("VST3 editor: the web view helper ended (%s)", why.c_str());
  mError = why;
  // Without a channel End skips the goodbye and its wait, and a nested call to Lost returns at
  // once.
  mChannel.reset();
  // Reaped now if it ended; else ended here, for it cannot be trusted.
  if (mPid > 0 && !Reap(false)) {
    ::kill(mPid, SIGKILL);
    Reap(true);
  }
  End();
}

bool EditorHelper::Poll() {
  if (!mChannel) return false;
  std::vector<Frame> frames;
  const bool open = mChannel->Read(frames);
  for (Frame& f : frames) mQueue.push_back(std::move(f));
  if (!open) {
    // Frames that came in together with the closing of the socket are discarded, not handled.
    mQueue.clear();
    Lost(mChannel->Error());
    return false;
  }
  if (!mChannel->Flush()) {
    Lost(mChannel->Error());
    return false;
  }
  if (mAwaitingDialog) {
    // As a modal dialog would, the page's messages wait for its answer;
    // answers and reports are taken now.
    for (auto it = mQueue.begin(); it != mQueue.end() && mChannel;) {
      if (it->type == FrameType::kPageMessage || it->type == FrameType::kPageLoaded) {
        ++it;
        continue;
      }
      Frame f = std::move(*it);
      it = mQueue.erase(it);
      Handle(f);
    }
  } else {
    // The conditions are tested again for each frame, since handling one may open a dialog, which
    // calls Poll from within AwaitDialog, or may lose the helper. The frame leaves the queue first
    // because End clears it.
    while (!mQueue.empty() && !mAwaitingDialog && mChannel) {
      Frame f = std::move(mQueue.front());
      mQueue.pop_front();
      Handle(f);
    }
  }
  if (mChannel && Reap(false)) {
    Lost("it exited");
    return false;
  }
  return mChannel != nullptr;
}

// A case that returns has accepted its frame. One that breaks, for a malformed payload or an
// answer nobody asked for, reaches the end and gives up the helper.
void EditorHelper::Handle(const Frame& frame) {
  FrameParser in(frame.payload);
  switch (frame.type) {
    case FrameType::kPageMessage:
      if (mClient) mClient->OnMessageFromWebView(frame.payload.c_str());
      return;
    case FrameType::kPageLoaded:
      if (mClient) mClient->OnWebContentLoaded();
      return;
    case FrameType::kEvalResult: {
      const uint32_t id = in.U32();
      const bool has = in.U8() != 0;
      const std::string result = in.Str();
      if (!in.Ok()) break;
      auto it = mEvals.find(id);
      if (it == mEvals.end()) return;
      // Taken out of the map before it runs, because the completion may evaluate another script or
      // close the view, and both change mEvals.
      kit::ScriptCompletion done = std::move(it->second);
      mEvals.erase(it);
      done(has ? result.c_str() : nullptr);
      return;
    }
    case FrameType::kParentSize: {
      const int width = in.I32(), height = in.I32();
      const float scale = in.F32();
      if (!in.Ok()) break;
      mParent.width = width, mParent.height = height;
      // A scale outside 0 to 16, or one that isn't a number, counts as 1.
      mParent.xftScale = scale > 0.0f && scale < 16.0f ? scale : 1.0f;
      if (onParentChanged) onParentChanged();
      return;
    }
    case FrameType::kShown: {
      const bool shown = in.U8() != 0;
      if (!in.Ok()) break;
      mParent.hidden = !shown;
      return;
    }
    case FrameType::kParentGone:
      Lost("the host window was destroyed");
      return;
    case FrameType::kDialogAnswer:
      if (!mAwaitingDialog) break;
      mDialogAnswer = frame.payload;
      return;
    case FrameType::kClipboardText:
      // Answers carry no id, so they are matched to the reads in the order of asking.
      if (mClipboardReads.empty()) break;
      {
        auto done = std::move(mClipboardReads.front());
        mClipboardReads.erase(mClipboardReads.begin());
        done(frame.payload);
      }
      return;
    case FrameType::kGoodbye:
      Lost("goodbye");
      return;
    default:
      break;
  }
  Lost("a frame out of place: type " + std::to_string(static_cast<int>(frame.type)));
}

std::unique_ptr<kit::WebView> EditorHelper::MakeWebView(kit::WebViewClient& client) {
  if (!Running()) return nullptr;
  return std::make_unique<HelperWebView>(*this, client);
}

void EditorHelper::SetContentScale(float scale) {
  // Zero stands for a scale the host hasn't given and lets GetScale fall back to the reported one.
  mParent.hostScale = scale > 0.0f ? scale : 0.0f;
  Send(FrameType::kContentScale, FrameWriter().F32(mParent.hostScale).Bytes());
}

// --- Services in the helper. ---

bool EditorHelper::HelperClipboard::SetText(const std::string& text) {
  // True says that the text was handed to Send, not that the clipboard has taken it.
  if (!mHelper.Running()) return false;
  mHelper.Send(FrameType::kClipboardSet, text);
  return true;
}

void EditorHelper::HelperClipboard::ReadText(std::function<void(const std::string& text)> done) {
  if (!mHelper.Running()) {
    done(std::string());
    return;
  }
  // Queued before sending: if the send fails, End finds the callback and answers it with an empty
  // text.
  mHelper.mClipboardReads.push_back(std::move(done));
  mHelper.Send(FrameType::kClipboardRead);
}

// Blocks the caller until the helper answers or is lost, running Poll itself meanwhile. A second
// dialog is refused while one is open, and path is changed only if something was chosen.
bool EditorHelper::AwaitDialog(const std::string& request, std::string& path) {
  if (!Running() || mAwaitingDialog) return false;
  mAwaitingDialog = true;
  mDialogAnswer.reset();
  Send(FrameType::kDialogRequest, request);
  auto next = std::chrono::steady_clock::now();
  while (mChannel && !mDialogAnswer) {
    // The next tick is set 20 ms ahead and taken back if the poll woke early, so incoming frames
    // don't shift the rhythm. A frame after 7 ms leaves the tick at 20, and the next round waits
    // the remaining 13.
    next += std::chrono::milliseconds(20);
    pollfd p{mFd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
    if (left.count() > 0) ::poll(&p, 1, static_cast<int>(left.count()));
    Poll();
    // The idle work goes on while the dialog is open.
    if (std::chrono::steady_clock::now() >= next) {
      if (mWaitTick) mWaitTick();
    } else {
      next -= std::chrono::milliseconds(20);
    }
  }
  mAwaitingDialog = false;
  // The loop also ends when the channel is lost, and then there is no answer.
  if (!mDialogAnswer) return false;
  FrameParser in(*mDialogAnswer);
  const bool chosen = in.U8() != 0;
  std::string chosenPath = in.Str();
  mDialogAnswer.reset();
  if (!in.Ok() || !chosen) return false;
  path = std::move(chosenPath);
  return true;
}

bool EditorHelper::HelperDialogs::PickFile(kit::NativeWindow*, const kit::FileDialogRequest& request,
                                           std::string& path) {
  FrameWriter w;
  // The first byte is 0 for a file and 1 for a folder. PickFolder fills the same sequence of
  // fields with empty ones, so a change here must be made there too. Each list is preceded by its
  // count.
  w.U8(0).U8(request.save).Str("").Str(request.startFolder).Str(request.name).Str(request.extension);
  w.U32(static_cast<uint32_t>(request.filters.size()));
  for (const auto& [name, patterns] : request.filters) {
    w.Str(name).U32(static_cast<uint32_t>(patterns.size()));
    for (const auto& p : patterns) w.Str(p);
  }
  return mHelper.AwaitDialog(w.Bytes(), path);
}

bool EditorHelper::HelperDialogs::PickFolder(kit::NativeWindow*, const std::string& startFolder,
                                             const std::string& title, std::string& path) {
  FrameWriter w;
  w.U8(1).U8(0).Str(title).Str(startFolder).Str("").Str("").U32(0);
  return mHelper.AwaitDialog(w.Bytes(), path);
}

// The window argument is ignored: the helper holds the view, so the key goes there as a frame.
void EditorHelper::HelperKeys::Deliver(kit::NativeWindow&, const kit::KeyMessage& key) {
  mHelper.Send(FrameType::kKey,
               FrameWriter().U16(key.vk).U8(key.down).U8(key.shift).U8(key.ctrl).U8(key.alt).Bytes());
}

}  // namespace vst3
