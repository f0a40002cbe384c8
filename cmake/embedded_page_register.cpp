// Hands the page carried in this binary to the editor before main.

#include <cstdint>

#include "editor/embedded_page.h"

extern "C" const uint8_t kelvorin_page_begin[];
extern "C" const uint8_t kelvorin_page_end[];

namespace {

const bool registered = [] {
  vzor::SetEmbeddedPage({kelvorin_page_begin, static_cast<size_t>(kelvorin_page_end - kelvorin_page_begin)});
  return true;
}();

}  // namespace
