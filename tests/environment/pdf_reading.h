// Reading back the PDF documents the printing tests make, with the poppler
// tools: a command's standard output, the text of a document's pages as
// pdftotext -layout lays them out, and where a page's ink of each colour
// lies (pdftoppm).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelk::test {

inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The whole text, pages separated by form feeds.
inline std::string PdfText(const std::string& path) {
  return CommandOutput("pdftotext -layout '" + path + "' - 2>/dev/null");
}

// The rows of a page's picture that hold ink of a colour, by the hue of the
// ink: 'r', 'g' or 'b' for a pixel whose channel stands well above the other
// two (text edges blended with the white paper keep their hue), 'k' for a
// dark grey one.  Rows count from the top of the page.
inline std::map<char, std::vector<int>> PdfInkRows(const std::string& path, int page = 1) {
  const std::string ppm = CommandOutput("pdftoppm -r 100 -f " + std::to_string(page) + " -l " +
                                        std::to_string(page) + " -singlefile '" + path + "' 2>/dev/null");
  std::map<char, std::vector<int>> rows;
  // A binary PPM: "P6", width, height, the largest value (255), one blank, the pixels.
  size_t at = 0;
  auto number = [&] {
    while (at < ppm.size() && std::isspace(uint8_t(ppm[at]))) ++at;
    int value = 0;
    while (at < ppm.size() && std::isdigit(uint8_t(ppm[at]))) value = value * 10 + (ppm[at++] - '0');
    return value;
  };
  if (ppm.compare(0, 2, "P6") != 0) return rows;
  at = 2;
  const int width = number(), height = number();
  number();
  ++at;
  if (width <= 0 || height <= 0 || ppm.size() < at + size_t(width) * size_t(height) * 3) return rows;
  for (int y = 0; y < height; ++y) {
    std::set<char> seen;
    for (int x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + at + (size_t(y) * size_t(width) + size_t(x)) * 3);
      const int r = p[0], g = p[1], b = p[2];
      const int low = std::min({r, g, b}), high = std::max({r, g, b});
      if (high - low < 100) {
        if (high < 96) seen.insert('k');
        continue;
      }
      if (r == high && r - std::max(g, b) >= 100) seen.insert('r');
      if (g == high && g - std::max(r, b) >= 100) seen.insert('g');
      if (b == high && b - std::max(r, g) >= 100) seen.insert('b');
    }
    for (char c : seen) rows[c].push_back(y);
  }
  return rows;
}

inline bool HasText(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace zelk::test
