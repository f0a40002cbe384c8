// The editor's SysEx files: the current voice, the current Performance and
// a bank of 32 library voices exported as Standard MIDI Files, and the
// voices and Performances of a TX81Z dump (.syx, .mid or bare bank data)
// imported as library files. UI thread; the state mutex is held only while
// the Performance or the unit's received bank is copied.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/json_access.h"
#include "common/log.h"
#include "common/names.h"
#include "dsp/fx_block.h"
#include "editor/action_reply.h"
#include "editor/choose_folder.h"
#include "editor/file_dialog.h"
#include "plugin/kelvorin.h"
#include "presets/import_names.h"
#include "presets/part_voice_names.h"
#include "presets/preset_library.h"
#include "sysex/hardware_encoding.h"
#include "sysex/performance_file.h"
#include "sysex/sysex_file.h"
#include "sysex/sysex_messages.h"
#include "sysex/tx81z_records.h"
#include "sysex/unit_names.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// No dump of a TX81Z comes near this; a huge file picked by mistake must not
// be read whole into memory.
constexpr uintmax_t kMaxSysExFileBytes = 64u << 20;
constexpr int kExportChannel = 0;  // MIDI channel 1
// Ten blanks, the last fallback where a voice name is made for the unit: see the nested calls in
// the bank export.
constexpr const char* kBlankUnitName = "          ";

// The Standard MIDI File's own extension, exactly: "Bank.MID" becomes "Bank.mid".
void ForceMidiExtension(fs::path& file) {
  // Only the last extension is swapped: "Bank.v2" becomes "Bank.mid", and a name without a dot
  // gets ".mid" added. PickSaveTarget runs this before it settles the folder, so the path it
  // settles is the path written.
  if (file.extension().string() != ".mid") file.replace_extension(".mid");
}

// The size is asked of the file system before a byte is read. The limit is 64 * 1048576 = 67108864
// bytes, and a file of exactly that size still passes.
bool ReadSysExFileBytes(const fs::path& file, std::vector<uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  // On failure file_size returns the largest uintmax_t, which would look like a huge file. With ec
  // set the check is skipped, and ReadFileBytes decides and gives the reason.
  if (!ec && size > kMaxSysExFileBytes) {
    error = "Failed to read file: " + file.string();
    return false;
  }
  return vzor::ReadFileBytes(file, bytes, error);
}

// Chosen once decoding has left nothing of the wanted kind. The order of the tests matters:
// headerless data is asked about before the message count, so that a bare bank is not answered
// with "No SysEx messages".
std::string NothingToImportMessage(const vzor::SysExFileContents& c, const std::string& what) {
  if (c.headerless > 0) {
    return what == "voices" ? "The file holds headerless TX81Z Performance data, not voices"
                            : "The file holds headerless TX81Z voice data, not Performances";
  }
  if (c.messages == 0) {
    return "No SysEx messages were found in the file (Kelvorin reads .syx / .mid SysEx dumps and headerless TX81Z "
           "bank data)";
  }
  // One rejected message is enough for this answer, so the texts below, which name the kinds of
  // dump looked for, are reached only when nothing was rejected.
  if (c.rejected > 0) return "The TX81Z data in the file failed its checksum";
  if (what == "voices") return "No TX81Z voice dumps (VCED / ACED / VMEM) were found in the file";
  if (what == "performances") return "No TX81Z Performance dumps (PCED / PMEM) were found in the file";
  return "No TX81Z voice or Performance dumps were found in the file (" + std::to_string(c.messages) +
         " SysEx messages)";
}

// Only the yes or no is wanted; the relative path that IsInsideRoot fills in is dropped.
bool InsideFolder(const fs::path& path, const fs::path& folder) {
  fs::path relative;
  return vzor::PresetLibrary::IsInsideRoot(path, folder, relative);
}

}  // namespace

