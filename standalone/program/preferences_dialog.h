#pragma once
// The Preferences dialog as a GTK 3 dialog over the toolkit-free model: a
// modal dialog titled "Preferences", transient for the main window, with the
// frames "Audio Device Settings" and "MIDI Device Settings", drop-down lists,
// a list of MIDI inputs with ticks, and Apply, Cancel and OK. It runs in a
// nested main loop, so the idle tick goes on while it is open. UI thread only.

#include <gtk/gtk.h>

#include <functional>

#include "standalone/preferences_model.h"

// The dialog's widgets, for a test that drives it through GTK.
struct PreferencesWidgets {
  GtkWidget* dialog = nullptr;
  GtkComboBoxText *driver = nullptr, *inputDevice = nullptr, *outputDevice = nullptr, *bufferSize = nullptr,
                  *sampleRate = nullptr, *inputLeft = nullptr, *inputRight = nullptr, *outputLeft = nullptr,
                  *outputRight = nullptr, *midiOutput = nullptr, *midiInputChannel = nullptr,
                  *midiOutputChannel = nullptr;
  GtkWidget* config = nullptr;
  GtkWidget* allInputs = nullptr;  // "All inputs (merged)"
  GtkTreeView* inputs = nullptr;
  GtkListStore* inputStore = nullptr;
};

// Runs the dialog until OK, Cancel, Escape or its close box; true for OK
// (the caller then writes the settings). shown, when given, is called once
// the dialog is up (tests drive it from there).
bool RunPreferencesDialog(GtkWindow* parent, vzor::PreferencesHost& host,
                          const std::function<void(PreferencesWidgets&, vzor::PreferencesModel&)>& shown = {});

// The port-in-use warning: a warning box titled "Kelvorin" with OK.
void ShowPortInUseWarning(GtkWindow* parent, bool ownConnection);
