// Tells a page that loops in its script dialogs (alert, confirm, prompt
// asked without end) from one that asks now and then.  A page that has
// asked kStorm dialogs within a second is in a storm, and stays in it for as
// long as its dialogs keep coming (each within half a second of the one
// before): a page slowed down (a loaded machine) keeps looping between the
// seconds it is counted in.  Times are in microseconds of a monotonic clock.
#pragma once

#include <cstdint>

namespace zelk::webview {

class DialogStorm {
 public:
  static constexpr int kStorm = 10;
  static constexpr int64_t kSecond = 1000000;

  // A dialog was asked at `now`.
  void Asked(int64_t now) {
    if (now - countedSince_ > kSecond) {
      countedSince_ = now;
      counted_ = 0;
    }
    if (now - last_ >= kSecond / 2) storming_ = false;
    if (++counted_ >= kStorm) storming_ = true;
    last_ = now;
  }
  // Whether the page loops in its dialogs at `now`.
  bool Looping(int64_t now) const { return storming_ && now - last_ < kSecond / 2; }
  // The page ended: its successor starts calm.
  void Reset() { *this = DialogStorm(); }

 private:
  int64_t countedSince_ = 0;
  int counted_ = 0;
  int64_t last_ = 0;
  bool storming_ = false;
};

}  // namespace zelk::webview
