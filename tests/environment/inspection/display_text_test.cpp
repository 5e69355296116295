// A display window's text: rows and characters beyond a thousand left out
// with their markers, line ends between rows only.
#include "environment/inspection/display_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/exchange/char_translation.h"

namespace zelk {
namespace {

std::string Lines(const std::string& text) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return std::to_string(n);
}

TEST(DisplayText, RowsAndColumnsBeyondAThousand) {
  const std::string internal = HostToInternalString("AB");
  // 1200 rows of 2: 1000 shown, each ending in a line end, then the markers.
  std::vector<uint8_t> tall;
  for (int i = 0; i < 1200; ++i) tall.insert(tall.end(), internal.begin(), internal.end());
  const std::string tallText = DisplayMatrixText(tall.data(), 1200, 2);
  EXPECT_EQ(Lines(tallText), "1001");
  EXPECT_EQ(tallText.substr(tallText.size() - 18), "AB\r\n...etc\r\n...etc");

  // 3 rows of 1500: each cut at 1000 and marked; no line end after the last.
  std::vector<uint8_t> wide(3 * 1500, internal[0]);
  wide[1500] = internal[1];  // row 1 starts 1500 characters after row 0
  const std::string wideText = DisplayMatrixText(wide.data(), 3, 1500);
  const std::string rowA = std::string(1000, 'A') + "...";
  EXPECT_EQ(wideText, rowA + "\r\nB" + rowA.substr(1) + "\r\n" + rowA);

  EXPECT_EQ(DisplayMatrixText(nullptr, 0, 5), "");
  EXPECT_EQ(DisplayMatrixText(tall.data(), 2, 0), "\r\n");
}

}  // namespace
}  // namespace zelk
