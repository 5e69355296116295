// Reading back the PDF documents the printing tests make, with the poppler
// tools: a command's standard output, and the text of a document's pages
// as pdftotext -layout lays them out.
#pragma once

#include <cstdio>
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

inline bool HasText(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace zelk::test
