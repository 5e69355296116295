// What the drawing tests share: the catalog of pinned fonts and the golden
// image comparison.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/font_catalog.h"

namespace zelk::gfx::testing {

// A catalog that sees the DejaVu fonts and nothing else.
FontCatalog& PinnedFonts();

// Compares a bitmap with the golden PNG of that name (tests/platform/gfx/
// goldens/<name>.png): exactly, or within `tolerance` per channel.  With
// ZELK_UPDATE_GOLDENS=1 in the environment the golden is written instead.
// On a mismatch actual.png and diff.png are written under the build
// folder's golden-mismatches/<name>/ and the counts are reported.
::testing::AssertionResult MatchesGolden(const Bitmap& actual, const std::string& name,
                                         int tolerance = 0);

// UTF-8 text as host characters ('?' for characters the host set lacks).
std::string HostText(std::string_view utf8);

// Reads and writes PNG files for the tests.
bool ReadPng(const std::string& path, std::unique_ptr<Bitmap>& out);
bool WritePng(const std::string& path, const Bitmap& bitmap);

}  // namespace zelk::gfx::testing
