// A page in a storm of script dialogs is looping for as long as they keep
// coming, however slowly the machine lets them come; a page that asks now
// and then never is.
#include "platform/webview/dialog_storm.h"

#include <gtest/gtest.h>

namespace zelk::webview {
namespace {

constexpr int64_t kMs = 1000;

TEST(DialogStorm, LoopsFromTheStormOnWhileTheDialogsKeepComing) {
  struct Case {
    const char* name;
    int64_t every;  // microseconds between dialogs
    int asked;      // how many, over the case
    bool storm;     // whether the page loops from its tenth dialog on
  };
  const Case cases[] = {
      {"a page asking without end on an idle machine", 1 * kMs, 3000, true},
      {"the same page on a loaded machine", 70 * kMs, 60, true},
      {"a page asking now and then", 200 * kMs, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogStorm storm;
    const int64_t start = 5 * DialogStorm::kSecond;
    int64_t now = start;
    for (int i = 0; i < c.asked; ++i, now += c.every) {
      storm.Asked(now);
      const bool expected = c.storm && i >= DialogStorm::kStorm - 1;
      ASSERT_EQ(storm.Looping(now), expected) << "dialog " << i;
      // Between two dialogs too, as a request comes whenever it does.
      ASSERT_EQ(storm.Looping(now + c.every / 2), expected) << "after dialog " << i;
    }
  }
}

TEST(DialogStorm, EndsWhenTheDialogsStopOrThePageEnds) {
  DialogStorm storm;
  int64_t now = DialogStorm::kSecond;
  for (int i = 0; i < 20; ++i, now += 10 * kMs) storm.Asked(now);
  const int64_t last = now - 10 * kMs;
  EXPECT_TRUE(storm.Looping(last + 400 * kMs));
  EXPECT_FALSE(storm.Looping(last + 600 * kMs));
  // Dialogs that come again after the pause are a new count.
  storm.Asked(last + 2 * DialogStorm::kSecond);
  EXPECT_FALSE(storm.Looping(last + 2 * DialogStorm::kSecond));

  for (int i = 0; i < 20; ++i, now += 10 * kMs) storm.Asked(now + 3 * DialogStorm::kSecond);
  storm.Reset();
  EXPECT_FALSE(storm.Looping(now + 3 * DialogStorm::kSecond));
}

}  // namespace
}  // namespace zelk::webview
