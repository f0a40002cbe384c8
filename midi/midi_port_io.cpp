/*
 * Opens, closes, polls and sends on one input and one output port, found by name, over the back
 * end it is given. Both directions run through the same code by way of a Direction, which carries
 * the side, the name held and the flags that limit logging. Port calls go through LibraryCall,
 * which turns an exception or a raised warning into false plus a text. Open closes the old port,
 * finds the new one, checks the standalone program's claims, clears the input queue and only then
 * connects.
 */
#include "midi/midi_port_io.h"

#include <exception>
#include <mutex>

#include "common/log.h"
#include "midi/midi_port_claims.h"

namespace vzor {
namespace {

// Not "Kelvorin": that JACK client name is the audio stream's.
constexpr const char* kClientName = "Kelvorin TX81Z link";

// Tests the half-open range [from, to). An empty range is no number, so "Synth :0" keeps its whole
// name in PortBaseName.
bool IsDigits(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Runs one library call. False when it threw or raised a warning or error;
// text then holds the library's words (known false for an exception without
// any).
template <typename Call>
bool LibraryCall(MidiPortSide& side, Call&& call, std::string& text, bool& known) {
  // Without this, something raised during an earlier call would make this one look failed.
  side.Errors().Begin();
  try {
    call();
  } catch (const std::exception& e) {
    text = e.what();
    known = true;
    return false;
  } catch (...) {
    text.clear();
    known = false;
    return false;
  }
  if (!side.Errors().Raised()) return true;
  text = side.Errors().Text();
  known = true;
  return false;
}

struct ProcessHeldNames {
  std::mutex mutex;
  std::string in, out;
};
ProcessHeldNames& ProcessHeld() {
  static ProcessHeldNames names;
  return names;
}

// A side the library cannot make stays absent; the plug-in works without it.
template <typename Make>
auto MakeSide(const char* library, Make&& make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::exception& e) {
    Logger::Instance().Printf("MidiPortIo: %s creation FAILED: %s", library, e.what());
  } catch (...) {
    Logger::Instance().Printf("MidiPortIo: %s creation FAILED (unknown exception)", library);
  }
  // The null side is what the later checks of d.side, input_ and output_ look for.
  return nullptr;
}

}  // namespace

// Strips one trailing number group, so that a port can be found again after its numbers changed:
// "Synth 20:0" and "Synth 24:0" both give "Synth". A name without a blank, or whose last word is
// anything else, comes back whole.
std::string PortBaseName(const std::string& name) {
  // ALSA's " client:port" numbers first ("MIDI 1 20:0" -> "MIDI 1").
  const size_t blank = name.rfind(' ');
  if (blank == std::string::npos) return name;
  const size_t colon = name.find(':', blank + 1);
  if (colon != std::string::npos && IsDigits(name, blank + 1, colon) && IsDigits(name, colon + 1, name.size())) {
    return name.substr(0, blank);
  }
  // A plain number at the end goes too: "Synth 2" gives "Synth".
  if (IsDigits(name, blank + 1, name.size())) return name.substr(0, blank);
  return name;
}

MidiPortIo::MidiPortIo() : MidiPortIo(MakeMidiBackend()) {}

MidiPortIo::MidiPortIo(std::unique_ptr<MidiBackend> backend) : backend_(std::move(backend)) {
  input_ = MakeSide("RtMidiIn", [this] { return backend_->MakeInput(kClientName); });
  output_ = MakeSide("RtMidiOut", [this] { return backend_->MakeOutput(kClientName); });
  // The directions only borrow the sides; input_ and output_ own them.
  in_.side = input_.get();
  out_.side = output_.get();
}

MidiPortIo::~MidiPortIo() {
  // Closing also clears the process-wide names, which outlive this object.
  CloseIn();
  CloseOut();
}

std::vector<std::string> MidiPortIo::InPortNames() { return PortNames(in_); }
std::vector<std::string> MidiPortIo::OutPortNames() { return PortNames(out_); }
bool MidiPortIo::IsInOpen() { return IsOpen(in_); }
bool MidiPortIo::IsOutOpen() { return IsOpen(out_); }
bool MidiPortIo::OpenIn(const std::string& name) { return Open(in_, name); }
bool MidiPortIo::OpenOut(const std::string& name) { return Open(out_, name); }
bool MidiPortIo::CloseIn() { return Close(in_); }
bool MidiPortIo::CloseOut() { return Close(out_); }

std::string MidiPortIo::HeldInPortName() {
  std::lock_guard<std::mutex> lock(ProcessHeld().mutex);
  return ProcessHeld().in;
}

std::string MidiPortIo::HeldOutPortName() {
  std::lock_guard<std::mutex> lock(ProcessHeld().mutex);
  return ProcessHeld().out;
}

// The direction is told by its address: whatever is not in_ counts as the output. Open does the
// same.
void MidiPortIo::SetProcessHeld(Direction& d, const std::string& name) {
  std::lock_guard<std::mutex> lock(ProcessHeld().mutex);
  (&d == &in_ ? ProcessHeld().in : ProcessHeld().out) = name;
}

std::vector<std::string> MidiPortIo::PortNames(Direction& d) {
  std::vector<std::string> names;
  if (!d.side) return names;
  std::string text;
  bool known = false;
  const bool ok = LibraryCall(*d.side, [&] {
    const unsigned count = d.side->PortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(d.side->PortName(i));
  }, text, known);
  // A failure part of the way through the list gives no names rather than some of them.
  if (!ok) names.clear();
  return names;
}

bool MidiPortIo::IsOpen(Direction& d) {
  if (!d.side) return false;
  bool open = false;
  std::string text;
  bool known = false;
  // A failed query counts as closed, and nothing is logged here.
  return LibraryCall(*d.side, [&] { open = d.side->IsPortOpen(); }, text, known) && open;
}

// Returns the port's index, or -1. An exact name wins at once; otherwise the base name must fit
// exactly one port. Asked for "Synth 20:0", a lone "Synth 24:0" is taken, but "Synth 24:0" beside
// "Synth 24:1" gives -1, as either could be meant.
int MidiPortIo::FindPort(MidiPortSide& side, const std::string& name) {
  int found = -1;
  std::string text;
  bool known = false;
  const bool ok = LibraryCall(side, [&] {
    const unsigned count = side.PortCount();
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i) {
      names.push_back(side.PortName(i));
      if (names.back() == name) {
        found = static_cast<int>(i);
        return;
      }
    }
    const std::string base = PortBaseName(name);
    int matches = 0, last = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (PortBaseName(names[i]) == base) ++matches, last = static_cast<int>(i);
    }
    if (matches == 1) {
      Logger::Instance().Printf("MidiPortIo: '%s' not found, matched by base name -> port %d", name.c_str(), last);
      found = last;
    }
  }, text, known);
  // An index found before the library complained is dropped as well.
  return ok ? found : -1;
}