// Takes the file named in the request if it is a regular file of the library, and otherwise asks
// the user. When it returns false the reply has already been sent, so a caller must return without
// sending another.
bool Kelvorin::ReadRequestedSysExFile(const std::string& operation, const json& request, fs::path& file,
                                      std::vector<uint8_t>& bytes) {
  std::error_code ec;
  // The order counts: RequestPathInLibrary fills in file, which is_regular_file then tests. The
  // overload with ec reports a missing file as false instead of throwing.
  if (!RequestPathInLibrary(request, "path", file) || !fs::is_regular_file(file, ec)) {
    if (!vzor::FileDialog::PickFile(DialogOwner(), vzor::FileDialog::kSysEx, vzor::FileDialog::kOpen,
                                    vzor::PresetLibrary::Roots().root, "", file)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "cancelled"));
      return false;
    }
  }
  std::string error;
  if (!ReadSysExFileBytes(file, bytes, error)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return false;
  }
  return true;
}

// Builds all messages first and asks for the target only then, so that an export that cannot be
// encoded never opens a dialog. Each way out sends one reply; on a refused or cancelled target
// PickSaveTarget has sent it.
void Kelvorin::ExportSysExFileAction(const std::string& operation, const json& request) {
  const std::string what = vzor::JsonStringOr(request, "what", "voice");
  std::string name = vzor::JsonStringOr(request, "name", "Init");
  std::vector<vzor::SysExMessage> messages;
  if (what == "voice") {
    double values[vzor::kVoiceParamCount];
    // The voice is taken from the live parameters, whose first kVoiceParamCount indices are the
    // voice's values in the order VoiceParamsFromParamValues expects.
    for (int i = 0; i < vzor::kVoiceParamCount; ++i) values[i] = ParamValue(i);
    vzor::VoiceParams voice{};
    vzor::VoiceParamsFromParamValues(values, voice);
    const std::string unitName = vzor::Tx81zVoiceName(name, kBlankUnitName);
    uint8_t vced[vzor::kVcedBytes];
    uint8_t aced[vzor::kAcedBytes];
    vzor::EncodeVcedAced(voice, unitName, vced, aced);
    // The messages are written to the file in the order they are pushed: ACED, VCED, then the
    // operator switches of the same voice as a message of their own.
    messages.push_back(vzor::BuildAcedBulk(kExportChannel, aced));
    messages.push_back(vzor::BuildVcedBulk(kExportChannel, vced));
    messages.push_back(vzor::BuildOperatorMaskChange(kExportChannel, vzor::OperatorEnableMask(voice)));
  } else if (what == "performance") {
    // Allocated before the lock is taken, so that the mutex is not held for it.
    auto state = std::make_unique<vzor::PerformanceState>();
    std::vector<uint8_t> bank;
    std::string path;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(library_.stateMutex);
      const vzor::PerformanceModel& m = library_.model;
      // An active Performance wins over a dormant one; with neither, found stays false. The unit's
      // bank is copied under the same lock, so that Performance and bank belong to the same
      // moment.
      if (m.performanceActive || m.performanceDormant) {
        *state = m.performanceActive ? m.activePerformance : m.dormantPerformance;
        path = m.performancePath;
        found = true;
        if (m.internalVmemBank.received) bank.assign(std::begin(m.internalVmemBank.raw), std::end(m.internalVmemBank.raw));
      }
    }
    // Answered only here, after the block above has released the mutex.
    if (!found) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", "No Performance is loaded"));
      return;
    }
    if (!path.empty()) {
      // A loaded Performance with a path replaces the name from the request; a built-in one is
      // first mapped to its library path. In this branch the name serves only as the file name
      // offered in the dialog.
      const auto builtin = vzor::PresetLibrary::FindBuiltinPerformance(path);
      name = vzor::DisplayNameFromPath(builtin ? builtin->libraryPath : path);
    }
    char partNames[vzor::kPartCount][vzor::kPerformanceNameLength];
    vzor::PartVoiceNames(*state, partNames);
    std::array<std::string, vzor::kPartCount> unitNames;
    for (int p = 0; p < vzor::kPartCount; ++p) {
      // The length is given outright because each name is a fixed-size field; reading up to a
      // terminator could run into the next part's name.
      unitNames[static_cast<size_t>(p)].assign(partNames[p], vzor::kPerformanceNameLength);
    }
    vzor::HardwareEncodingOptions options;
    options.startSlot = 0;
    options.storeToPmem = false;
    auto encoding = std::make_unique<vzor::HardwareEncoding>();
    std::string error;
    // An empty bank means that none was received from the unit, and the encoder is told so with a
    // null pointer.
    if (!vzor::EncodePerformanceForHardware(*state, unitNames, options, bank.empty() ? nullptr : bank.data(),
                                            *encoding, error)) {
      SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
      return;
    }
    // The bank goes before the Performance, because the parts refer to their voices by number: the
    // voices should be in place when the PCED names them.
    messages.push_back(vzor::BuildVmemBulk(kExportChannel, encoding->vmemImage));
    messages.push_back(vzor::BuildPcedBulk(kExportChannel, encoding->pcedBytes));
  } else {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", "Unknown export target"));
    return;
  }
  SaveTarget target;
  if (!PickSaveTarget(operation, request, vzor::FileDialog::kStandardMidiFile, vzor::PresetLibrary::Roots().root, name,
                      ForceMidiExtension, target)) {
    return;
  }
  const fs::path& file = target.file;
  const std::vector<uint8_t> bytes = vzor::WriteSysExMidiFile(messages);
  std::string error;
  // The folder settled by PickSaveTarget goes along because its check of a requested path compares
  // names only; links are left to the writer.
  if (!vzor::WriteFileBytes(file, bytes.data(), bytes.size(), error, target.folder)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return;
  }
  const int count = static_cast<int>(messages.size());
  vzor::Logger::Instance().Printf("SysEx: exported %s to '%s' (%d messages)", what.c_str(), file.c_str(), count);
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["what"] = what;
  reply["filePath"] = file.string();
  reply["sysexMessages"] = count;
  SendPresetActionResult(reply);
}

