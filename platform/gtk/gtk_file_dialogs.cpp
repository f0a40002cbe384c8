/*
 * Shows GTK's file and folder choosers and returns the picked path as a string. PickFile and
 * PickFolder both build the dialog with MakeChooser, set its start folder, and run it in a loop
 * until a usable choice or another response ends it. The dialog belongs to a window of this
 * process or, when mForeignOwner is set, to an X window of another one. gtk_dialog_run keeps the
 * main loop turning, so other callbacks can run before a pick returns.
 */
#include "platform/gtk/gtk_file_dialogs.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

namespace vzor::gtk {
namespace {

namespace fs = std::filesystem;

// Gives null for a missing owner, a missing handle, or a widget that is not inside a window; the
// dialog then has no parent.
GtkWindow* OwnerWindow(kit::NativeWindow* owner) {
  auto* handle = owner ? static_cast<GtkWidget*>(owner->GetToolkitHandle()) : nullptr;
  GtkWidget* top = handle ? gtk_widget_get_toplevel(handle) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// A dialog for a window of another process: transient for it through X, once
// the dialog has its own X window.
void OnRealizeForForeignOwner(GtkWidget* dialog, gpointer owner) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  // The owner is an X window id, which means nothing on another display backend, so the dialog
  // stays without an owner there.
  if (!GDK_IS_X11_DISPLAY(display)) return;
  // The other process may close its window at this moment. Without the trap, GDK's default
  // handling of the X error would end the program.
  gdk_x11_display_error_trap_push(display);
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(GPOINTER_TO_SIZE(owner)));
  if (foreign) {
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
    // The call above returned a reference that belongs to this function.
    g_object_unref(foreign);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

GtkWidget* MakeChooser(kit::NativeWindow* owner, unsigned long foreignOwner, GtkFileChooserAction action,
                       const char* title, const char* accept) {
  // A foreign owner takes precedence over owner. Its id travels inside the signal's data pointer,
  // so there is no memory to free.
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title, foreignOwner ? nullptr : OwnerWindow(owner), action, "_Cancel",
                                  GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  if (foreignOwner)
    g_signal_connect(dialog, "realize", G_CALLBACK(OnRealizeForForeignOwner), GSIZE_TO_POINTER(foreignOwner));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Keeps choices to local files, which have a path for ChosenPath to return.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return dialog;
}

void SetStartFolder(GtkWidget* dialog, const std::string& folder) {
  std::error_code ec;
  // A folder that is missing or cannot be examined leaves the chooser at its own default; the
  // error-code form does not throw.
  if (!folder.empty() && fs::is_directory(folder, ec)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
  }
}

// The chooser's file, or empty.
std::string ChosenPath(GtkWidget* dialog) {
  // The name is a new allocation or null, and g_free accepts both.
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  std::string path = name ? name : "";
  g_free(name);
  return path;
}

// Asks over the chooser before a file is replaced; true for Replace.
bool ConfirmReplace(GtkWidget* chooser, const fs::path& path) {
  GtkWidget* question =
      gtk_message_dialog_new(GTK_WINDOW(chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                             GtkFileDialogs::kReplaceQuestion, path.filename().c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT,
                         nullptr);
  // Pressing Enter at once therefore keeps the existing file. Closing the question also counts as
  // a refusal, since its response is not ACCEPT.
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  const bool replace = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(question);
  return replace;
}

}  // namespace

bool GtkFileDialogs::PickFile(kit::NativeWindow* owner, const kit::FileDialogRequest& request, std::string& path) {
  GtkWidget* dialog = MakeChooser(owner, mForeignOwner, request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  request.save ? "Save" : "Open", request.save ? "_Save" : "_Open");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  for (size_t i = 0; i < request.filters.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filters[i].first.c_str());
    for (const std::string& pattern : request.filters[i].second) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the reference
    // Without this, the added filters would be offered with none of them preselected.
    if (i == 0) gtk_file_chooser_set_filter(chooser, filter);
  }
  // This covers the name as typed. The loop below asks separately when it completes a name with
  // the extension.
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  SetStartFolder(dialog, request.startFolder);
  if (!request.name.empty()) {
    std::error_code ec;
    const fs::path proposed = fs::path(request.startFolder) / request.name;
    if (request.save) gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    // An open dialog has no name box: a proposed file that exists is selected.
    else if (!request.startFolder.empty() && fs::is_regular_file(proposed, ec)) gtk_file_chooser_set_filename(chooser, proposed.c_str());
  }

  bool chosen = false;
  // A continue shows the same dialog again with its state kept. A response other than ACCEPT, such
  // as Cancel or closing the window, ends the loop, and path stays untouched.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    fs::path file = ChosenPath(dialog);
    if (file.empty()) continue;
    // The extension is appended as it stands, so it must bring its own dot: "report" with ".txt"
    // becomes "report.txt", while "report.md" is left alone. A name such as ".profile" counts as
    // having no extension.
    if (request.save && !request.extension.empty() && !file.filename().has_extension()) {
      file += request.extension;
      std::error_code ec;
      // GTK confirmed the name as typed; the completed name is asked here.
      if (fs::exists(file, ec) && !ConfirmReplace(dialog, file)) continue;
    }
    path = file.string();
    chosen = true;
    break;
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

bool GtkFileDialogs::PickFolder(kit::NativeWindow* owner, const std::string& startFolder, const std::string& title,
                                std::string& path) {
  GtkWidget* dialog = MakeChooser(owner, mForeignOwner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                  title.empty() ? "Select Folder" : title.c_str(), "_Select");
  SetStartFolder(dialog, startFolder);
  bool chosen = false;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    const std::string folder = ChosenPath(dialog);
    std::error_code ec;
    // Asks again when the choice has no path or is not an existing folder.
    if (folder.empty() || !fs::is_directory(folder, ec)) continue;
    path = folder;
    chosen = true;
    break;
  }
  // gtk_dialog_run leaves the dialog in existence, so it is destroyed here for both outcomes.
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace vzor::gtk
