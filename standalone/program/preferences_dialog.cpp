/*
 * Shows the Preferences dialog as a thin view over a PreferencesModel, which holds the choices and
 * reaches the program through the given host. A change in a control calls one model method, then
 * Refresh rewrites the controls from the model, so a choice that alters other lists shows at once.
 * Rewriting fires the same GTK signals as a user's click, so mRefreshing is set meanwhile and the
 * handlers return early. Run loops over the dialog's answers: Apply keeps it open, anything else
 * ends it.
 */
#include "standalone/program/preferences_dialog.h"

#include <memory>
#include <string>

namespace {

// GTK's predefined response ids are negative, so a positive one cannot clash with OK or Cancel.
constexpr int kApply = 1;

class Dialog {
 public:
  // Builds the controls and connects their signals first, then opens the model and fills the
  // controls from it. The warning callback reads w.dialog when it is called, not here, so the box
  // gets this dialog as its parent although the window is created only in the body.
  Dialog(GtkWindow* parent, vzor::PreferencesHost& host)
      : mModel(host, [this](bool own) { ShowPortInUseWarning(GTK_WINDOW(w.dialog), own); }) {
    w.dialog = gtk_dialog_new_with_buttons("Preferences", parent,
                                           static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                           "_Apply", kApply, "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK,
                                           nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(w.dialog), GTK_RESPONSE_OK);
    gtk_window_set_position(GTK_WINDOW(w.dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(w.dialog));
    gtk_box_set_spacing(GTK_BOX(content), 8);
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);

    GtkWidget* audio = Frame(content, "Audio Device Settings");
    w.driver = Combo(audio, "Driver Type", 0, 0, &vzor::PreferencesModel::OnDriver);
    w.bufferSize = Combo(audio, "Buffer Size", 1, 0, &vzor::PreferencesModel::OnBufferSize);
    w.inputDevice = Combo(audio, "Input Device", 0, 1, &vzor::PreferencesModel::OnInputDevice);
    w.outputDevice = Combo(audio, "Output Device", 0, 2, &vzor::PreferencesModel::OnOutputDevice);
    w.sampleRate = Combo(audio, "Sampling Rate", 1, 2, &vzor::PreferencesModel::OnSampleRate);
    // A nested grid puts the left and right lists side by side within one cell of the outer grid.
    GtkWidget* inputs = Row(audio, 0, 3);
    w.inputLeft = Combo(inputs, "Input 1 (L)", 0, 0, &vzor::PreferencesModel::OnInputLeft);
    w.inputRight = Combo(inputs, "Input 2 (R)", 1, 0, &vzor::PreferencesModel::OnInputRight);
    GtkWidget* outputs = Row(audio, 0, 4);
    w.outputLeft = Combo(outputs, "Output 1 (L)", 0, 0, &vzor::PreferencesModel::OnOutputLeft);
    w.outputRight = Combo(outputs, "Output 2 (R)", 1, 0, &vzor::PreferencesModel::OnOutputRight);
    // Neither ALSA nor JACK has a driver control panel.
    w.config = gtk_button_new_with_label("Config...");
    // The drop-downs have a label above them; aligning to the cell's end puts the button level
    // with the lists, not the labels.
    gtk_widget_set_valign(w.config, GTK_ALIGN_END);
    gtk_grid_attach(GTK_GRID(audio), w.config, 1, 4, 1, 1);

    GtkWidget* midi = Frame(content, "MIDI Device Settings");
    GtkWidget* label = gtk_label_new("Input Devices");
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(midi), label, 0, 0, 2, 1);
    w.allInputs = gtk_check_button_new_with_label("All inputs (merged)");
    g_signal_connect(w.allInputs, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer self) {
      auto* dialog = static_cast<Dialog*>(self);
      // Refresh sets this check button too, and GTK emits "toggled" when that changes its state.
      if (dialog->mRefreshing) return;
      dialog->mModel.OnAllInputsToggled(gtk_toggle_button_get_active(b));
      dialog->Refresh();
    }), this);
    w.inputStore = gtk_list_store_new(2, G_TYPE_BOOLEAN, G_TYPE_STRING);
    w.inputs = GTK_TREE_VIEW(gtk_tree_view_new_with_model(GTK_TREE_MODEL(w.inputStore)));
    // The tree view holds its own reference, so the store stays valid for Refresh as long as the
    // view exists.
    g_object_unref(w.inputStore);
    gtk_tree_view_set_headers_visible(w.inputs, FALSE);
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    // The renderer only reports the click and does not change the store. The tick moves when
    // Toggled has changed the model and Refresh has refilled the rows.
    g_signal_connect(toggle, "toggled", G_CALLBACK(+[](GtkCellRendererToggle*, gchar* path, gpointer self) {
      static_cast<Dialog*>(self)->Toggled(path);
    }), this);
    gtk_tree_view_insert_column_with_attributes(w.inputs, -1, "", toggle, "active", 0, nullptr);
    gtk_tree_view_insert_column_with_attributes(w.inputs, -1, "", gtk_cell_renderer_text_new(), "text", 1, nullptr);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scroll, 360, 140);
    gtk_container_add(GTK_CONTAINER(scroll), GTK_WIDGET(w.inputs));
    gtk_grid_attach(GTK_GRID(midi), w.allInputs, 0, 1, 2, 1);
    gtk_grid_attach(GTK_GRID(midi), scroll, 0, 2, 2, 1);
    w.midiInputChannel = Combo(midi, "Input Channel", 0, 3, &vzor::PreferencesModel::OnMidiInputChannel);
    w.midiOutput = Combo(midi, "Output Device", 0, 4, &vzor::PreferencesModel::OnMidiOutput);
    w.midiOutputChannel = Combo(midi, "Output Channel", 1, 4, &vzor::PreferencesModel::OnMidiOutputChannel);

    // Refresh reads the model's lists, so the model must be opened before it.
    mModel.Open();
    Refresh();
    gtk_widget_show_all(w.dialog);
  }
  // GTK keeps a top-level window until it is destroyed explicitly. This body runs before the
  // members go, so the bindings and the model still exist while the widgets are torn down.
  ~Dialog() {
    if (w.dialog) gtk_widget_destroy(w.dialog);
  }

  bool Run(const std::function<void(PreferencesWidgets&, vzor::PreferencesModel&)>& shown) {
    // Called before the nested loop starts; a callback that wants to answer the dialog has to
    // schedule that for when the loop runs.
    if (shown) shown(w, mModel);
    for (;;) {
      const int response = gtk_dialog_run(GTK_DIALOG(w.dialog));
      if (response == kApply) {
        mModel.OnApply();
        // The dialog stays open after Apply, so the controls must follow whatever the model holds
        // now.
        Refresh();
        continue;
      }
      if (response == GTK_RESPONSE_OK) {
        mModel.OnOk();
        return true;
      }
      // Cancel, Escape and the close box.
      mModel.OnCancel();
      return false;
    }
  }

 private:
  using Handler = void (vzor::PreferencesModel::*)(int);
  // A GTK signal carries a single data pointer, so the dialog and the model method to call travel
  // together.
  struct Binding {
    Dialog* dialog;
    Handler handler;
  };

  static GtkWidget* Frame(GtkWidget* box, const char* title) {
    GtkWidget* frame = gtk_frame_new(title);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
    gtk_container_add(GTK_CONTAINER(frame), grid);
    gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
    return grid;
  }
  static GtkWidget* Row(GtkWidget* grid, int column, int row) {
    GtkWidget* inner = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(inner), 8);
    gtk_grid_attach(GTK_GRID(grid), inner, column, row, 1, 1);
    return inner;
  }
  // A label above its drop-down list.
  GtkComboBoxText* Combo(GtkWidget* grid, const char* text, int column, int row, Handler handler) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    GtkWidget* combo = gtk_combo_box_text_new();
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), combo, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(grid), box, column, row, 1, 1);
    // Each binding is allocated on its own: the signal keeps its address, which must not move when
    // the vector grows.
    mBindings.push_back(std::make_unique<Binding>(Binding{this, handler}));
    g_signal_connect(combo, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer data) {
      auto* b = static_cast<Binding*>(data);
      // Refilling a list changes its active row, which would otherwise reach the model as a
      // choice.
      if (b->dialog->mRefreshing) return;
      (b->dialog->mModel.*(b->handler))(gtk_combo_box_get_active(c));
      b->dialog->Refresh();
    }), mBindings.back().get());
    return GTK_COMBO_BOX_TEXT(combo);
  }

  // In a flat list the path is the zero-based row as text: "2" is the third input,
  // mModel.inputs[2].
  void Toggled(const gchar* path) {
    if (mRefreshing) return;
    const int row = std::atoi(path);
    if (row < 0 || row >= static_cast<int>(mModel.inputs.size())) return;
    mModel.OnInputToggled(row, !mModel.inputs[row].ticked);
    Refresh();
  }

  // Replaces the items and then selects by index; a selected value of -1 leaves the list without a
  // selection.
  static void Show(GtkComboBoxText* combo, const vzor::PreferencesModel::Choice& c) {
    gtk_combo_box_text_remove_all(combo);
    for (const std::string& item : c.items) gtk_combo_box_text_append_text(combo, item.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c.selected);
    gtk_widget_set_sensitive(GTK_WIDGET(combo), c.enabled);
  }

  // The controls show the model; nothing they report meanwhile is a choice.
  void Refresh() {
    // A plain flag is enough, since the handlers return while it is set and so cannot start a
    // second Refresh inside this one.
    mRefreshing = true;
    Show(w.driver, mModel.driver);
    Show(w.inputDevice, mModel.inputDevice);
    Show(w.outputDevice, mModel.outputDevice);
    Show(w.bufferSize, mModel.bufferSize);
    Show(w.sampleRate, mModel.sampleRate);
    Show(w.inputLeft, mModel.inputLeft);
    Show(w.inputRight, mModel.inputRight);
    Show(w.outputLeft, mModel.outputLeft);
    Show(w.outputRight, mModel.outputRight);
    Show(w.midiOutput, mModel.midiOutput);
    Show(w.midiInputChannel, mModel.midiInputChannel);
    Show(w.midiOutputChannel, mModel.midiOutputChannel);
    gtk_widget_set_sensitive(w.config, mModel.configEnabled);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.allInputs), mModel.allInputs);
    gtk_widget_set_sensitive(w.allInputs, mModel.midiAvailable);
    // Rows are rebuilt in the order of mModel.inputs; Toggled relies on this when it uses a row
    // number as an index.
    gtk_list_store_clear(w.inputStore);
    for (const auto& row : mModel.inputs) {
      GtkTreeIter it;
      gtk_list_store_append(w.inputStore, &it);
      gtk_list_store_set(w.inputStore, &it, 0, row.ticked ? TRUE : FALSE, 1, row.name.c_str(), -1);
    }
    mRefreshing = false;
  }

  // Declared before the model, whose warning callback reads it, so it is constructed earlier and
  // destroyed later.
  PreferencesWidgets w;
  vzor::PreferencesModel mModel;
  std::vector<std::unique_ptr<Binding>> mBindings;
  bool mRefreshing = false;
};

}  // namespace

// The dialog lives on the stack, so its window is destroyed before this returns. The host must
// outlast the call.
bool RunPreferencesDialog(GtkWindow* parent, vzor::PreferencesHost& host,
                          const std::function<void(PreferencesWidgets&, vzor::PreferencesModel&)>& shown) {
  Dialog dialog(parent, host);
  return dialog.Run(shown);
}

void ShowPortInUseWarning(GtkWindow* parent, bool ownConnection) {
  // The text goes in through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s",
                                          vzor::PreferencesModel::WarningText(ownConnection).c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Kelvorin");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}