// Fills 32 bank slots from the request's references and writes them as one VMEM message. With
// three references in "slots", the first three slots come from them and the other 29 hold the Init
// voice; entries past the 32nd are ignored. The first reference that cannot be used ends the
// export before any dialog opens.
void Kelvorin::ExportVoiceBankFileAction(const std::string& operation, const json& request) {
  const auto member = request.find("slots");
  // Anything but an array counts as an empty list, which gives a bank of 32 Init voices.
  const json slots = member != request.end() && member->is_array() ? *member : json::array();
  const fs::path voicesFolder = vzor::PresetLibrary::Roots().voices;
  auto voices = std::make_unique<vzor::VoiceParams[]>(32);
  std::vector<std::string> names(32);
  int libraryVoices = 0;
  for (int i = 0; i < 32; ++i) {
    const size_t at = static_cast<size_t>(i);
    // The bounds test must come first: indexing a const json array past its end is undefined. A
    // missing entry and one that is not a string both become the empty reference, and so the Init
    // voice.
    const std::string reference = at < slots.size() && slots[at].is_string() ? slots[at].get<std::string>() : "";
    json document;
    std::string fallbackName;
    if (reference.empty() || reference == "builtin:init") {
      vzor::ParseJsonText(vzor::VoiceDocument::BuiltinInitVoiceText(), document);
      fallbackName = "Init";
    } else {
      fs::path file;
      std::string error;
      if (!vzor::PresetLibrary::ResolveVoicePath(reference, voicesFolder, file) ||
          !vzor::PresetLibrary::ReadPresetJson(file, document, error)) {
        // ResolveVoicePath is given no error string, so an empty one here stands for a reference
        // it refused.
        const std::string reason = error.empty() ? "Invalid voice path: " + reference : error;
        SendPresetActionResult(vzor::MakeActionReply(operation, "error", vzor::NumberedPrefix("I", i) + reason));
        return;
      }
      fallbackName = vzor::DisplayNameFromPath(file);
      // Counts the slots read from files only: the reply's "voices" can be 0 although the bank
      // still holds 32 voices.
      ++libraryVoices;
    }
    if (!vzor::VoiceDocument::IsVoiceDocument(document)) {
      SendPresetActionResult(vzor::MakeActionReply(
          operation, "error", vzor::NumberedPrefix("I", i) + "Not a Kelvorin voice file (.klv): " + reference));
      return;
    }
    const auto voice = document.find("voice");
    vzor::VoiceDocument::ReadVoiceArray(voices[at], voice != document.end() ? *voice : json());
    // The document's own name comes first, then the file's name, then blanks. The inner call puts
    // the fallback through the same conversion as the name it may replace.
    names[at] = vzor::Tx81zVoiceName(vzor::JsonStringOr(document, "name", ""),
                                     vzor::Tx81zVoiceName(fallbackName, kBlankUnitName));
  }
  vzor::VoiceParams bankVoices[32];
  std::string_view bankNames[32];
  for (size_t i = 0; i < 32; ++i) {
    bankVoices[i] = voices[i];
    // These are views into names, which must not be changed or resized until EncodeVmemBank has
    // returned.
    bankNames[i] = names[i];
  }
  uint8_t image[vzor::kVmemBankBytes];
  vzor::EncodeVmemBank(bankVoices, bankNames, image);
  const std::vector<uint8_t> bytes = vzor::WriteSysExMidiFile({vzor::BuildVmemBulk(kExportChannel, image)});

  SaveTarget target;
  if (!PickSaveTarget(operation, request, vzor::FileDialog::kStandardMidiFile, vzor::PresetLibrary::Roots().root,
                      vzor::JsonStringOr(request, "name", "TX81Z Bank"), ForceMidiExtension, target)) {
    return;
  }
  const fs::path& file = target.file;
  std::string error;
  if (!vzor::WriteFileBytes(file, bytes.data(), bytes.size(), error, target.folder)) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", error));
    return;
  }
  vzor::Logger::Instance().Printf("SysEx: wrote the I01-I32 bank (%d library voices, %d bytes) to '%s'",
                                  libraryVoices, static_cast<int>(bytes.size()), file.c_str());
  json reply = vzor::MakeActionReply(operation, "ok");
  reply["what"] = "bank";
  reply["filePath"] = file.string();
  reply["sysexMessages"] = 1;
  reply["voices"] = libraryVoices;
  SendPresetActionResult(reply);
}

