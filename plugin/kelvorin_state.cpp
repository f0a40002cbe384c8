// The plug-in's state in the host's project: 316 parameter values (all but
// Analog Out, Polyphony and their controllers), the editor's bank state, the
// hardware link's two port names and the JSON extension, each text an int32
// length and its bytes, then a trailer with the state's length and CRC-32
// (editor/state_trailer.h). Chunks saved before the trailer existed carry
// none; those of earlier layouts end after the values, the bank state or
// either port name, and the reader tells them apart by where the chunk ends.
//
// A project file is outside input. The chunk is read and checked whole
// before anything is applied: a trailer that does not match, a chunk
// without one that ends anywhere but at the end of a block, values that are
// not finite, a text length that is negative or runs past the data, or an
// extension that is not a JSON object (the writer always makes one) refuse
// it and leave the instance untouched.
//
// Threads: both run on the host's thread while the audio thread may run.
// They take the state mutex and the bank-state mutex one at a time, never
// both; parameters go through the kit's atomic values.

#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "common/file_io.h"
#include "common/log.h"
#include "editor/state_trailer.h"
#include "plugin/chunk_ext.h"
#include "plugin/kelvorin.h"

namespace {

constexpr int kChunkValues = 316;
constexpr int64_t kValueBlockBytes = kChunkValues * 8;

// The parameter at position i of the value block: 158, 159 (and 318, 319)
// are left out and travel in the extension.
constexpr int ChunkParam(int position) { return position < vzor::kParamAnalogOut ? position : position + 2; }

std::string CutAtNul(std::string text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// A chunk read whole, before anything of it is applied.
struct ReadChunk {
  std::array<double, kChunkValues> values{};
  // Text blocks found after the values: 0 (none) to 4 (bank, in, out, ext).
  int texts = 0;
  std::array<std::string, 4> text;
  std::array<int64_t, 5> end{};  // position after block 1 + k
  nlohmann::json ext;            // the extension, parsed (texts == 4)
};

enum class ReadResult { kOk, kEndsInside, kDamaged };

// The blocks from start up to limit, which must end exactly at the end of a
// block: at the end of every block (all) for a chunk with a sound trailer;
// at the end of any block for one saved without a trailer, which earlier
// layouts end after the values, the bank state or either port name. Where
// it fails, badBlock (1 to 5; 6 for bytes after the extension) and badAt
// say where.
ReadResult ReadWhole(const kit::IByteChunk& chunk, int64_t start, int64_t limit, bool all, ReadChunk& out,
                     int& badBlock, int64_t& badAt) {
  int64_t pos = start;
  for (int i = 0; i < kChunkValues; ++i) {
    if (limit - pos < 8) {
      badBlock = 1;
      badAt = start;
      return ReadResult::kEndsInside;
    }
    pos = chunk.Get(&out.values[static_cast<size_t>(i)], pos);
    if (!std::isfinite(out.values[static_cast<size_t>(i)])) {
      badBlock = 1;
      badAt = pos - 8;
      return ReadResult::kDamaged;
    }
  }
  out.end[0] = pos;
  for (int block = 0; block < 4 && pos < limit; ++block) {
    badBlock = block + 2;
    badAt = pos;
    if (limit - pos < 4) return ReadResult::kEndsInside;
    int32_t length = 0;
    chunk.Get(&length, pos);
    // A length running past the data is a cut chunk, not an empty text.
    if (length < 0 || length > limit - pos - 4) return ReadResult::kDamaged;
    std::string text;
    pos = chunk.GetStr(text, pos);
    text = CutAtNul(std::move(text));
    if (block == 3 && (!vzor::ParseJsonText(text, out.ext) || !out.ext.is_object())) {
      badAt = out.end[3];
      return ReadResult::kDamaged;
    }
    out.text[static_cast<size_t>(block)] = std::move(text);
    out.texts = block + 1;
    out.end[static_cast<size_t>(block + 1)] = pos;
  }
  if (pos != limit) {
    badBlock = 6;
    badAt = pos;
    return ReadResult::kEndsInside;
  }
  if (all && out.texts != 4) {
    badBlock = out.texts + 2;
    badAt = pos;
    return ReadResult::kDamaged;
  }
  return ReadResult::kOk;
}

}  // namespace

bool Kelvorin::SerializeState(kit::IByteChunk& chunk) const {
  // The kit declares saving const; saving takes this object's locks and
  // adopts the audio thread's Performance, which changes no saved state.
  return const_cast<Kelvorin*>(this)->SerializeStateImpl(chunk);
}

int64_t Kelvorin::UnserializeState(const kit::IByteChunk& chunk, int64_t startPos) {
  try {
    return UnserializeStateImpl(chunk, startPos);
  } catch (const std::exception& e) {
    vzor::Logger::Instance().Printf("UnserializeState: failed (%s)", e.what());
    return -1;
  }
}

bool Kelvorin::SerializeStateImpl(kit::IByteChunk& chunk) {
  try {
    {
      std::lock_guard<std::mutex> lock(library_.stateMutex);
      AdoptAudioSelectedPerformance();
    }
    // What the kit wrote before is the kit's; the trailer covers the rest.
    const int64_t start = chunk.Size();
    for (int i = 0; i < kChunkValues; ++i) {
      const double v = ParamValue(ChunkParam(i));
      const int64_t before = chunk.Size();
      if (chunk.Put(&v) == before) return false;
    }
    const std::string bank = CutAtNul(BankStateText());
    chunk.PutStr(bank);
    const std::string in = hardware_.midiPorts.IsInOpen() ? CutAtNul(LinkInPortName()) : std::string();
    const std::string out = hardware_.midiPorts.IsOutOpen() ? CutAtNul(LinkOutPortName()) : std::string();
    chunk.PutStr(in);
    chunk.PutStr(out);
    const std::string ext = vzor::ChunkExt::Build(*this);
    chunk.PutStr(ext);
    vzor::StateTrailer::Append(chunk, start);
    vzor::Logger::Instance().Printf("SerializeState: total=%d bytes, bank=%zu, midiIn='%s', midiOut='%s', ext=%d",
                                    static_cast<int>(chunk.Size()), bank.size(), in.c_str(), out.c_str(),
                                    static_cast<int>(ext.size()));
    return true;
  } catch (const std::exception& e) {
    vzor::Logger::Instance().Printf("SerializeState: failed (%s)", e.what());
    return false;
  }
}

int64_t Kelvorin::UnserializeStateImpl(const kit::IByteChunk& chunk, int64_t startPos) {
  vzor::Logger& log = vzor::Logger::Instance();
  const int size = static_cast<int>(chunk.Size());
  auto read = std::make_unique<ReadChunk>();
  int badBlock = 0;
  int64_t badAt = 0;
  std::string why;
  const vzor::StateTrailer::Found trailer = vzor::StateTrailer::Check(chunk, startPos, why);
  const bool sealed = trailer == vzor::StateTrailer::Found::kSound;
  ReadResult result = ReadResult::kEndsInside;
  if (trailer == vzor::StateTrailer::Found::kDamaged) {
    log.Printf("UnserializeState: refused: %d bytes do not match their trailer (%s)", size, why.c_str());
    result = ReadResult::kDamaged;
  } else if (startPos >= 0) {
    const int64_t limit = chunk.Size() - (sealed ? vzor::StateTrailer::kBytes : 0);
    result = ReadWhole(chunk, startPos, limit, sealed, *read, badBlock, badAt);
    if (result == ReadResult::kDamaged) {
      log.Printf("UnserializeState: damaged block %d at byte %lld", badBlock, static_cast<long long>(badAt));
    } else if (result == ReadResult::kEndsInside && badBlock == 6) {
      log.Printf("UnserializeState: refused: %lld bytes after the extension, without a trailer",
                 static_cast<long long>(limit - badAt));
    } else if (result == ReadResult::kEndsInside) {
      log.Printf("UnserializeState: refused: the chunk ends %lld bytes into block %d, where no earlier layout ends",
                 static_cast<long long>(limit - badAt), badBlock);
    }
  }
  if (result != ReadResult::kOk) {
    log.Printf("UnserializeState: chunk=%d bytes, v1 params rejected (%d)", size, -1);
    return -1;
  }

  for (int i = 0; i < kChunkValues; ++i) GetParam(ChunkParam(i))->Set(read->values[static_cast<size_t>(i)]);
  // The mirror first, so that the announcements count no Performance effect
  // edit; then every parameter and the state-restored flag.
  OnParamReset(kit::kPresetRecall);
  log.Printf("UnserializeState: chunk=%d bytes, v1 params end at %d", size, static_cast<int>(read->end[0]));
  midiMap_.RefreshCcCache(false);
  RestoreDefaultEditorSize();

  const std::string& bank = read->text[0];
  const std::string& in = read->text[1];
  const std::string& out = read->text[2];
  const int bankBytes = static_cast<int>(bank.size());
  const nlohmann::json* ext = nullptr;
  int64_t end = read->end[0];
  if (read->texts == 0) {
    log.Printf("UnserializeState: %s", "legacy chunk without bank state");
    SetBankStateText(std::string());
  } else {
    SetBankStateText(bank);
    end = read->end[static_cast<size_t>(read->texts)];
    if (read->texts == 1) {
      log.Printf("UnserializeState: bank=%d bytes, no MIDI port / ext block (legacy)", bankBytes);
      hardware_.pendingLinkPorts.Clear();
    } else if (read->texts == 2) {
      RequestLinkPortRestore(in, std::string());
      log.Printf("UnserializeState: bank=%d bytes, midiIn='%s', no MIDI out / ext block (legacy)", bankBytes, in.c_str());
    } else {
      RequestLinkPortRestore(in, out);
      if (read->texts == 3) {
        log.Printf("UnserializeState: bank=%d bytes, midiIn='%s', midiOut='%s', no ext block (legacy)", bankBytes,
                   in.c_str(), out.c_str());
      } else {
        ext = &read->ext;
        log.Printf("UnserializeState: bank=%d bytes, midiIn='%s', midiOut='%s', ext=%d bytes", bankBytes, in.c_str(),
                   out.c_str(), static_cast<int>(read->text[3].size()));
      }
    }
  }
  vzor::ChunkExt::ApplyParsed(*this, ext);
  // The extension changed Analog Out, Polyphony and their controllers after
  // the flag was first raised: the editor must see those too.
  MarkStateRestored();
  // The trailer was read too.
  return sealed ? chunk.Size() : end;
}
