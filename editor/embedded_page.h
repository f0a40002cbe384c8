#pragma once
// The built editor page (web/dist/index.html) as bytes in the read-only data
// of the program or module that shows the editor. Only those link the page's
// object (the kelvorin_page library), which hands the bytes over here before
// main; everything else, tests included, sees an empty page.

#include <cstdint>
#include <span>
#include <string>

namespace vzor {

std::span<const uint8_t> EmbeddedPage();
// The file of the program or module that holds the page; empty without one.
std::string EmbeddedPageModule();
// Called by the page's object at start; tests may set a page of their own.
void SetEmbeddedPage(std::span<const uint8_t> page);

}  // namespace vzor
