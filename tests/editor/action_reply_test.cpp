/*
 * Pins the reply's exact JSON text: keys come out in alphabetical order, and an empty message
 * drops its key altogether.
 */
#include "editor/action_reply.h"

#include <gtest/gtest.h>

namespace {

TEST(MakeActionReply, LeavesOutAnEmptyMessage) {
  EXPECT_EQ(vzor::MakeActionReply("loadVoice", "ok", "").dump(), R"({"operation":"loadVoice","status":"ok"})");
  EXPECT_EQ(vzor::MakeActionReply("saveVoice", "error", "Failed to write file: /x").dump(),
            R"({"message":"Failed to write file: /x","operation":"saveVoice","status":"error"})");
}

}  // namespace
