// The editor's file dialogs as real GTK choosers under a virtual X server,
// driven from a timer in the same main loop: what they show, the completed
// save name and its replace question, and their answers.

#include "platform/gtk/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/file_dialog.h"
#include "gtk_toolkit.h"

namespace {

namespace fs = std::filesystem;
using vzor::FileDialog::PickFile;
using vzor::FileDialog::PickFolder;

// The visible dialog of a type, or null.
GtkWidget* Shown(GType type) {
  // The list holds top-level windows whether shown or hidden, so the visibility test keeps a
  // dialog that exists but is not open from being returned. If several match, the last in the list
  // wins.
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = all; w; w = w->next) {
    // The chooser and the message dialog are separate subclasses of GtkDialog, so asking for one
    // type never finds the other.
    if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  }
  // Only the list belongs to the caller; the widgets in it carry no reference and must not be
  // released.
  g_list_free(all);
  return found;
}

// Takes over a string GLib allocated: copies it, then frees it. Null becomes the empty string, so
// a caller cannot tell the two apart.
std::string Take(gchar* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// The test body is blocked in PickFile or PickFolder while a dialog is open, so it fills steps
// beforehand and the driver timer plays them from the main loop that runs meanwhile. Steps may
// capture the test's locals by reference because the call returns before those go out of scope.
class GtkFileDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The chooser keeps its settings in memory, not in the user's dconf.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    toolkit = &gtktest::SharedToolkit();
  }
  void SetUp() override {
    // A skip or a failed assertion leaves SetUp before the timers exist, and gtest still calls
    // TearDown, which therefore checks the ids.
    if (!testsupport::VirtualDisplay::Available()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(toolkit->ready);
    vzor::FileDialog::Install(&dialogs);
    // The idle tick's stand-in.
    tick = g_timeout_add(20, +[](gpointer self) -> gboolean {
      ++static_cast<GtkFileDialogs*>(self)->ticks;
      return G_SOURCE_CONTINUE;
    }, this);
    // Polls rather than waits for signals: a step that returns false is tried again 100 ms later,
    // so a step can wait for a dialog to appear or a folder to load.
    driver = g_timeout_add(100, +[](gpointer self) -> gboolean {
      auto* t = static_cast<GtkFileDialogs*>(self);
      GtkWidget* question = Shown(GTK_TYPE_MESSAGE_DIALOG);
      GtkWidget* chooser = Shown(GTK_TYPE_FILE_CHOOSER_DIALOG);
      // The bound matters after the last step, when a dialog can still be visible for a further
      // tick.
      if ((question || chooser) && t->step < t->steps.size()) {
        if (t->steps[t->step](chooser, question)) ++t->step;
      }
      return G_SOURCE_CONTINUE;
    }, this);
  }
  void TearDown() override {
    // Both callbacks hold a bare pointer to the fixture, so the sources must be gone before it is
    // destroyed.
    if (tick) g_source_remove(tick);
    if (driver) g_source_remove(driver);
    // The installed pointer refers to a member of this fixture and would dangle after it.
    vzor::FileDialog::Install(nullptr);
  }

  // A step sees the chooser and the question (either may be null) and says
  // whether it is done; steps run in order, one per timer tick.
  using Step = std::function<bool(GtkWidget* chooser, GtkWidget* question)>;
  // Waits while a question is up, since the chooser beneath it is still visible and would
  // otherwise be answered too early. A null name leaves the chooser's name as it is.
  static Step Answer(const char* name, int response) {
    return [name, response](GtkWidget* chooser, GtkWidget* question) {
      if (question || !chooser) return false;
      if (name) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
      gtk_dialog_response(GTK_DIALOG(chooser), response);
      return true;
    };
  }
  // Reads the text before responding, as the response may close the question. The string pointed
  // to must outlive the dialog call.
  static Step Reply(std::string* text, int response) {
    return [text, response](GtkWidget*, GtkWidget* question) {
      if (!question) return false;
      gchar* shown = nullptr;
      g_object_get(question, "text", &shown, nullptr);
      *text = Take(shown);
      gtk_dialog_response(GTK_DIALOG(question), response);
      return true;
    };
  }

  static gtktest::Toolkit* toolkit;
  vzor::gtk::GtkFileDialogs dialogs;
  testsupport::TempDir dir;
  std::vector<Step> steps;
  size_t step = 0;
  // Zero means no timer, as GLib's source ids are greater than zero.
  guint tick = 0, driver = 0;
  long ticks = 0;
};
gtktest::Toolkit* GtkFileDialogs::toolkit = nullptr;

