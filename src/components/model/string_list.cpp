// The string list: insertion, removal, search and the name=value halves.
#include "components/model/string_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/resources/exception.h"

namespace zelk {

EStringListError::EStringListError(int32_t index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")"), index_(index) {}

namespace {

// Splits at the first "=": no "=" gives two empty halves.
void SplitNameValue(const AnsiString& text, AnsiString& name, AnsiString& value) {
  const char* chars = text.c_str();
  const void* equals = chars ? std::memchr(chars, '=', text.Length()) : nullptr;
  if (!equals) {
    name = AnsiString();
    value = AnsiString();
    return;
  }
  auto k = static_cast<int32_t>(static_cast<const char*>(equals) - chars);
  name = AnsiString(chars, k);
  value = AnsiString(chars + k + 1, static_cast<int32_t>(text.Length()) - k - 1);
}

}  // namespace

TStrings::TStrings() = default;

TStrings::~TStrings() {
  // Only the strings go with the list; objects belong to the caller.
  items_.clear();
}

const TStrings::Item& TStrings::ItemAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw EStringListError(index);
  return items_[static_cast<size_t>(index)];
}

TStrings::Item& TStrings::ItemAt(int32_t index) {
  if (index < 0 || index >= GetCount()) throw EStringListError(index);
  return items_[static_cast<size_t>(index)];
}

int32_t TStrings::Add(const AnsiString& s) { return InsertItem(GetCount(), s, nullptr); }

int32_t TStrings::AddObject(const AnsiString& s, void* object) { return InsertItem(GetCount(), s, object); }

void TStrings::Unsupported() { throw LException(-1); }

void TStrings::Append(const AnsiString& s) { InsertItem(GetCount(), s, nullptr); }

void TStrings::Assign(const TStrings& other) {
  if (&other == this) return;
  Clear();
  for (int32_t i = 0; i < other.GetCount(); ++i) AddObject(other.Get(i), other.GetObject(i));
  Changed();
}

void TStrings::Clear() { RemoveItems(0, GetCount()); }

void TStrings::Delete(int32_t index) { RemoveItems(index, 1); }

void TStrings::Exchange(int32_t index1, int32_t index2) {
  int32_t n = GetCount();
  if (index1 >= 0 && index1 < n && index2 >= 0 && index2 < n) {
    std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  }
  Changed();
}

int32_t TStrings::IndexOf(const AnsiString& s) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (items_[static_cast<size_t>(i)].String == s) return i;
  }
  return -1;
}

int32_t TStrings::IndexOfObject(const void* object) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (items_[static_cast<size_t>(i)].Object == object) return i;
  }
  return -1;
}

int32_t TStrings::IndexOfName(const AnsiString& name) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (items_[static_cast<size_t>(i)].Name == name) return i;
  }
  return -1;
}

void TStrings::Insert(int32_t index, const AnsiString& s) { InsertItem(index, s, nullptr); }

void TStrings::InsertObject(int32_t index, const AnsiString& s, void* object) { InsertItem(index, s, object); }

void TStrings::Move(int32_t from, int32_t to) {
  int32_t n = GetCount();
  if (from >= 0 && from < n && to >= 0 && to < n && from != to) {
    Item moved = std::move(items_[static_cast<size_t>(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(moved));
  }
  Changed();
}

int32_t TStrings::InsertItem(int32_t index, const AnsiString& s, void* object) {
  Item item;
  PutItem(item, s, object);
  int32_t at = std::clamp(index, 0, GetCount());
  items_.insert(items_.begin() + at, std::move(item));
  return at;
}

void TStrings::PutItem(Item& item, const AnsiString& s, void* object) {
  item.String = s;
  item.Object = object;
  SplitNameValue(item.String, item.Name, item.Value);
  Changed();
}

void TStrings::RemoveItems(int32_t first, int32_t n) {
  int32_t count = GetCount();
  if (first < 0 || first >= count || n <= 0) return;
  n = std::min(n, count - first);
  items_.erase(items_.begin() + first, items_.begin() + first + n);
  Changed();
}

const AnsiString& TStrings::Get(int32_t index) const { return ItemAt(index).String; }

const AnsiString& TStrings::Put(int32_t index, const AnsiString& s) {
  Item& item = ItemAt(index);
  PutItem(item, s, item.Object);
  return item.String;
}

void* TStrings::GetObject(int32_t index) const { return ItemAt(index).Object; }

void* TStrings::PutObject(int32_t index, void* object) { return ItemAt(index).Object = object; }

const AnsiString& TStrings::GetName(int32_t index) const { return ItemAt(index).Name; }

const AnsiString& TStrings::PutName(int32_t index, const AnsiString& name) {
  Item& item = ItemAt(index);
  AnsiString value = item.Value;
  PutItem(item, name + "=" + value, item.Object);
  return item.Name;
}

const AnsiString& TStrings::GetValue(int32_t index) const { return ItemAt(index).Value; }

const AnsiString& TStrings::PutValue(int32_t index, const AnsiString& value) {
  Item& item = ItemAt(index);
  AnsiString name = item.Name;
  PutItem(item, name + "=" + value, item.Object);
  return item.Value;
}

AnsiString TStrings::ValueOf(const AnsiString& name) const {
  int32_t i = IndexOfName(name);
  return i < 0 ? AnsiString() : GetValue(i);
}

void TStrings::SetValueOf(const AnsiString& name, const AnsiString& value) {
  int32_t i = IndexOfName(name);
  if (i < 0) {
    Add(name + "=" + value);
  } else {
    PutValue(i, value);
  }
}

}  // namespace zelk
