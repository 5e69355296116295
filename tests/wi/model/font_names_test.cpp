// A font family named beyond ASCII, as the machine names it (UTF-8): a
// program names it with its own characters and the font member finds it
// and reads it back whole, and the System object's list of fonts holds it.
// The family is DejaVu Serif, renamed when fontconfig scans it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "components/base/font_family_names.h"
#include "components/window_test_support.h"
#include "host/exchange/host_text.h"
#include "platform/gfx/font_catalog.h"
#include "support/temporary_folder.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/qwi_test_support.h"

// Named apart: the sanitized build compiles tests in batches.
namespace zelk::qwi_test::font_names {
namespace {

constexpr int kFont = 21;

TEST(FontNames, AFamilyNamedBeyondAsciiIsFoundAndReadBackWhole) {
  zelk::testing::StartHeadlessWindows();
  test::TemporaryFolder folder;
  const std::string family = "Grüße ⍬ Serif";
  const std::string config = folder.path() + "/fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                           "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                           "  <cachedir>" << folder.path() << "/cache</cachedir>\n"
                           "  <match target=\"scan\"><test name=\"family\"><string>DejaVu Serif</string></test>"
                           "<edit name=\"family\" mode=\"assign\" binding=\"same\"><string>" << family
                        << "</string></edit></match>\n</fontconfig>\n";
  // Kept for the run, as the tests' other catalogs are (fontconfig leaves
  // a little behind when a configuration is destroyed).
  static gfx::FontCatalog* catalog = new gfx::FontCatalog(config);
  ASSERT_NE(catalog->FontNumber(family), 0) << "fontconfig did not rename the family";
  gfx::FontCatalog::SetShared(catalog);

  FakeSite site;
  QwiSystem system(&site);
  site.system = &system;
  ASSERT_EQ(QwiCreateObject(&system, Internal("F"), {}, Arg(Text(Internal("Form")))), 0);
  ASSERT_EQ(QwiCreateObject(&system, Internal("F"), Internal("L"), Arg(Text(Internal("Label")))), 0);
  QwiObj* label = QwiFindObject(&site, Internal("F"), Internal("L"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Set(kFont, Arg(Nested({Text(HostTextToInternal(family)), Int(14)}))), 0);
  std::vector<uint8_t> result(1 << 16);
  ASSERT_EQ(label->Get(kFont, result.data(), int64_t(result.size())), 0);
  EXPECT_EQ(TextOf(result.data() + Word(result.data() + 16)), HostTextToInternal(family));

  ASSERT_EQ(FontFamilyNames(result.data(), int64_t(result.size())), 0);
  const std::vector<std::string> names = TextsOf(result.data());
  EXPECT_NE(std::find(names.begin(), names.end(), HostTextToInternal(family)), names.end());

  system.Destroy();
  gfx::FontCatalog::SetShared(nullptr);
}

}  // namespace
}  // namespace zelk::qwi_test::font_names
