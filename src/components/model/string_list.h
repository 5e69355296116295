// TStrings: the front end's ordered list of strings.  Each entry holds its
// text, the two halves of that text when it reads name=value, and an
// untyped object reference the list never frees or looks into.  The list
// keeps no order of its own: it never sorts, it accepts duplicates, and
// every search runs from index 0 upward and stops at the first match.
// Indices are 0-based.  TStringList is the list as general code uses it;
// list boxes keep their rows in a subclass that hears every change.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/base/ansi_string.h"
#include "components/model/component.h"

namespace zelk {

// An index outside the list given to an operation that needs an entry.
class EStringListError : public std::out_of_range {
 public:
  explicit EStringListError(int32_t index);
  int32_t Index() const { return index_; }

 private:
  int32_t index_;
};

class TStrings : public TPersistent {
 public:
  // One entry.  Name and Value are split afresh whenever the text is
  // stored: the parts before and after the first "=", both empty when the
  // text holds no "=".
  struct Item {
    AnsiString String;
    AnsiString Name;
    AnsiString Value;
    void* Object = nullptr;
  };

  TStrings();
  ~TStrings() override;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  virtual int32_t Add(const AnsiString& s);
  virtual int32_t AddObject(const AnsiString& s, void* object);
  [[noreturn]] virtual void Unsupported();
  virtual void Append(const AnsiString& s);
  virtual void Assign(const TStrings& other);
  virtual void Clear();
  // An index outside the list does nothing and tells nobody.
  virtual void Delete(int32_t index);
  // Exchange and Move leave the entries alone when an index lies outside,
  // but still call Changed.
  virtual void Exchange(int32_t index1, int32_t index2);
  virtual int32_t IndexOf(const AnsiString& s) const;
  virtual int32_t IndexOfObject(const void* object) const;
  // Compares with the stored name half only: the text "abc" has no name.
  virtual int32_t IndexOfName(const AnsiString& name) const;
  virtual void Insert(int32_t index, const AnsiString& s);
  virtual void InsertObject(int32_t index, const AnsiString& s, void* object);
  virtual void Move(int32_t from, int32_t to);
  // The one insertion: an index beyond the end appends, a negative one
  // inserts at the front; answers the index used.  Changed is told before
  // the entry is in the list.
  virtual int32_t InsertItem(int32_t index, const AnsiString& s, void* object);
  // Stores text and object into an entry and calls Changed.
  virtual void PutItem(Item& item, const AnsiString& s, void* object);
  // Told after every change of the entries; nothing here.
  virtual void Changed() {}
  virtual int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // The accessors of one entry throw EStringListError for an index outside
  // 0 .. Count - 1.
  virtual const AnsiString& Get(int32_t index) const;
  virtual const AnsiString& Put(int32_t index, const AnsiString& s);
  virtual void* GetObject(int32_t index) const;
  // Stores the object only; no change notification.
  virtual void* PutObject(int32_t index, void* object);
  virtual const AnsiString& GetName(int32_t index) const;
  // The text becomes name, "=", the old value.
  virtual const AnsiString& PutName(int32_t index, const AnsiString& name);
  virtual const AnsiString& GetValue(int32_t index) const;
  // The text becomes the old name, "=", the value.
  virtual const AnsiString& PutValue(int32_t index, const AnsiString& value);

  // The value of the first entry with that name; the empty text when none.
  AnsiString ValueOf(const AnsiString& name) const;
  // Sets the value of the first entry with that name, or appends
  // "name=value" when there is none.
  void SetValueOf(const AnsiString& name, const AnsiString& value);

  // The properties.  An indexed property answers a small handle that names
  // the list and the index; nothing is shared between two uses.
  class StringRef {
   public:
    StringRef(TStrings* list, int32_t index) : list_(list), index_(index) {}
    AnsiString Get() const { return list_->Get(index_); }
    const char* CStr() const { return list_->Get(index_).c_str(); }
    const AnsiString& Set(const AnsiString& s) const { return list_->Put(index_, s); }

   private:
    TStrings* list_;
    int32_t index_;
  };
  class NameRef {
   public:
    NameRef(TStrings* list, int32_t index) : list_(list), index_(index) {}
    AnsiString Get() const { return list_->GetName(index_); }
    const AnsiString& Set(const AnsiString& s) const { return list_->PutName(index_, s); }

   private:
    TStrings* list_;
    int32_t index_;
  };
  class ValueRef {
   public:
    ValueRef(TStrings* list, AnsiString name) : list_(list), name_(std::move(name)) {}
    AnsiString Get() const { return list_->ValueOf(name_); }
    void Set(const AnsiString& value) const { list_->SetValueOf(name_, value); }

   private:
    TStrings* list_;
    AnsiString name_;
  };
  class ObjectRef {
   public:
    ObjectRef(TStrings* list, int32_t index) : list_(list), index_(index) {}
    void* Get() const { return list_->GetObject(index_); }
    void* Set(void* object) const { return list_->PutObject(index_, object); }

   private:
    TStrings* list_;
    int32_t index_;
  };
  template <typename Ref, typename Key>
  class Indexed {
   public:
    explicit Indexed(TStrings* list) : list_(list) {}
    Ref operator[](Key key) const { return Ref(list_, std::move(key)); }

   private:
    TStrings* list_;
  };

  ReadOnlyProperty<TStrings, int32_t, &TStrings::GetCount> Count{this};
  Indexed<StringRef, int32_t> Strings{this};
  Indexed<NameRef, int32_t> Names{this};
  Indexed<ValueRef, AnsiString> Values{this};
  Indexed<ObjectRef, int32_t> Objects{this};

 protected:
  // Removes up to n entries from the 0-based index first on (cut to those
  // that exist); Changed is told once when any existed.
  virtual void RemoveItems(int32_t first, int32_t n);
  const Item& ItemAt(int32_t index) const;
  Item& ItemAt(int32_t index);

 private:
  std::vector<Item> items_;
};

// The list as general code uses it.
class TStringList : public TStrings {};

}  // namespace zelk
