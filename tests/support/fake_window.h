#pragma once
// A parent window without a toolkit, for the editor's window rules: it keeps
// its client size and scale, records every resize and minimum size asked of
// it, and reports nothing by itself.

#include <utility>
#include <vector>

#include "kit/native_window.h"

namespace testsupport {

class FakeWindow final : public kit::NativeWindow {
 public:
  FakeWindow(int width, int height, float scale) : width_(width), height_(height), scale_(scale) {}

  bool GetClientSize(int& width, int& height) const override {
    width = width_, height = height_;
    return true;
  }
  float GetScale() const override { return scale_; }
  void ResizeClient(int width, int height) override {
    resizes.emplace_back(width, height);
    width_ = width, height_ = height;
  }
  void SetMinClientSize(int width, int height) override { minSize = {width, height}; }
  bool IsMinimized() const override { return minimized; }
  void* GetToolkitHandle() const override { return nullptr; }

  // Changes the client size as a user's drag would (nothing is reported).
  void SetClient(int width, int height) { width_ = width, height_ = height; }
  // Moves the window to a screen of another scale (nothing is reported).
  void SetScale(float scale) { scale_ = scale; }

  std::vector<std::pair<int, int>> resizes;
  std::pair<int, int> minSize{-1, -1};
  bool minimized = false;  // hidden by its host

 private:
  int width_, height_;
  float scale_;
};

}  // namespace testsupport
