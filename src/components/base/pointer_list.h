// TList: a list of untyped pointers with 0-based indices.  Null pointers
// are items like any other.
#pragma once

#include <cstdint>
#include <vector>

#include "components/base/property.h"

namespace zelk {

class TList : public TObject {
 public:
  virtual int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // Removes items from the end or appends nulls; a negative count or the
  // count it has changes nothing.
  virtual int32_t SetCount(int32_t count);
  virtual void Assign(const TList& other);
  virtual int32_t Add(void* item);
  virtual void Clear() { items_.clear(); }
  virtual void Delete(int32_t index);
  virtual TList* Expand() { return this; }
  virtual void* First() const { return items_.empty() ? nullptr : items_.front(); }
  virtual int32_t IndexOf(const void* item) const;
  // Grows the list with nulls to the index first when it lies beyond the end.
  virtual void Insert(int32_t index, void* item);
  virtual void* Last() const { return items_.empty() ? nullptr : items_.back(); }
  virtual void Move(int32_t from, int32_t to);
  // Removes every null item.
  virtual void Pack();
  virtual int32_t Remove(const void* item);
  // The slot of item i; the list grows with nulls to i + 1 items first when
  // i lies at or beyond its end.
  void*& Items(int32_t index);

  Property<TList, int32_t, &TList::GetCount, &TList::SetCount> Count{this};

 private:
  std::vector<void*> items_;
};

}  // namespace zelk
