// Property objects and event closures.
//
// A property object is a small member of its owner that forwards Get and
// Set to the owner's virtual getter and setter, so a subclass's override
// serves the property; Assign copies a value from another property of the
// same kind through that property's getter.  StoredString, StoredBool and
// StoredInt keep their value inside themselves instead.
//
// An event closure is a handler reference: a member function, an
// adjustment added to the object pointer, and the object.  Firing an unset
// closure does nothing; a set one calls the handler on object + adjustment
// with the sender first and the event's own arguments after.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "components/base/ansi_string.h"

namespace zelk {

// A property forwarding to Owner's getter and setter.  Value is what Get
// answers and Set takes.
template <typename Owner, typename Value, Value (Owner::*Getter)() const, Value (Owner::*Setter)(Value)>
class Property {
 public:
  explicit Property(Owner* owner) : owner_(owner) {}
  Value Get() const { return (owner_->*Getter)(); }
  Value Set(Value value) { return (owner_->*Setter)(value); }
  template <typename Other>
  Value Assign(const Other& other) { return Set(other.Get()); }
  Owner* GetOwner() const { return owner_; }

 private:
  Owner* owner_;
};

// A read-only property.
template <typename Owner, typename Value, Value (Owner::*Getter)() const>
class ReadOnlyProperty {
 public:
  explicit ReadOnlyProperty(Owner* owner) : owner_(owner) {}
  Value Get() const { return (owner_->*Getter)(); }

 private:
  Owner* owner_;
};

// A write-only property (Set and Assign, no Get).
template <typename Owner, typename Value, Value (Owner::*Setter)(Value)>
class WriteOnlyProperty {
 public:
  explicit WriteOnlyProperty(Owner* owner) : owner_(owner) {}
  Value Set(Value value) { return (owner_->*Setter)(value); }
  template <typename Other>
  Value Assign(const Other& other) { return Set(other.Get()); }

 private:
  Owner* owner_;
};

// A property of text: the getter answers a reference to the stored text.
template <typename Owner, const AnsiString& (Owner::*Getter)() const,
          const AnsiString& (Owner::*Setter)(const AnsiString&)>
class StringProperty {
 public:
  explicit StringProperty(Owner* owner) : owner_(owner) {}
  const AnsiString& Get() const { return (owner_->*Getter)(); }
  const AnsiString& Set(const AnsiString& value) { return (owner_->*Setter)(value); }
  template <typename Other>
  const AnsiString& Assign(const Other& other) { return Set(AnsiString(other.Get())); }

 private:
  Owner* owner_;
};

class SimpleProperty {
 public:
  virtual ~SimpleProperty() = default;
};

class StoredString : public AnsiString {
 public:
  const AnsiString& Get() const { return *this; }
  const AnsiString& Set(const AnsiString& value) {
    AnsiString::operator=(value);
    return *this;
  }
};

class StoredBool {
 public:
  explicit StoredBool(bool value = false) : value_(value) {}
  bool Get() const { return value_; }
  bool Set(bool value) { return value_ = value; }

 private:
  bool value_;
};

class StoredInt {
 public:
  explicit StoredInt(int32_t value = 0) : value_(value) {}
  int32_t Get() const { return value_; }
  int32_t Set(int32_t value) { return value_ = value; }

 private:
  int32_t value_;
};

// The base of every object a closure can call into.
class TObject {
 public:
  virtual ~TObject() = default;
};

// The base of the library's objects that have properties: components,
// fonts, canvases, pens, brushes and graphics.
class TPersistent : public TObject {};

template <typename... Args>
class EventClosure {
 public:
  using Handler = void (TObject::*)(TObject* sender, Args...);

  // Sets the closure to a member function of a class derived from TObject.
  template <typename Target>
  void Set(Target* object, void (Target::*handler)(TObject*, Args...)) {
    handler_ = static_cast<Handler>(handler);
    adjustment_ = 0;
    object_ = static_cast<TObject*>(object);
  }
  // Sets the three fields as they stand (a handler, an adjustment added to
  // the object pointer, the object).
  void SetRaw(Handler handler, int32_t adjustment, void* object) {
    handler_ = handler;
    adjustment_ = adjustment;
    object_ = object;
  }
  void Clear() { handler_ = nullptr; }
  bool IsSet() const { return handler_ != nullptr; }

  // Calls the handler, when set, with the sender and the arguments.  The
  // handler is a member of a class derived from TObject, converted to a
  // member of TObject, and is called on that class's TObject part: the
  // conversion moves `this` back to the derived object, which the
  // dynamic-type check of the sanitizer takes for a TObject and reports
  // when TObject is not the object's first base, so that check is off here.
  __attribute__((no_sanitize("vptr")))
  void Fire(TObject* sender, Args... args) const {
    if (!handler_) return;
    auto* target = reinterpret_cast<TObject*>(static_cast<char*>(object_) + adjustment_);
    (target->*handler_)(sender, std::forward<Args>(args)...);
  }

 private:
  Handler handler_ = nullptr;
  int32_t adjustment_ = 0;
  void* object_ = nullptr;
};

}  // namespace zelk