TEST_F(GtkFileDialogs, SaveProposesTheKindsNameAndAsksBeforeTheCompletedNameIsReplaced) {
  // The file carries the extension while the steps type just "Live", so the question can appear
  // only if the name was completed before the check for an existing file.
  testsupport::WriteAll(dir / "Live.qvm", "{}");
  std::string title, name, first, second;
  std::vector<std::string> filters;
  long ticksAtShow = 0;
  steps = {
      [&](GtkWidget* chooser, GtkWidget*) {
        if (!chooser) return false;
        ticksAtShow = ticks;
        title = gtk_window_get_title(GTK_WINDOW(chooser));
        name = Take(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser)));
        GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
        for (GSList* f = list; f; f = f->next) filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
        // The list is the caller's to free, but the filters in it still belong to the chooser.
        g_slist_free(list);
        return true;
      },
      Answer("Live", GTK_RESPONSE_ACCEPT),
      Reply(&first, GTK_RESPONSE_CANCEL),  // back in the chooser
      Answer("Live", GTK_RESPONSE_ACCEPT),
      Reply(&second, GTK_RESPONSE_ACCEPT),  // Replace
  };
  fs::path chosen;
  const bool ok = PickFile(nullptr, vzor::FileDialog::kMidiMap, 1, dir.path(), "MidiMap", chosen);
  // All five steps must have run: had Cancel on the first question closed the chooser too, the
  // second "Live" and its reply would be left over.
  EXPECT_EQ(step, steps.size());
  EXPECT_TRUE(ok);
  // Only a name was typed: the chooser was in the given folder.
  EXPECT_EQ(chosen, dir / "Live.qvm");
  EXPECT_EQ(title, "Save");
  EXPECT_EQ(name, "MidiMap.qvm");
  EXPECT_EQ(filters, (std::vector<std::string>{"Kelvorin MIDI Map (*.qvm)", "All Files (*.*)"}));
  EXPECT_EQ(first, "A file named \"Live.qvm\" already exists. Do you want to replace it?");
  EXPECT_EQ(second, first);
  // The main loop kept ticking while the dialogs were open.
  EXPECT_GT(ticks - ticksAtShow, 10);
}

TEST_F(GtkFileDialogs, AMissingStartFolderIsIgnoredAndCancelReturnsFalse) {
  // The chooser opens where GTK chooses, and nothing makes the folder.
  std::string folder;
  steps = {[&](GtkWidget* chooser, GtkWidget*) {
             if (!chooser) return false;
             folder = Take(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
             return true;
           },
           Answer(nullptr, GTK_RESPONSE_CANCEL)};
  // A marker value, to show that a cancelled dialog leaves the output path alone.
  fs::path chosen = "unchanged";
  EXPECT_FALSE(PickFile(nullptr, vzor::FileDialog::kVoice, 1, dir / "missing", "", chosen));
  EXPECT_EQ(step, steps.size());
  EXPECT_EQ(chosen, "unchanged");
  EXPECT_EQ(folder.find("missing"), std::string::npos) << folder;
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(GtkFileDialogs, TheSysExOpenFilterMatchesWithoutRegardToCase) {
  testsupport::WriteAll(dir / "X.SYX", "x");
  std::vector<std::string> shown;
  steps = {[&](GtkWidget* chooser, GtkWidget*) {
             if (!chooser) return false;
             GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
             // The names mix upper and lower case, and "x.syx.bak" checks that the extension
             // counts only at the end of the name.
             for (const char* file : {"x.midi", "X.SYX", "y.Mid", "notes.txt", "x.syx.bak"}) {
               GtkFileFilterInfo info{};
               // GTK skips a filter rule whose needed fields are not declared here, so both names
               // are filled in and flagged whichever one the filter uses.
               info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
               info.display_name = file;
               info.filename = file;
               if (gtk_file_filter_filter(filter, &info)) shown.push_back(file);
             }
             gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), (dir / "X.SYX").c_str());
             return true;
           },
           [&](GtkWidget* chooser, GtkWidget*) {
             // The selection lands once the folder has loaded.
             if (!chooser || Take(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))).empty()) return false;
             gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
             return true;
           }};
  fs::path chosen;
  EXPECT_TRUE(PickFile(nullptr, vzor::FileDialog::kSysEx, 0, dir.path(), "", chosen));
  EXPECT_EQ(shown, (std::vector<std::string>{"x.midi", "X.SYX", "y.Mid"}));
  EXPECT_EQ(chosen, dir / "X.SYX");
}

TEST_F(GtkFileDialogs, TheFolderDialogReturnsAFolder) {
  fs::create_directories(dir / "Exports");
  std::string title;
  steps = {[&](GtkWidget* chooser, GtkWidget*) {
             if (!chooser) return false;
             title = gtk_window_get_title(GTK_WINDOW(chooser));
             gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), (dir / "Exports").c_str());
             return true;
           },
           Answer(nullptr, GTK_RESPONSE_ACCEPT)};
  fs::path chosen;
  EXPECT_TRUE(PickFolder(nullptr, dir.path(), "Export to", chosen));
  EXPECT_EQ(title, "Export to");
  // Both sides are resolved first, so a symbolic link in the temporary folder's path makes no
  // difference.
  EXPECT_EQ(fs::canonical(chosen), fs::canonical(dir / "Exports"));
}

}  // namespace
