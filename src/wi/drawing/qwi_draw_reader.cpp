// Reading a "draw" argument: its forms (one command, a list of commands,
// an enclosed command) into a command's name and items, and the readers of
// the items (numbers, colours, characters) every command uses.
#include "wi/drawing/qwi_draw_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "wi/model/qwi_arrays.h"

namespace zelk {

namespace {

using namespace qwi_error;
using namespace draw_internal;

}  // namespace

namespace draw_internal {

int ReadNumber(QwiArg arg, double& value) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || !IsNumericType(shape.type) || shape.count != 1) return kDomain;
  bool failed = false;
  value = XArrayElementAsFloat(0, arg.array, arg.bytes, failed);
  if (failed || !std::isfinite(value)) return kDomain;
  return 0;
}

int ReadInt(QwiArg arg, int32_t& value) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || !IsNumericType(shape.type) || shape.count != 1) return kDomain;
  bool failed = false;
  value = XArrayElementAsInt(0, arg.array, arg.bytes, xarray::kInteger, failed);
  return failed ? kDomain : 0;
}

int ReadNumbers(QwiArg arg, const QwiArrayShape& shape, std::vector<double>& values) {
  values.clear();
  values.reserve(size_t(std::min<uint64_t>(shape.count, 1u << 20)));
  for (uint64_t k = 0; k < shape.count; ++k) {
    bool failed = false;
    const double v = XArrayElementAsFloat(k, arg.array, arg.bytes, failed);
    if (failed || !std::isfinite(v)) return kDomain;
    values.push_back(v);
  }
  return 0;
}

bool IsEmptyArray(QwiArg arg) {
  QwiArrayShape shape;
  return QwiReadShape(arg, shape) && shape.count == 0;
}

bool ReadCharacters(QwiArg arg, std::string& chars, uint32_t& rows, uint32_t& columns) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || shape.type != xarray::kCharacter || shape.rank > 2) return false;
  const uint64_t start = xarray::kHeaderBytes + 4ull * shape.rank;
  if (start + shape.count > shape.length) return false;
  chars.assign(reinterpret_cast<const char*>(arg.array + start), size_t(shape.count));
  rows = shape.rank == 2 ? shape.shape[0] : 1;
  columns = shape.rank == 0 ? 1 : shape.shape[shape.rank - 1];
  return true;
}

int ReadRgb(const QwiArg* items, int32_t& colour) {
  int32_t c[3];
  for (int k = 0; k < 3; ++k) {
    if (ReadInt(items[k], c[k]) != 0 || c[k] < 0 || c[k] > 255) return kDomain;
  }
  colour = c[2] * 65536 + c[1] * 256 + c[0];
  return 0;
}

int ReadColourItem(QwiArg arg, int32_t& colour) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || !IsNumericType(shape.type)) return kDomain;
  if (shape.count == 3 && shape.rank == 1) {
    int32_t c[3];
    for (int k = 0; k < 3; ++k) {
      bool failed = false;
      c[k] = XArrayElementAsInt(uint64_t(k), arg.array, arg.bytes, xarray::kInteger, failed);
      if (failed || c[k] < 0 || c[k] > 255) return kDomain;
    }
    colour = c[2] * 65536 + c[1] * 256 + c[0];
    return 0;
  }
  return ReadInt(arg, colour);
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

}  // namespace draw_internal

namespace {

constexpr size_t kMaxCommandName = 30;

// The command name of a character vector: LENGTH ERROR beyond 30
// characters.
int ReadName(QwiArg arg, std::string& name) {
  std::string internal;
  const int code = XArrayGetRawText(arg.array, arg.bytes, internal, kMaxCommandName);
  if (code == kLength) return kLength;
  if (code != 0) return kDomain;
  // Every character counts: a NUL or ⍬ in a name makes it no command's.
  name = Lower(InternalToHostTextMarked(internal, HostTextUse::kText));
  return 0;
}

bool IsCharVector(QwiArg arg) {
  QwiArrayShape shape;
  return QwiReadShape(arg, shape) && shape.type == xarray::kCharacter && shape.rank == 1;
}

}  // namespace

int DrawContext::Command(QwiArg command, bool record, std::vector<DrawResource>* resources) {
  try {
    const bool disabled = record && IsGroupDisabled(group_);
    QwiArrayShape shape;
    if (!QwiReadShape(command, shape)) return kDomain;
    std::string name;
    std::vector<QwiArg> items;
    QwiArg whole = command;
    if (shape.type == xarray::kCharacter) {
      if (shape.rank != 1) return kDomain;
      if (int code = ReadName(command, name); code != 0) return code;
      static const char* const kSimple[] = {"state", "reset", "copy", "getbitmap", "clear", "default"};
      if (std::find_if(std::begin(kSimple), std::end(kSimple),
                       [&](const char* s) { return name == s; }) == std::end(kSimple))
        return kDomain;
    } else if (shape.type == xarray::kNested) {
      if (shape.rank >= 2) return kRank;
      if (!QwiNestedItems(command, items)) return kDomain;
      if (shape.rank == 0) {
        // An enclosed command: its item runs (and is retained) as it is.
        whole = items[0];
        if (IsCharVector(whole)) {
          if (int code = ReadName(whole, name); code != 0) return code;
          items.clear();
          std::vector<QwiArg> none;
          std::vector<DrawResource> local;
          std::vector<DrawResource>& cache = resources ? *resources : local;
          bool retain = false;
          const int code = RunNamed(name, whole, none, record, disabled, cache, retain);
          if (code == 0 && retain && record && owner_->autodraw) Retain(whole, std::move(cache));
          return code;
        }
        QwiArrayShape inner;
        if (!QwiReadShape(whole, inner) || inner.type != xarray::kNested || inner.rank != 1)
          return kDomain;
        if (!QwiNestedItems(whole, items)) return kDomain;
        if (items.empty()) return 0;
        if (!IsCharVector(items[0])) return kDomain;
      } else {
        if (items.empty()) return 0;
        QwiArrayShape first;
        if (!QwiReadShape(items[0], first)) return kDomain;
        if (first.type == xarray::kNested) {
          // A list: each item in turn, the first failure ends it.
          for (const QwiArg& item : items) {
            if (int code = Command(item, record, nullptr); code != 0) return code;
          }
          return 0;
        }
        if (!IsCharVector(items[0])) return kDomain;
      }
      if (int code = ReadName(items[0], name); code != 0) return code;
      items.erase(items.begin());
    } else {
      return kDomain;
    }
    std::vector<DrawResource> local;
    std::vector<DrawResource>& cache = resources ? *resources : local;
    bool retain = false;
    const int code = RunNamed(name, whole, items, record, disabled, cache, retain);
    if (code == 0 && retain && record && owner_->autodraw) Retain(whole, std::move(cache));
    return code;
  } catch (const std::bad_alloc&) {
    return kFileIo;
  } catch (...) {
    // A failure of the drawing layer (a resource that cannot be freed or
    // made, a canvas gone bad) fails this command only.
    return kDomain;
  }
}

}  // namespace zelk
