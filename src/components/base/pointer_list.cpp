// The pointer list.
#include "components/base/pointer_list.h"

#include <algorithm>

namespace zelk {

int32_t TList::SetCount(int32_t count) {
  if (count < 0 || count == GetCount()) return GetCount();
  items_.resize(static_cast<size_t>(count), nullptr);
  return count;
}

void TList::Assign(const TList& other) {
  if (&other == this) return;
  items_ = other.items_;
}

int32_t TList::Add(void* item) {
  items_.push_back(item);
  return GetCount() - 1;
}

void TList::Delete(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  items_.erase(items_.begin() + index);
}

int32_t TList::IndexOf(const void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

void TList::Insert(int32_t index, void* item) {
  if (index < 0) return;
  if (index > GetCount()) items_.resize(static_cast<size_t>(index), nullptr);
  items_.insert(items_.begin() + index, item);
}

void TList::Move(int32_t from, int32_t to) {
  if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount() || from == to) return;
  void* item = items_[static_cast<size_t>(from)];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
}

void TList::Pack() {
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    if (!items_[static_cast<size_t>(i)]) items_.erase(items_.begin() + i);
  }
}

int32_t TList::Remove(const void* item) {
  int32_t index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void*& TList::Items(int32_t index) {
  if (index >= GetCount()) items_.resize(static_cast<size_t>(index) + 1, nullptr);
  return items_[static_cast<size_t>(std::max(index, 0))];
}

}  // namespace zelk
