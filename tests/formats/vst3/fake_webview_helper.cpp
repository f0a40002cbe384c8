// A stand-in for kelvorin-webview in the thread tests: no window and no
// toolkit, only the frames. It reports a parent that changes size, says the
// page loaded, answers every script, and keeps posting the page's messages
// (a gesture on a parameter, a note from the keyboard), so that the module's
// side handles frames on its executor while the host and audio threads run.
//
//   kelvorin-webview <socket fd> <parent XID>

#include <poll.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/helper_frames.h"

using namespace vzor::helper;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Channel channel(std::atoi(argv[1]));
  const auto parentSize = [&](int width, int height) {
    channel.Send(FrameType::kParentSize, FrameWriter().I32(width).I32(height).F32(1.0f).Bytes());
  };
  parentSize(1420, 900);
  bool loaded = false;
  for (int round = 0;; ++round) {
    pollfd p{channel.Fd(), POLLIN, 0};
    ::poll(&p, 1, 2);
    std::vector<Frame> frames;
    const bool open = channel.Read(frames);
    for (const Frame& f : frames) {
      FrameParser in(f.payload);
      switch (f.type) {
        case FrameType::kLoadFile:
        case FrameType::kLoadHtml:
          loaded = true;
          channel.Send(FrameType::kPageLoaded);
          break;
        case FrameType::kEvaluate:
          channel.Send(FrameType::kEvalResult, FrameWriter().U32(in.U32()).U8(1).Str("null").Bytes());
          break;
        case FrameType::kClipboardRead:
          channel.Send(FrameType::kClipboardText, "text");
          break;
        case FrameType::kDialogRequest:
          channel.Send(FrameType::kDialogAnswer, FrameWriter().U8(0).Str("").Bytes());
          break;
        case FrameType::kGoodbye:
          return 0;
        default:
          break;
      }
    }
    if (!open) return 0;
    // Paced by the module: nothing more while it has not taken the last.
    if (!loaded || channel.HasPendingOutput()) {
      if (!channel.Flush()) return 0;
      continue;
    }
    const int param = 1 + round % 8;
    const std::string index = std::to_string(param);
    channel.Send(FrameType::kPageMessage, R"({"msg":"BPCFUI","paramIdx":)" + index + "}");
    channel.Send(FrameType::kPageMessage,
                 R"({"msg":"SPVFUI","paramIdx":)" + index + R"(,"value":)" + std::to_string((round % 10) / 10.0) + "}");
    channel.Send(FrameType::kPageMessage, R"({"msg":"EPCFUI","paramIdx":)" + index + "}");
    channel.Send(FrameType::kPageMessage, R"({"msg":"SMMFUI","statusByte":144,"dataByte1":)" +
                                              std::to_string(48 + round % 24) + R"(,"dataByte2":)" +
                                              std::to_string(round % 2 ? 0 : 100) + "}");
    if (round % 25 == 0) round % 50 ? parentSize(1600, 1000) : parentSize(1420, 900);
    if (!channel.Flush()) return 0;
  }
}
