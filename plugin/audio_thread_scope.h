#pragma once

namespace vzor {

// The plug-in object whose block or reset runs on this thread, so that a
// parameter change can tell whether it is made by the audio thread itself.
inline thread_local const void* tAudioOwner = nullptr;

class AudioThreadScope {
public:
  explicit AudioThreadScope(const void* owner) : previous_(tAudioOwner) { tAudioOwner = owner; }
  ~AudioThreadScope() { tAudioOwner = previous_; }
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
  const void* previous_;
};

}  // namespace vzor
