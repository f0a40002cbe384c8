#include "dsp/effect_chain.h"

#include "common/silence.h"

#include "dsp/effect_type.h"

#include <algorithm>
#include <new>

namespace vzor::dsp {

namespace {
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcqRel = std::memory_order_acq_rel;

// Out of memory a block is not made: the type waits (or, in the reset
// context, its effect passes its input through).
LineBlock* makeBlock(double rate, std::size_t doubles, LinePages pages) {
    try {
        return new LineBlock(rate, doubles, pages);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

EffectChain::EffectChain() { setRate(48000.0); }

EffectChain::~EffectChain() {
    delete spare_.load(kAcquire);
    freeGivenBack();
}

void EffectChain::setRate(double rate) {
    std::size_t largest = 0;
    for (int type = 0; type < static_cast<int>(need_.size()); ++type) {
        const EffectBase* e = slots_[0].effectForType(static_cast<std::uint8_t>(type));
        const std::size_t need = e != nullptr ? e->lineDoubles(rate) : 0;
        need_[static_cast<std::size_t>(type)].store(need, kRelease);
        largest = std::max(largest, need);
    }
    spareNeed_.store(largest, kRelease);
    rate_.store(rate, kRelease);
}

std::size_t EffectChain::needOf(std::uint8_t type) const {
    return type < need_.size() ? need_[type].load(kAcquire) : 0;
}

void EffectChain::giveBack(std::unique_ptr<LineBlock> block) {
    if (!block) return;
    for (std::atomic<LineBlock*>& place : givenBack_) {
        LineBlock* empty = nullptr;
        if (place.compare_exchange_strong(empty, block.get(), kAcqRel)) {
            block.release();
            return;
        }
    }
    // Never reached: no more blocks than places are out between two provides
    // or prepares. Were it reached, the block would stay out of use rather
    // than be freed on the audio thread.
    block.release();
}

void EffectChain::freeGivenBack() {
    for (std::atomic<LineBlock*>& place : givenBack_) delete place.exchange(nullptr, kAcqRel);
}

int EffectChain::blocksGivenBack() const {
    int n = 0;
    for (const std::atomic<LineBlock*>& place : givenBack_) n += place.load(kAcquire) != nullptr ? 1 : 0;
    return n;
}

void EffectChain::refill(std::atomic<LineBlock*>& place, double rate, std::size_t doubles, LinePages pages) {
    LineBlock* p = place.exchange(nullptr, kAcqRel);
    if (p != nullptr && doubles > 0 && p->fits(rate, doubles)) {
        LineBlock* empty = nullptr;
        if (!place.compare_exchange_strong(empty, p, kAcqRel)) delete p;  // another provider filled it meanwhile
        return;
    }
    delete p;
    if (doubles == 0) return;
    if (LineBlock* made = makeBlock(rate, doubles, pages)) {
        LineBlock* empty = nullptr;
        if (!place.compare_exchange_strong(empty, made, kAcqRel)) delete made;
    }
}

void EffectChain::provideFor(int slot, std::uint8_t type) {
    if (!validSlot(slot)) return;
    freeGivenBack();
    EffectSlot& s = slots_[static_cast<std::size_t>(slot)];
    const double rate = rate_.load(kAcquire);
    const std::size_t need = needOf(type);
    // A slot whose current block serves the type hands it over itself.
    const bool served = need > 0 && s.inUseDoubles_.load(kAcquire) >= need;
    refill(s.provided_, rate, served ? 0 : need);
    refill(spare_, rate, spareNeed_.load(kAcquire), LinePages::kOnFirstWrite);
}

bool EffectChain::readyFor(int slot, std::uint8_t type) {
    if (!validSlot(slot)) return false;
    EffectSlot& s = slots_[static_cast<std::size_t>(slot)];
    const std::size_t need = needOf(type);
    if (need == 0) return true;
    const double rate = rate_.load(kAcquire);
    const auto fits = [&](const LineBlock* b) { return b != nullptr && b->fits(rate, need); };
    if (fits(s.pending_.get()) || (s.current_ != nullptr && fits(s.current_->lines()))) return true;
    for (std::atomic<LineBlock*>* place : {&s.provided_, &spare_}) {
        std::unique_ptr<LineBlock> taken(place->exchange(nullptr, kAcqRel));
        if (fits(taken.get())) {
            giveBack(std::move(s.pending_));
            s.pending_ = std::move(taken);
            return true;
        }
        giveBack(std::move(taken));  // made for another rate: made again off this thread
    }
    return false;
}

// The effect left hands its block to the one chosen when it is large enough;
// a block taken by readyFor comes first.
void EffectChain::select(EffectSlot& s, std::uint8_t type) {
    EffectBase* next = s.effectForType(type);
    const std::size_t need = needOf(type);
    const double rate = rate_.load(kAcquire);
    std::unique_ptr<LineBlock> free = next != s.current_ && s.current_ != nullptr ? s.current_->detachLines() : nullptr;
    if (next != nullptr && need > 0 && !(next->lines() != nullptr && next->lines()->fits(rate, need))) {
        if (s.pending_) {
            giveBack(next->attachLines(std::move(s.pending_)));
        } else if (free && free->fits(rate, need)) {
            giveBack(next->attachLines(std::move(free)));
        }
    }
    giveBack(std::move(free));
    giveBack(std::move(s.pending_));
    s.inUseDoubles_.store(next != nullptr && next->lines() != nullptr ? next->lines()->size : 0, kRelease);
    s.type_ = type;
    s.current_ = next;
}

// Reset context: the current effect keeps lines that fit the rate, else takes
// the provided block or a new one; the instances that are not chosen hold none.
void EffectChain::fitLines(EffectSlot& s, double rate) {
    select(s, s.type_);
    EffectBase* e = s.current_;
    const std::size_t need = needOf(s.type_);
    if (e == nullptr || need == 0 || (e->lines() != nullptr && e->lines()->fits(rate, need))) return;
    refill(s.provided_, rate, need);
    giveBack(e->attachLines(std::unique_ptr<LineBlock>(s.provided_.exchange(nullptr, kAcqRel))));
    s.inUseDoubles_.store(e->lines() != nullptr ? e->lines()->size : 0, kRelease);
}

// The reset context frees what was given back (as provideFor does): a host
// may reset again and again with no idle tick between.
void EffectChain::prepare(double sampleRate) {
    wakeAll();
    freeGivenBack();
    const double rate = effectSampleRate(sampleRate);
    setRate(rate);
    for (EffectSlot& s : slots_) {
        fitLines(s, rate);
        s.forEachInstance([sampleRate](EffectBase& e) { e.prepare(sampleRate); });
    }
    refill(spare_, rate, spareNeed_.load(kAcquire), LinePages::kOnFirstWrite);
    freeGivenBack();
}

void EffectChain::reset() {
    wakeAll();
    for (EffectSlot& s : slots_) s.forEachInstance([](EffectBase& e) { e.reset(); });
}

void EffectChain::process(double& left, double& right) {
    wakeAll();
    for (int i = 0; i < kSlotCount; ++i) {
        EffectBase* e = slots_[static_cast<std::size_t>(i)].current_;
        if (e != nullptr && bypass_[static_cast<std::size_t>(i)] == 0) e->process(left, right);
    }
}

bool EffectChain::processBlock(double* left, double* right, int n, bool silentIn) {
    bool silent = silentIn || (AllZeroBits(left, n) && AllZeroBits(right, n));
    for (int i = 0; i < kSlotCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EffectBase* e = slots_[k].current_;
        if (e == nullptr || bypass_[k] != 0) continue;
        Silence& q = silence_[k];
        if (!silent) {
            q = {};
            e->processBlock(left, right, n);
        } else if (q.skipping) {
            e->skipSilence(n);  // +0 in, +0 out
            continue;
        } else {
            e->processSilence(left, right, n);
            q.heard += n;
            if (q.heard >= q.checkAt) {
                e->settle();
                q.skipping = e->quiet();
                q.checkAt = q.heard + static_cast<long long>(e->lines() != nullptr ? e->lines()->size / 4 : 0);
            }
        }
        silent = AllZeroBits(left, n) && AllZeroBits(right, n);
    }
    return silent;
}

void EffectChain::setType(int slot, std::uint8_t type) {
    if (!validSlot(slot)) return;
    wake(slot);
    select(slots_[static_cast<std::size_t>(slot)], type);
}

void EffectChain::setParameter(int slot, int index, double value) {
    if (!validSlot(slot) || index < 0 || index >= kValuesPerSlot) return;
    wake(slot);
    if (EffectBase* e = slots_[static_cast<std::size_t>(slot)].current_) e->setParameter(index, value);
}

void EffectChain::setSlotParameters(int slot, const double values[kValuesPerSlot]) {
    if (!validSlot(slot)) return;
    wake(slot);
    if (EffectBase* e = slots_[static_cast<std::size_t>(slot)].current_) {
        for (int i = 0; i < kValuesPerSlot; ++i) e->setParameter(i, values[i]);
    }
}

void EffectChain::setBypass(int slot, bool bypass) {
    if (!validSlot(slot)) return;
    wake(slot);
    const auto i = static_cast<std::size_t>(slot);
    if (bypass && bypass_[i] == 0) slots_[i].resetCurrent();
    bypass_[i] = bypass ? 1 : 0;
}

void EffectChain::setTempo(double bpm) {
    // Every block gives it: only a change ends the skips.
    if (bpm != tempo_) {
        tempo_ = bpm;
        wakeAll();
    }
    for (EffectSlot& s : slots_) {
        if (s.current_ != nullptr) s.current_->setTempo(bpm);
    }
}

void EffectChain::resetCurrent() {
    wakeAll();
    for (EffectSlot& s : slots_) s.resetCurrent();
}

Arpeggiator* EffectChain::activeArpeggiator() {
    for (int i = 0; i < kSlotCount; ++i) {
        EffectSlot& s = slots_[static_cast<std::size_t>(i)];
        if (bypass_[static_cast<std::size_t>(i)] == 0 && s.type_ == kEffectArpeggiator) return &s.arpeggiator_;
    }
    return nullptr;
}

}  // namespace vzor::dsp
