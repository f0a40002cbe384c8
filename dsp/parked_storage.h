#pragma once

#include <atomic>
#include <memory>
#include <new>

namespace vzor::dsp {

// The large storage an effect needs only while a slot holds it (a reverb's
// tank), carried between the threads that make and free it and the audio
// thread that uses it. A slot has at most one piece: made and prepared off
// the audio thread when the type is chosen, taken by the audio thread when it
// applies the type, parked again when the slot moves to another type, and
// freed off the audio thread once the slot no longer wants it. The audio
// thread only exchanges a pointer: it never allocates or frees here.
// T is made from a rate and keeps it in `sampleRate`.
template <typename T>
class ParkedStorage {
public:
    ParkedStorage() = default;
    ParkedStorage(const ParkedStorage&) = delete;
    ParkedStorage& operator=(const ParkedStorage&) = delete;
    ~ParkedStorage() { delete parked_.load(std::memory_order_acquire); }

    // Off the audio thread: makes the slot's piece for the rate unless it has
    // one. A parked piece made for another rate (before a new rate came) is
    // made again; one is only looked at once taken out of the park, as
    // another thread may free it. Out of memory, nothing is made and the
    // type stays waiting.
    void provide(double rate) {
        if (T* p = parked_.exchange(nullptr, std::memory_order_acq_rel)) {
            if (p->sampleRate == rate) {
                parked_.store(p, std::memory_order_release);  // the only piece: nothing was parked meanwhile
                return;
            }
            delete p;
            made_.store(false, std::memory_order_release);
        }
        if (made_.exchange(true, std::memory_order_acq_rel)) return;  // in use, or being made
        try {
            parked_.store(new T(rate), std::memory_order_release);
        } catch (const std::bad_alloc&) {
            made_.store(false, std::memory_order_release);
        }
    }
    // Off the audio thread: frees a parked piece.
    void discard() {
        if (T* p = parked_.exchange(nullptr, std::memory_order_acq_rel)) {
            delete p;
            made_.store(false, std::memory_order_release);
        }
    }

    // Audio thread: the parked piece, or none.
    std::unique_ptr<T> take() { return std::unique_ptr<T>(parked_.exchange(nullptr, std::memory_order_acq_rel)); }
    // Audio thread: parks the piece it no longer uses (none is parked then).
    void park(std::unique_ptr<T> piece) {
        if (piece) parked_.store(piece.release(), std::memory_order_release);
    }
    // Whether a piece is parked (for tests and the slot's own checks).
    bool parked() const { return parked_.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<T*> parked_{nullptr};
    // A piece exists (parked or in use), so that only one is ever made.
    std::atomic<bool> made_{false};
};

}  // namespace vzor::dsp