// Reads and decodes the file, asks for the folders, then writes one library file per voice or
// Performance. Both folders are settled before the first write, so a cancel at the second question
// leaves no voices behind.
void Kelvorin::ImportSysExFileAction(const std::string& operation, const json& request) {
  const std::string what = vzor::JsonStringOr(request, "what", "");
  const vzor::LibraryRoots roots = vzor::PresetLibrary::Roots();
  fs::path file;
  std::vector<uint8_t> bytes;
  if (!ReadRequestedSysExFile(operation, request, file, bytes)) return;
  const vzor::SysExFileContents contents = vzor::DecodeSysExFile(bytes.data(), bytes.size());
  // From here on only contents is used, so it must own its data and not point into these bytes.
  bytes.clear();
  // "voices" and "performances" each shut out the other kind; any other value, the empty default
  // included, imports whatever the file holds.
  const bool importVoices = what != "performances" && !contents.voices.empty();
  const bool importPerformances = what != "voices" && !contents.performances.empty();
  if (!importVoices && !importPerformances) {
    SendPresetActionResult(vzor::MakeActionReply(operation, "error", NothingToImportMessage(contents, what)));
    return;
  }
  const std::string sourceName = vzor::DisplayNameFromPath(file);
  const std::string baseName = vzor::SanitizeFileName(sourceName, "TX81Z");
  const bool headerless = contents.headerless > 0;

  // Each kind asks for its folder; a cancel or a folder that cannot be
  // made ends the import with that reply.
  const auto chooseFolder = [&](const char* key, const std::string& title, const fs::path& start, fs::path& folder) {
    // An empty result means that a folder was chosen. In the other cases the reply is sent here,
    // so the callers only return.
    const std::string r =
        vzor::ChooseFolderForAction(request, key, title, start, roots.root, DialogOwner(), folder);
    if (r == "cancelled") SendPresetActionResult(vzor::MakeActionReply(operation, "cancelled"));
    else if (!r.empty()) SendPresetActionResult(vzor::MakeActionReply(operation, "error", "The chosen folder could not be created"));
    return r.empty();
  };
  fs::path voiceFolder, performanceFolder;
  if (importVoices &&
      !chooseFolder("folder", "Choose the folder for the voices from \"" + sourceName + "\"", roots.voices, voiceFolder))
    return;
  // When both kinds are imported, the Performance folder has its own request key, since "folder"
  // already names the one for the voices. A kind imported alone uses "folder".
  if (importPerformances &&
      !chooseFolder(importVoices ? "performanceFolder" : "folder",
                    "Choose the folder for the Performances from \"" + sourceName + "\"", roots.performances,
                    performanceFolder))
    return;

  // The counts have different units: unresolved counts parts of Performances, duplicates counts
  // skipped voices, and failed counts files of both kinds.
  int voicesWritten = 0, performancesWritten = 0, unresolved = 0, duplicates = 0, failed = 0;
  // Each file that could not be written is counted; the first reason goes
  // to the user (a full disk or a read-only folder fails them all alike).
  std::string firstError;
  // The error must stay a reference: the write that fills it is another argument of the same call,
  // and arguments are evaluated in no fixed order. A copy could be taken before the write had set
  // it.
  const auto written = [&](bool ok, const std::string& error) {
    if (ok) return true;
    if (failed++ == 0) firstError = error;
    vzor::Logger::Instance().Printf("SysEx: import could not write a file: %s", error.c_str());
    return false;
  };
  // Voices and Performances not from a memory slot get names unique within
  // this import: two dumps of one name must not overwrite each other.
  vzor::ImportNameMap voiceNames, performanceNames;
  if (importVoices) {
    for (const vzor::SysExFileVoice& v : contents.voices) {
      const json document = vzor::VoiceDocument::FromTx81zVoice(*this, v.values, v.name);
      std::string writeError;
      // A voice from a memory slot carries its slot in the file name, which keeps two voices of
      // one name in different slots apart. It therefore bypasses the name map.
      if (v.slot >= 0) {
        const std::string prefix = vzor::NumberedPrefix("I", v.slot);
        if (written(vzor::PresetLibrary::SaveUnique(voiceFolder, prefix,
                                                    prefix + vzor::SanitizeFileName(v.name, "Voice"), ".klv",
                                                    document, writeError),
                    writeError)) {
          ++voicesWritten;
        }
        continue;
      }
      bool duplicate = false;
      // The values go along with the name so that a repeat of the same voice can be told from
      // another voice that shares its name: the first is skipped and counted, the second gets a
      // name of its own.
      const std::string name = vzor::UniqueImportName(
          voiceNames, vzor::SanitizeFileName(v.name, headerless ? "Voice" : baseName), &v.values, duplicate);
      if (duplicate) {
        ++duplicates;
        continue;
      }
      if (written(vzor::WriteJsonFile(voiceFolder / (name + ".klv"), document, writeError, voiceFolder), writeError)) {
        ++voicesWritten;
      }
    }
  }
  if (importPerformances) {
    vzor::InternalVoiceBank fileBank;
    int clamped = 0;
    // The image is decoded only if the file brought one. Otherwise the parts below can draw only
    // on the bank received from the unit.
    const bool haveFileBank =
        contents.hasVmem && vzor::DecodeVmemBulk(fileBank, contents.vmemImage.data(), contents.vmemImage.size(), &clamped);
    // The imported record fills only the Performance's own data and the pans derived from it.
    // Effects and patch volume come from the defaults, built once here and put into every
    // document.
    const json effects = [this] {
      json out = json::object();
      vzor::WriteEffectsJson(out, GetDefaultFxBlock());
      return out;
    }();
    const json patch = vzor::VoiceDocument::PatchJson(PatchVolumeDefaultDb());
    // One object serves all Performances. The loop resets it at the top of each round, so that no
    // part keeps a voice of the Performance before.
    auto state = std::make_unique<vzor::PerformanceState>();
    for (const vzor::SysExFilePerformance& p : contents.performances) {
      *state = vzor::PerformanceState();
      state->pced = p.record;
      state->multiTimbral = true;
      int missing = 0;
      {
        // Held while the parts are resolved, because voice may point into the model's bank. The
        // voice is copied into state before the lock ends; the pointer must not outlive it.
        std::lock_guard<std::mutex> lock(library_.stateMutex);
        for (int part = 0; part < vzor::kPartCount; ++part) {
          const vzor::PerformancePart& pp = p.record.parts[part];
          state->pan[part] = static_cast<int8_t>(vzor::OutputToPan(pp.output));
          const vzor::VoiceParams* voice = nullptr;
          // Only numbers 0 to 31 lie in a bank. A part with voice 40 and 4 notes finds no voice
          // and counts as missing; the same part with 0 notes cannot sound and is passed over.
          if (pp.voiceNumber < 32) {
            voice = haveFileBank ? fileBank.Voice(pp.voiceNumber) : nullptr;
            // The file's own bank comes first, as the numbers were most likely meant for it; the
            // unit's received bank only fills the gaps.
            if (!voice) voice = library_.model.internalVmemBank.Voice(pp.voiceNumber);
          }
          if (voice) {
            state->partVoices[static_cast<size_t>(part)] = *voice;
          } else if (pp.maxNotes > 0) {
            ++missing;
          }
        }
      }
      // One missing voice leaves out the whole Performance. It counts neither as written nor as
      // failed: if two Performances lack one part each, unresolvedVoices is 2 and writeFailures
      // stays 0.
      unresolved += missing;
      if (missing > 0) continue;
      json document;
      if (!vzor::WritePerformanceJson(*state, document)) continue;
      document["effects"] = effects;
      document["patch"] = patch;
      const std::string& name = p.name;
      std::string writeError;
      if (p.slot >= 0) {
        const std::string prefix = vzor::NumberedPrefix("PF", p.slot);
        if (written(vzor::PresetLibrary::SaveUnique(performanceFolder, prefix,
                                                    prefix + vzor::SanitizeFileName(name, "Performance"), ".klp",
                                                    document, writeError),
                    writeError)) {
          ++performancesWritten;
        }
        continue;
      }
      bool duplicate = false;
      // No values are passed, unlike for voices, and the duplicate flag is not looked at:
      // Performances that share a name are each written under their own.
      const std::string unique = vzor::UniqueImportName(
          performanceNames, vzor::SanitizeFileName(name, headerless ? "Performance" : baseName), nullptr, duplicate);
      if (written(vzor::WriteJsonFile(performanceFolder / (unique + ".klp"), document, writeError, performanceFolder),
                  writeError)) {
        ++performancesWritten;
      }
    }
  }
  // Each kind is measured against its own folder, not the library's root, so voices put into the
  // Performances folder count as outside too.
  const bool outside = (importVoices && !InsideFolder(voiceFolder, roots.voices)) ||
                       (importPerformances && !InsideFolder(performanceFolder, roots.performances));
  const char* format = headerless ? "raw" : "sysex";
  vzor::Logger::Instance().Printf(
      "SysEx: imported '%s' (%s) -> %d voices, %d performances (%d part voices unresolved, %d identical duplicates, "
      "%d rejected, %d values clamped, %d not written)",
      file.c_str(), format, voicesWritten, performancesWritten, unresolved, duplicates, contents.rejected,
      contents.clamped, failed);
  // Only a whole import is "ok": one that wrote part of the files says how
  // many of how many could not be written, and why. What was written stays.
  const int total = voicesWritten + performancesWritten + failed;
  // With 30 files written and 2 failed, total is 32 and the text begins "2 of 32 files could not
  // be written". Skipped duplicates and unresolved Performances are not part of the total.
  json reply = failed > 0 ? vzor::MakeActionReply(operation, "error",
                                  std::to_string(failed) + " of " + std::to_string(total) +
                                      " files could not be written: " + firstError)
                          : vzor::MakeActionReply(operation, "ok");
  // The fields from here on go into both kinds of reply, so that after an error the page can still
  // tell what was written.
  reply["writeFailures"] = failed;
  reply["writeError"] = firstError;
  reply["sourceName"] = sourceName;
  reply["voicesWritten"] = voicesWritten;
  reply["performancesWritten"] = performancesWritten;
  reply["unresolvedVoices"] = unresolved;
  reply["voiceFolder"] = importVoices ? voiceFolder.string() : std::string();
  reply["performanceFolder"] = importPerformances ? performanceFolder.string() : std::string();
  reply["outsideLibrary"] = outside;
  reply["format"] = format;
  reply["duplicateVoices"] = duplicates;
  reply["rejected"] = contents.rejected;
  SendPresetActionResult(reply);
  // True when at least one file was written. If none was, the import added nothing to list and the
  // library is not sent again.
  if (total > failed) SendPresetLibrary();
}