bool MidiPortIo::Open(Direction& d, const std::string& name) {
  Logger& log = Logger::Instance();
  if (!d.side) {
    log.Printf("MidiPortIo[%s]: open '%s' skipped (%s unavailable)", d.tag, name.c_str(), d.library);
    return false;
  }
  if (name.empty()) {
    // An empty name means no port: the direction is closed, and the result is false because
    // nothing is open.
    Close(d);
    return false;
  }
  // The held name is only our own record, so the library is asked too before the connection is
  // left as it is.
  if (!d.held.empty() && d.held == name && IsOpen(d)) return true;
  // The old port goes before the search, so a failure from here on leaves the direction without a
  // port; the earlier one is not reopened.
  Close(d);
  const int index = FindPort(*d.side, name);
  if (index < 0) {
    log.Printf("MidiPortIo[%s]: open '%s' FAILED (port not found)", d.tag, name.c_str());
    return false;
  }
  {
    // A port the standalone program plays from or to is in use.
    std::string found, text;
    bool known = false;
    LibraryCall(*d.side, [&] { found = d.side->PortName(static_cast<unsigned>(index)); }, text, known);
    const auto held = &d == &in_ ? &MidiPortClaims::StandaloneHoldsInput : &MidiPortClaims::StandaloneHoldsOutput;
    // Both names are tested, because a base name match may have led to a port now called something
    // else. If the library could not name it, found is empty, which is never held.
    if (held(name) || held(found)) {
      log.Printf("MidiPortIo[%s]: open '%s' FAILED: in use by the standalone program's MIDI settings", d.tag,
                 name.c_str());
      return false;
    }
  }
  // This has to come before OpenPort: Clear pushes into the ring itself, which is allowed only
  // while the back end's thread delivers nothing.
  if (&d == &in_) input_->Queue().Clear();
  // Our own end of the connection carries a fixed label: the device's name
  // would be copied into ours, and a JACK port name may not hold its colon.
  const std::string label = &d == &in_ ? "TX81Z link in" : "TX81Z link out";
  std::string text;
  bool known = false;
  if (!LibraryCall(*d.side, [&] { d.side->OpenPort(static_cast<unsigned>(index), label); }, text, known)) {
    if (known) {
      log.Printf("MidiPortIo[%s]: open '%s' FAILED: %s (port busy? held by DAW/other app?)", d.tag, name.c_str(),
                 text.c_str());
    } else {
      log.Printf("MidiPortIo[%s]: open '%s' FAILED (unknown exception)", d.tag, name.c_str());
    }
    // A half-made connection is not left behind.
    LibraryCall(*d.side, [&] { if (d.side->IsPortOpen()) d.side->ClosePort(); }, text, known);
    d.held.clear();
    SetProcessHeld(d, "");
    return false;
  }
  std::string actual;
  LibraryCall(*d.side, [&] { actual = d.side->PortName(static_cast<unsigned>(index)); }, text, known);
  // The library's name is kept, since it differs from the one asked for after a base name match;
  // the latter serves only when the library gives none.
  d.held = actual.empty() ? name : actual;
  SetProcessHeld(d, d.held);
  // Each port opened may log one call failure and one overflow of its own.
  d.failureLogged = false;
  d.overflowLogged = false;
  log.Printf("MidiPortIo[%s]: opened '%s' (port %d)", d.tag, d.held.c_str(), index);
  return true;
}

