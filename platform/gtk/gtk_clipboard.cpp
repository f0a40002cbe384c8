#include "platform/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

namespace vzor::gtk {

struct GtkClipboardService::Reads {
  struct Read {
    uint64_t id = 0;
    std::function<void(const std::string&)> done;
    std::string text;
    bool finished = false;
    guint timeout = 0;
  };
  std::deque<Read> pending;
  uint64_t nextId = 1;
  bool alive = true;

  // The answer (or the time-out) of one read; the first one counts.
  void Finish(uint64_t id, const char* text) {
    for (Read& r : pending) {
      if (r.id != id || r.finished) continue;
      r.finished = true;
      if (text) r.text = text;
      if (r.timeout) g_source_remove(r.timeout);
      r.timeout = 0;
    }
    // Answers leave in the order of the reads.
    while (alive && !pending.empty() && pending.front().finished) {
      Read read = std::move(pending.front());
      pending.pop_front();
      if (read.done) read.done(read.text);
    }
  }
};

namespace {

// What a GTK callback carries: the reads (kept alive) and the read's id.
struct Ticket {
  std::shared_ptr<GtkClipboardService::Reads> reads;
  uint64_t id;
};

GtkClipboard* Clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

GtkClipboardService::GtkClipboardService() : reads_(std::make_shared<Reads>()) {}

GtkClipboardService::~GtkClipboardService() {
  reads_->alive = false;
  for (Reads::Read& r : reads_->pending) {
    if (r.timeout) g_source_remove(r.timeout);
  }
  reads_->pending.clear();
}

bool GtkClipboardService::SetText(const std::string& text) {
  gtk_clipboard_set_text(Clipboard(), text.data(), static_cast<gint>(text.size()));
  // Other programs may ask after we have gone: hand the text to a clipboard
  // manager when one runs.
  gtk_clipboard_set_can_store(Clipboard(), nullptr, 0);
  return true;
}

void GtkClipboardService::ReadText(std::function<void(const std::string& text)> done) {
  Reads::Read read;
  read.id = reads_->nextId++;
  read.done = std::move(done);
  const uint64_t id = read.id;
  read.timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kOwnerTimeoutMs,
      +[](gpointer data) -> gboolean {
        auto* ticket = static_cast<Ticket*>(data);
        for (Reads::Read& r : ticket->reads->pending) {
          if (r.id == ticket->id) r.timeout = 0;  // this source ends by returning FALSE
        }
        ticket->reads->Finish(ticket->id, nullptr);
        return G_SOURCE_REMOVE;
      },
      new Ticket{reads_, id}, +[](gpointer data) { delete static_cast<Ticket*>(data); });
  reads_->pending.push_back(std::move(read));
  gtk_clipboard_request_text(
      Clipboard(),
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(data));
        if (ticket->reads->alive) ticket->reads->Finish(ticket->id, text);
      },
      new Ticket{reads_, id});
}

}  // namespace vzor::gtk
