// Linking the preset library is enough for the JSON writer to pass documents
// through the tag carry-over: this file names nothing of the preset library.
#include <gtest/gtest.h>

#include "common/file_io.h"

namespace {

TEST(PresetWriteFilter, IsInstalledByLinkingTheLibrary) { EXPECT_NE(vzor::GetJsonWriteFilter(), nullptr); }

}  // namespace