// Forgets the held name first, so it is gone even when the library then fails; the copy serves the
// log lines. Returns true when nothing was open or there is no side, and false only when the
// library call failed.
bool MidiPortIo::Close(Direction& d) {
  const std::string remembered = d.held;
  d.held.clear();
  SetProcessHeld(d, "");
  if (!d.side) return true;
  std::string text;
  bool known = false;
  bool wasOpen = false;
  const bool ok = LibraryCall(*d.side, [&] {
    wasOpen = d.side->IsPortOpen();
    if (wasOpen) d.side->ClosePort();
  }, text, known);
  if (!ok) {
    if (known) {
      Logger::Instance().Printf("MidiPortIo[%s]: close '%s' FAILED: %s (handle may leak!)", d.tag, remembered.c_str(),
                                text.c_str());
    } else {
      Logger::Instance().Printf("MidiPortIo[%s]: close '%s' FAILED (unknown exception, handle may leak!)", d.tag,
                                remembered.c_str());
    }
    return false;
  }
  if (wasOpen && !remembered.empty()) Logger::Instance().Printf("MidiPortIo[%s]: closed '%s'", d.tag, remembered.c_str());
  return true;
}

// Polling repeats, so a lasting failure would fill the log. One flag per direction lets a single
// line through until the next successful Open.
void MidiPortIo::LogFailureOnce(Direction& d, const char* what, const std::string& text, bool known) {
  if (d.failureLogged) return;
  d.failureLogged = true;
  if (known) {
    Logger::Instance().Printf("MidiPortIo[%s]: %s FAILED on '%s': %s (further errors suppressed)", d.tag, what,
                              d.held.c_str(), text.c_str());
  } else {
    Logger::Instance().Printf("MidiPortIo[%s]: %s FAILED on '%s' (unknown exception, suppressed)", d.tag, what,
                              d.held.c_str());
  }
}

// Hands out at most one message per call, the oldest first. The buffer is emptied before anything
// else, so no bytes of an earlier message remain when the result is false.
bool MidiPortIo::Poll(std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!input_) return false;
  bool open = false;
  std::string text;
  bool known = false;
  if (!LibraryCall(*input_, [&] { open = input_->IsPortOpen(); }, text, known)) {
    LogFailureOnce(in_, "poll", text, known);
    return false;
  }
  if (!open) return false;
  MidiInputQueue& queue = input_->Queue();
  // The line gives the count at this moment; later losses still raise the queue's counter but are
  // not logged again.
  if (!in_.overflowLogged && queue.Overflowed() > 0) {
    in_.overflowLogged = true;
    Logger::Instance().Printf("MidiPortIo[in]: input queue overflow on '%s': %d message(s) lost", in_.held.c_str(),
                              queue.Overflowed());
  }
  // An empty message is taken from the queue but reported as nothing received.
  return queue.Pop(bytes) && !bytes.empty();
}

bool MidiPortIo::Send(const uint8_t* data, int size) {
  // The size is tested here, before data[0] is read further down.
  if (!output_ || !data || size <= 0) return false;
  if (!IsOpen(out_)) return false;
  if (size > kMaxSendBytes) {
    Logger::Instance().Printf("MidiPortIo[out]: send of %d bytes refused on '%s' (at most %d bytes go out in one message)",
                              size, out_.held.c_str(), kMaxSendBytes);
    return false;
  }
  // Only the first byte decides: 0xF0 allows any length up to kMaxSendBytes, anything else at most
  // 3 bytes. One note-on, 90 3C 64, passes; two of them in one call make 6 bytes and are refused.
  if (data[0] != 0xF0 && size > 3) {
    // The library would pass it on as one event or warn only; either way the
    // unit could not read it, and a failure must not pass for success.
    Logger::Instance().Printf("MidiPortIo[out]: send of %d bytes refused on '%s' (not SysEx, and longer than 3 bytes)",
                              size, out_.held.c_str());
    return false;
  }
  std::string text;
  bool known = false;
  if (!LibraryCall(*output_, [&] { output_->SendMessage(data, static_cast<size_t>(size)); }, text, known)) {
    LogFailureOnce(out_, "send", text, known);
    return false;
  }
  // True means that the library took the message without complaint, not that the device has acted
  // on it.
  return true;
}

}  // namespace vzor
