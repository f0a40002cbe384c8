#pragma once
// The standalone program's host object: one per process, reached through
// AppHostInstance. It makes the plug-in object once and owns it. Its
// settings, audio and MIDI members come with the standalone program's window;
// until then Init succeeds without opening any device.

#include <memory>

#include "kit/app_processor.h"
#include "kit/plugin.h"

class IPlugAPPHost {
 public:
  // Makes the host and its plug-in object (through MakePlug, as "APP") and
  // sets AppHostInstance to it.
  static std::unique_ptr<IPlugAPPHost> Create();
  ~IPlugAPPHost();

  IPlugAPPHost(const IPlugAPPHost&) = delete;
  IPlugAPPHost& operator=(const IPlugAPPHost&) = delete;

  // Loads the settings and opens the devices; true unless the settings cannot
  // be loaded.
  bool Init();

  // The main window's editor; the window is the platform's handle.
  void OpenEditor(void* window);
  void CloseEditor();

  kit::Plugin& GetPlug() { return *mPlug; }
  // Turns the audio device's callbacks into 64-frame plug-in blocks.
  kit::AppProcessor& GetProcessor() { return *mProcessor; }

 private:
  IPlugAPPHost() = default;

  std::unique_ptr<kit::Plugin> mPlug;
  std::unique_ptr<kit::AppProcessor> mProcessor;
};

// The process's host, or null before Create and after its destruction.
extern IPlugAPPHost* AppHostInstance;
