// The editor window's rules in each form, with a parent window that has no
// toolkit and a recording web view.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/idle_values.h"
#include "editor/message_tags.h"
#include "kit/recording_web_view.h"
#include "plugin/plugin_fixture.h"
#include "support/fake_window.h"
#include "support/log_mark.h"

namespace vzor {
namespace {

using testsupport::FakeWindow;
using Size = std::pair<int, int>;

class EditorWindowTest : public ::testing::Test {
 protected:
  void Make(kit::EAPI api) {
    test::PrivateFolders();
    host_ = std::make_unique<kit::HeadlessHost>(api);
    plug().SetWebViewFactory([this](kit::NativeWindow*, kit::WebViewClient&) {
      return std::make_unique<kit::RecordingWebView>(record_);
    });
  }
  Kelvorin& plug() { return host_->PlugAs<Kelvorin>(); }
  bool Resize(int width, int height) {
    uint8_t payload[8];
    std::memcpy(payload, &width, 4);
    std::memcpy(payload + 4, &height, 4);
    return plug().OnMessage(MsgTag::kResizeEditor, -1, 8, payload);
  }
  // The parent reports its client size, as the window does after a change.
  void Report(FakeWindow& window) {
    int w = 0, h = 0;
    window.GetClientSize(w, h);
    plug().OnParentWindowResize(w, h);
  }

