// The Preferences dialog's GTK view in this process under a virtual X
// server, over the fake host: title, modality, labels, choices made through
// GTK reach the model, Escape acts as Cancel, the warning has both languages.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "standalone/program/preferences_dialog.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"
#include "tests/standalone/fake_preferences_host.h"

namespace {

// Depth first, each widget's own text before its children's. A frame keeps its title in a
// property, so it is read apart from the labels. Repeats stay in the list, as the caller only asks
// whether a text is present.
void CollectLabels(GtkWidget* widget, std::vector<std::string>& out) {
  if (GTK_IS_LABEL(widget)) out.push_back(gtk_label_get_text(GTK_LABEL(widget)));
  if (GTK_IS_FRAME(widget) && gtk_frame_get_label(GTK_FRAME(widget))) out.push_back(gtk_frame_get_label(GTK_FRAME(widget)));
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) CollectLabels(GTK_WIDGET(c->data), out);
    // Frees the list cells only; the widgets still belong to their container.
    g_list_free(children);
  }
}

class PreferencesView : public ::testing::Test {
 protected:
  // GTK is initialised once per process and stays on the display it opened, so the X server and
  // the environment are static and outlive a single test, while the host is filled anew for each.
  void SetUp() override {
    if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
    static std::unique_ptr<testsupport::VirtualDisplay> display;
    static testsupport::ScopedEnv env;
    if (!display) {
      display = std::make_unique<testsupport::VirtualDisplay>();
      ASSERT_TRUE(display->Running()) << display->Error();
      // Must come before gtk_init_check, which opens the display these variables name; setting
      // them later would not move GTK to the virtual server.
      env.Set("DISPLAY", display->Name());
      env.Set("GDK_BACKEND", "x11");
      env.Set("NO_AT_BRIDGE", "1");
      ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
    host.drivers[0] = {{"Card", 2, 8, {44100, 48000}}};
    host.drivers[1] = {{"system", 2, 2, {48000}}};
    host.midiIns = {"off", "all inputs (merged)", "A", "B"};
    host.midiOuts = {"off", "Out 1"};
    host.settings.audioInputDevice = host.settings.audioOutputDevice = "Card";
    host.ProbeAudioIO();
  }
  vzor::FakeHost host;
};

TEST_F(PreferencesView, ChoicesThroughGtkReachTheModelAndEscapeCancels) {
  std::vector<std::string> labels;
  bool modal = false;
  std::string title;
  const bool ok = RunPreferencesDialog(nullptr, host, [&](PreferencesWidgets& w, vzor::PreferencesModel& m) {
    title = gtk_window_get_title(GTK_WINDOW(w.dialog));
    modal = gtk_window_get_modal(GTK_WINDOW(w.dialog));
    CollectLabels(w.dialog, labels);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.bufferSize), 3);  // 128
    // Combo rows count from 0 and channels from 1: row 2 is channel 3, and the right side follows
    // to row 3, channel 4.
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.outputLeft), 2);  // 3 -> right 4
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(w.outputRight)), 3);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.midiOutput), 1);
    // The index counts real ports only, without the two leading entries of midiIns: 0 is A, 1 is
    // B, hence the "B" expected in the saved settings below.
    m.OnInputToggled(1, true);  // as the toggle cell would
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.driver), 1);  // JACK
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(w.inputDevice)));
    EXPECT_FALSE(gtk_widget_get_sensitive(w.config));
    // The callback has to return before the dialog's loop runs, so Escape is left to a timer. It
    // fires once, and so never touches the dialog after it has closed.
    g_timeout_add(300, +[](gpointer dialog) -> gboolean {
      // The dialog's own key binding for Escape.
      EXPECT_TRUE(gtk_bindings_activate(G_OBJECT(dialog), GDK_KEY_Escape, static_cast<GdkModifierType>(0)));
      return G_SOURCE_REMOVE;
    }, w.dialog);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(title, "Preferences");
  EXPECT_TRUE(modal);
  for (const char* label : {"Audio Device Settings", "Driver Type", "Input Device", "Output Device", "Buffer Size",
                            "Sampling Rate", "Input 1 (L)", "Input 2 (R)", "Output 1 (L)", "Output 2 (R)",
                            "MIDI Device Settings", "Input Devices", "Input Channel", "Output Channel", "Config..."})
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
  // Cancel put the audio choices back and kept the MIDI ports in force.
  EXPECT_EQ(host.settings.bufferSize, 512u);
  // The switch to JACK above was row 1; Cancel brings back driver 0.
  EXPECT_EQ(host.settings.driverType, 0u);
  EXPECT_EQ(host.settings.outputChannelLeft, 1u);
  EXPECT_EQ(host.settings.midiOutput, "Out 1");
  EXPECT_EQ(host.saved.midiInput, "B");
}

TEST_F(PreferencesView, WarningShowsBothLanguages) {
  const std::string own = vzor::PreferencesModel::WarningText(true);
  EXPECT_NE(own.find("Kelvorin's own TX81Z connection"), std::string::npos);
  EXPECT_NE(own.find("\n\n\xE3\x81\x93\xE3\x81\xAE"), std::string::npos);  // a blank line, then the Japanese
  GtkWindow* shown = nullptr;
  // The warning blocks until it is answered, so a repeating timer looks for it every 200 ms and
  // presses OK. It keeps running because the box may not be up at the first tick.
  const guint watch = g_timeout_add(200, +[](gpointer out) -> gboolean {
    for (GList* l = gtk_window_list_toplevels(), *i = l; i; i = i->next) {
      if (GTK_IS_MESSAGE_DIALOG(i->data) && gtk_widget_get_visible(GTK_WIDGET(i->data))) {
        *static_cast<GtkWindow**>(out) = GTK_WINDOW(i->data);
        gtk_dialog_response(GTK_DIALOG(i->data), GTK_RESPONSE_OK);
      }
    }
    return G_SOURCE_CONTINUE;
  }, &shown);
  ShowPortInUseWarning(nullptr, false);
  // The timer holds the address of a local, so it must be gone before the test returns.
  g_source_remove(watch);
  // Only compared with null: the dialog may already be destroyed.
  ASSERT_NE(shown, nullptr);
}

}  // namespace
