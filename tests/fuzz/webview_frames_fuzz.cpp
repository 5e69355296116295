// The frames the web-view helper and ZELK send each other: any bytes, cut
// anywhere, give whole messages or a broken stream, every message read is
// written back as the same frame, and a message under way is told by its
// serial number and its bytes so far.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/webview/webview_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  zelk::webview::FrameReader reader;
  std::string again;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    if (!reader.Add(bytes.substr(at, piece))) break;
    while (auto m = reader.Next()) again += zelk::webview::Encode(*m);
    // A message under way is never longer than a frame may be.
    uint32_t serial = 0;
    size_t bytes = 0;
    if (reader.Partial(serial, bytes) &&
        bytes > zelk::webview::kLengthBytes + zelk::webview::kLongestBody)
      std::abort();
  }
  // What was read comes back byte for byte from the front of the input.
  if (!reader.Broken() && bytes.substr(0, again.size()) != again) std::abort();
  return 0;
}
