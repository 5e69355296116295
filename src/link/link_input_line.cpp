// The input line's items on the link.
#include "link/link_input_line.h"

#include <string>

#include "link/apl_link.h"

namespace zelk {
namespace {

// The items after the resume mode.
constexpr uint32_t kLineItem = 1, kWholeLineItem = 2;

}  // namespace

void AddInputLine(APLLink& link, std::string_view line) {
  if (line.find('\0') == std::string_view::npos) {
    link.AddString(std::string(line));
    return;
  }
  link.AddItem(link_item::kString, nullptr);
  link.AddBlock(line.data(), uint32_t(line.size()));
}

bool GetInputLine(const APLLink& link, std::string_view& line) {
  if (link.ItemCount() <= kLineItem) return false;
  uint32_t length = 0;
  if (link.ItemKind(kLineItem) != link_item::kNull) {
    const char* text = link.GetString(kLineItem, &length);
    line = std::string_view(text, length);
    return true;
  }
  if (link.ItemCount() <= kWholeLineItem || link.ItemKind(kWholeLineItem) != link_item::kBlock) return false;
  const uint8_t* bytes = link.GetBlock(kWholeLineItem, length);
  line = std::string_view(reinterpret_cast<const char*>(bytes), length);
  return true;
}

}  // namespace zelk
