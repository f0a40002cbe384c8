#pragma once
// A web view without a browser: it records every script and page load, and
// answers script completions with a preset result. The headless host uses it
// in place of the real view.

#include <optional>
#include <string>
#include <vector>

#include "kit/web_view.h"

namespace kit {

class RecordingWebView final : public WebView {
 public:
  struct Record {
    std::vector<std::string> scripts;
    std::vector<std::string> loadedFiles;
    std::vector<std::string> loadedHtml;
    int boundsX = 0, boundsY = 0, boundsWidth = 0, boundsHeight = 0;
    float boundsScale = 1.0f;
    // Result handed to completions; none means nullptr.
    std::optional<std::string> scriptResult;
  };

  // The record lives outside the view so that it survives the view's closing.
  explicit RecordingWebView(Record& record) : mRecord(record) {}

  void EvaluateScript(const std::string& script, ScriptCompletion completion) override {
    mRecord.scripts.push_back(script);
    if (completion) completion(mRecord.scriptResult ? mRecord.scriptResult->c_str() : nullptr);
  }
  void LoadFile(const std::string& path) override { mRecord.loadedFiles.push_back(path); }
  void LoadHTML(const std::string& html) override { mRecord.loadedHtml.push_back(html); }
  void SetBounds(int x, int y, int width, int height, float scale) override {
    mRecord.boundsX = x, mRecord.boundsY = y, mRecord.boundsWidth = width, mRecord.boundsHeight = height;
    mRecord.boundsScale = scale;
  }

 private:
  Record& mRecord;
};

}  // namespace kit
