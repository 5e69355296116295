// What the inspection windows' tests share: the explorer's tree written as
// "Category[a b] Category[c]".
#pragma once

#include <string>

#include "components/lists/tree_view.h"

namespace zelk::testing {

inline std::string TreeOutline(const TTreeNode* first) {
  std::string out;
  for (const TTreeNode* n = first; n; n = n->GetNextSibling()) {
    if (!out.empty()) out += " ";
    out += n->Text.ToStdString();
    if (n->HasChildren()) out += "[" + TreeOutline(n->GetFirstChild()) + "]";
  }
  return out;
}

}  // namespace zelk::testing
