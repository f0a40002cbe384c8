/*
 * Obtains a block's zeroed doubles from new[] or from anonymous mapped pages, and records which in
 * the deleter so that the release matches.
 */
#include "dsp/line_block.h"

#include <sys/mman.h>

#include <new>

namespace vzor::dsp {

namespace {

std::unique_ptr<double[], LinePagesRelease> makeDoubles(std::size_t doubles, LinePages pages) {
    // mmap refuses a length of zero, so an empty block comes from new[] even when fresh pages were
    // asked for.
    if (pages == LinePages::kWritten || doubles == 0) return {new double[doubles](), LinePagesRelease{}};
    // Anonymous private pages are zero and not yet backed by memory.
    const std::size_t bytes = doubles * sizeof(double);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return {static_cast<double*>(p), LinePagesRelease{bytes}};
}

}  // namespace

void LinePagesRelease::operator()(double* p) const {
    if (p == nullptr) return;
    // A size of 0 marks memory from new[].
    if (mappedBytes > 0) {
        munmap(p, mappedBytes);
    } else {
        delete[] p;
    }
}

LineBlock::LineBlock(double rate, std::size_t doubles, LinePages pages)
    : sampleRate(rate), size(doubles), data(makeDoubles(doubles, pages)) {}

}  // namespace vzor::dsp