  kit::RecordingWebView::Record record_;
  std::unique_ptr<kit::HeadlessHost> host_;
};

TEST_F(EditorWindowTest, StandaloneOnAScaledScreenIsCorrectedOnceToTheScaledSize) {
  Make(kit::EAPI::kAPIAPP);
  FakeWindow parent(1420, 900, 1.5f);  // opened at the unscaled size
  test::LogMark log;
  plug().OpenWindow(&parent);
  EXPECT_EQ(log.CountStartingWith("OpenWindow: hwnd="), 1u);
  EXPECT_TRUE(log.Has("OpenWindow[APP]: DPI=1.50, defer correction to OnParentWindowResize"));
  EXPECT_EQ(parent.minSize, Size(1530, 930));
  // The page is loaded when the view is ready; this test program carries
  // none, so the last resort is taken.
  EXPECT_EQ(record_.loadedFiles, std::vector<std::string>{"index.html"});

  Report(parent);
  EXPECT_TRUE(log.Has("OnParentWindowResize[APP]: init-correct 1420x900 -> 2130x1350 phys"));
  EXPECT_EQ(parent.resizes, (std::vector<Size>{{2130, 1350}}));
  Report(parent);
  EXPECT_TRUE(log.Has("OnParentWindowResize[APP]: init complete at 2130x1350 phys"));
  EXPECT_EQ(plug().GetEditorWidth(), 1420);
  EXPECT_FALSE(plug().WindowSize().savePending);  // the size the user left

  // From now on a report only notes the logical size (truncated).
  parent.SetClient(2401, 1501);
  Report(parent);
  EXPECT_EQ(parent.resizes.size(), 1u);
  EXPECT_TRUE(log.Has("OnParentWindowResize: arg=2401x1501, client=2401x1501 phys, logical=1600x1000 (DPI 1.50)"));
  EXPECT_EQ(plug().GetEditorWidth(), 1600);
  EXPECT_EQ(record_.boundsWidth, 1600);
  EXPECT_TRUE(plug().WindowSize().savePending);
  EXPECT_EQ(plug().WindowSize().notedWidth, 1600);
  EXPECT_EQ(log.CountStartingWith("OnParentWindowResize[APP]"), 2u);

  // Closing writes the pending size at once and lifts the minimum.
  plug().CloseWindow();
  EXPECT_EQ(parent.minSize, Size(0, 0));
  EXPECT_FALSE(plug().WindowSize().savePending);
  EXPECT_EQ(plug().WindowSize().savedWidth, 1600);
  EXPECT_EQ(plug().ParentWindow(), nullptr);
}

TEST_F(EditorWindowTest, StandaloneAtScaleOneArmsNoCorrectionAndIgnoresAnEmptyClient) {
  Make(kit::EAPI::kAPIAPP);
  FakeWindow parent(1420, 900, 1.0f);
  test::LogMark log;
  plug().OpenWindow(&parent);
  EXPECT_EQ(parent.minSize, Size(1020, 620));
  Report(parent);
  EXPECT_TRUE(parent.resizes.empty());
  EXPECT_EQ(log.CountStartingWith("OnParentWindowResize[APP]"), 0u);

  parent.SetClient(0, 900);
  Report(parent);
  EXPECT_TRUE(log.Has("OnParentWindowResize: ignoring empty client=0x900"));
  plug().CloseWindow();
}

TEST_F(EditorWindowTest, StandalonePageResizeSizesTheClientAndTracksIt) {
  Make(kit::EAPI::kAPIAPP);
  FakeWindow parent(2130, 1350, 1.5f);
  plug().OpenWindow(&parent);
  Report(parent);  // already at the scaled size: init complete
  test::LogMark log;

  EXPECT_TRUE(Resize(1500, 1000));
  EXPECT_TRUE(log.Has("OnMessage[ResizeEditor APP]: logical=1500x1000, current=1420x900"));
  EXPECT_EQ(parent.resizes, (std::vector<Size>{{2250, 1500}}));
  EXPECT_NE(plug().WindowSize().trackingUntilMs, 0);
  // The tracking window noted the client's logical size.
  EXPECT_TRUE(plug().WindowSize().savePending);
  EXPECT_EQ(plug().WindowSize().notedWidth, 1500);
  EXPECT_EQ(plug().WindowSize().notedHeight, 1000);
  EXPECT_TRUE(host_->ResizeRequests().empty());  // the window is ours, no host is asked

  // The current size does nothing and opens no tracking.
  plug().CloseWindow();
  plug().OpenWindow(&parent);
  ASSERT_EQ(plug().WindowSize().trackingUntilMs, 0);
  EXPECT_TRUE(Resize(1500, 1000));
  EXPECT_EQ(parent.resizes.size(), 1u);
  EXPECT_EQ(plug().WindowSize().trackingUntilMs, 0);
  // Too small: clamped before the comparison.
  EXPECT_TRUE(Resize(500, 300));
  EXPECT_EQ(parent.resizes.back(), Size(1530, 930));
  plug().CloseWindow();
}

TEST_F(EditorWindowTest, Vst3HostAttachingAtTheUnscaledDefaultIsCorrectedOnce) {
  Make(kit::EAPI::kAPIVST3);
  test::LogMark log;
  plug().OnParentWindowResize(1420, 900);  // before the view is attached
  EXPECT_TRUE(log.Has("OnParentWindowResize[VST3]: ignoring pre-attach resize 1420x900"));

  FakeWindow parent(1420, 900, 1.5f);
  plug().OpenWindow(&parent);
  Report(parent);
  EXPECT_TRUE(log.Has(
      "OnParentWindowResize[VST3]: host attached at 1420x900 phys (logical=947x600, scale=1.50, default-as-phys=1, "
      "shrunk-below-min=1, min-as-phys=0), correcting to 2130x1350 phys"));
  EXPECT_EQ(host_->ResizeRequests(), (std::vector<Size>{{2130, 1350}}));
  Report(parent);  // once per instance
  EXPECT_EQ(host_->ResizeRequests().size(), 1u);

  // The host's limits are device pixels at this scale.
  int w = 100, h = 200000;
  EXPECT_FALSE(plug().ConstrainEditorResize(w, h));
  EXPECT_EQ(Size(w, h), Size(1530, 150000));
  w = 2000, h = 1000;
  EXPECT_TRUE(plug().ConstrainEditorResize(w, h));

  // The page's request goes to the host scaled.
  EXPECT_TRUE(Resize(1600, 1000));
  EXPECT_EQ(host_->ResizeRequests().back(), Size(2400, 1500));
  EXPECT_EQ(plug().LayoutWidth(), 1600);
  plug().CloseWindow();
  EXPECT_EQ(plug().GetEditorWidth(), 1600);
  EXPECT_EQ(plug().GetEditorHeight(), 1000);
}

// An idle editor costs the page nothing: meters and controls go out when
// they change, and not at all while the host hides the window; a new page
// gets them all at the next tick.
TEST_F(EditorWindowTest, IdleTicksSendOnlyChangedControlsAndNoneWhileHidden) {
  Make(kit::EAPI::kAPIVST3);
  host_->Reset(48000, 512);
  FakeWindow parent(1420, 900, 1.0f);
  plug().OpenWindow(&parent);
  plug().OnWebContentLoaded();
  const auto controlsSent = [&] {
    size_t n = 0;
    for (const auto& script : record_.scripts) n += script.rfind("SCVFD(", 0) == 0;
    record_.scripts.clear();
    return n;
  };
  const auto modWheel = [&](uint8_t value) {
    host_->AddMidi({0, 0xB0, 1, value});
    host_->Process(512);
  };
  controlsSent();
  plug().RunIdleTick();
  EXPECT_EQ(controlsSent(), 6u);  // two meters, bend, wheel, volume, tempo
  plug().RunIdleTick();
  plug().RunIdleTick();
  EXPECT_EQ(controlsSent(), 0u);
  modWheel(100);
  plug().RunIdleTick();
  EXPECT_EQ(controlsSent(), 1u);

  parent.minimized = true;
  modWheel(20);
  for (int i = 0; i < 3; ++i) plug().RunIdleTick();
  EXPECT_EQ(controlsSent(), 0u);
  parent.minimized = false;  // shown again: brought up to date at once
  plug().RunIdleTick();
  EXPECT_EQ(controlsSent(), 1u);

  plug().OnWebContentLoaded();  // a reloaded page knows nothing
  controlsSent();
  plug().RunIdleTick();
  EXPECT_EQ(controlsSent(), 6u);
  plug().CloseWindow();
}

// A peak heard while the window is hidden falls all the same: the window
// shown again starts from what is left of it, at its first tick.
TEST_F(EditorWindowTest, MeterPeaksFallWhileTheWindowIsHidden) {
  Make(kit::EAPI::kAPIVST3);
  FakeWindow parent(1420, 900, 1.0f);
  plug().OpenWindow(&parent);
  plug().OnWebContentLoaded();
  plug().RunIdleTick();
  parent.minimized = true;
  plug().RaiseMeters(1.0f, 1.0f);
  constexpr int kHiddenTicks = 25;  // half a second
  for (int i = 0; i < kHiddenTicks; ++i) plug().RunIdleTick();
  parent.minimized = false;
  record_.scripts.clear();
  plug().RunIdleTick();
  float left = 1.0f;
  for (int i = 0; i < kHiddenTicks; ++i) left *= kMeterDecayPerTick;
  char shown[64];
  std::snprintf(shown, sizeof shown, "SCVFD(%d, %.6f)", CtrlTag::kOutMeterL, MeterLevelDb(left));
  ASSERT_FALSE(record_.scripts.empty());
  EXPECT_EQ(record_.scripts[0], shown);
  EXPECT_LT(MeterLevelDb(left), -7.0);
  plug().CloseWindow();
}

// The watch lays the editor out only when the host window differs from the
// last layout; "client=" marks each layout's log line.
TEST_F(EditorWindowTest, Vst3ParentSizeWatchLaysOutOnlyOnAChange) {
  Make(kit::EAPI::kAPIVST3);
  FakeWindow parent(1420, 900, 1.0f);
  const auto layouts = [](const test::LogMark& log) {
    size_t n = 0;
    for (const auto& line : log.Lines()) n += line.find(", client=") != std::string::npos;
    return n;
  };
  {
    test::LogMark log;
    plug().ParentSizeWatch();  // no parent: nothing
    plug().OpenWindow(&parent);
    plug().ParentSizeWatch();  // the first tick after opening always lays out
    plug().ParentSizeWatch();  // unchanged
    EXPECT_EQ(layouts(log), 1u);
    EXPECT_TRUE(log.Has("OnParentWindowResize: arg=1420x900, client=1420x900 phys, logical=1420x900 (DPI 1.00)"));
  }
  {
    test::LogMark log;
    parent.SetClient(1600, 1000);  // the host resized without telling
    plug().ParentSizeWatch();
    plug().ParentSizeWatch();
    EXPECT_EQ(layouts(log), 1u);
    EXPECT_TRUE(log.Has("OnParentWindowResize: arg=1600x1000, client=1600x1000 phys, logical=1600x1000 (DPI 1.00)"));
  }
  {
    test::LogMark log;
    parent.SetClient(0, 0);  // minimised: nothing
    plug().ParentSizeWatch();
    EXPECT_EQ(log.Lines().size(), 0u);
  }
  {
    // Another screen: the same size at a new scale lays out again, once.
    test::LogMark log;
    parent.SetClient(1600, 1000);
    parent.SetScale(1.25f);
    plug().ParentSizeWatch();
    plug().ParentSizeWatch();
    EXPECT_EQ(layouts(log), 1u);
    EXPECT_TRUE(log.Has("OnParentWindowResize: arg=1600x1000, client=1600x1000 phys, logical=1280x800 (DPI 1.25)"));
  }
  plug().CloseWindow();
}

TEST_F(EditorWindowTest, Vst3ReopenIsCorrectedToTheLayoutSize) {
  Make(kit::EAPI::kAPIVST3);
  FakeWindow parent(2400, 1500, 1.5f);
  plug().OpenWindow(&parent);
  Report(parent);  // laid out at 1600 x 1000
  EXPECT_EQ(plug().LayoutWidth(), 1600);
  EXPECT_EQ(plug().LayoutHeight(), 1000);
  plug().CloseWindow();
  EXPECT_EQ(plug().GetEditorWidth(), 1600);

  // The host reopens at the 150 % default instead.
  parent.SetClient(2130, 1350);
  test::LogMark log;
  const size_t asked = host_->ResizeRequests().size();
  plug().OpenWindow(&parent);
  Report(parent);
  EXPECT_TRUE(log.Has(
      "OnParentWindowResize[VST3]: correcting reopened size 2130x1350 phys -> 2400x1500 phys (logical=1600x1000, DPI "
      "1.50)"));
  ASSERT_EQ(host_->ResizeRequests().size(), asked + 1);
  EXPECT_EQ(host_->ResizeRequests().back(), Size(2400, 1500));
  EXPECT_EQ(log.CountStartingWith("OnParentWindowResize[VST3]: host attached"), 0u);
  // Once per opening: the next report is taken as it is.
  Report(parent);
  EXPECT_EQ(host_->ResizeRequests().size(), asked + 1);
  EXPECT_EQ(plug().LayoutWidth(), 1420);
  plug().CloseWindow();

  // A restored state opens at the default size again.
  plug().RestoreDefaultEditorSize();
  EXPECT_EQ(plug().GetEditorWidth(), 1420);
  EXPECT_EQ(plug().LayoutWidth(), 1420);
}

TEST_F(EditorWindowTest, AaxWebViewBoundsAreTheSizeDividedByTheParentsScale) {
  Make(kit::EAPI::kAPIAAX);
  FakeWindow parent(1420, 900, 1.5f);
  plug().OpenWindow(&parent);  // the editor's size goes through the same rule
  EXPECT_EQ(record_.boundsWidth, 946);
  EXPECT_EQ(record_.boundsHeight, 600);

  const Kelvorin::WebViewSize size = plug().SetWebViewBoundsForDpi(1420, 900);
  EXPECT_NEAR(size.width, 946.67, 0.005);
  EXPECT_EQ(size.height, 600.0);
  EXPECT_EQ(record_.boundsX, 0);
  EXPECT_EQ(record_.boundsY, 0);
  EXPECT_EQ(record_.boundsWidth, 946);  // whole pixels, truncated
  EXPECT_EQ(record_.boundsHeight, 600);
  EXPECT_EQ(record_.boundsScale, 1.0f);

  // The host's size reports and the page's size requests place it alike.
  plug().OnParentWindowResize(1800, 1200);
  EXPECT_EQ(record_.boundsWidth, 1200);
  EXPECT_EQ(record_.boundsHeight, 800);
  EXPECT_TRUE(Resize(1500, 960));
  EXPECT_EQ(record_.boundsWidth, 1000);
  EXPECT_EQ(record_.boundsHeight, 640);
  plug().CloseWindow();

  // No parent, and a parent without a usable scale: the size itself.
  FakeWindow unscaled(1420, 900, 0.0f);
  for (kit::NativeWindow* p : {static_cast<kit::NativeWindow*>(nullptr), static_cast<kit::NativeWindow*>(&unscaled)}) {
    plug().OpenWindow(p);
    const Kelvorin::WebViewSize same = plug().SetWebViewBoundsForDpi(1420, 900);
    EXPECT_EQ(same.width, 1420.0);
    EXPECT_EQ(same.height, 900.0);
    EXPECT_EQ(record_.boundsWidth, 1420);
    EXPECT_EQ(record_.boundsHeight, 900);
    plug().CloseWindow();
  }
}

}  // namespace
}  // namespace vzor
