// The one table of host services that auxiliary processors and SQL plug-ins
// are handed: its entries, the task its services act on while a call into
// foreign code runs, and their answers when no call runs.
#include "host/foreign/processor_callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/charset.h"
#include "host/exchange/char_translation.h"

namespace zelk {
namespace {

// A task that records what foreign code asked of it.
class RecordingTask : public ForeignCallTask {
 public:
  void* WorkspaceBase() override { return this; }
  int TranslationPair() override { return pair; }
  int32_t PollInterpreter() override { return attention; }
  int32_t ReadTaskKey() override { return 'k'; }
  void WriteSessionChar(uint8_t c) override { written.push_back(char(c)); }
  int32_t SendSessionControl(int32_t code) override {
    controls.push_back(code);
    return 0;
  }
  int32_t SetSessionCursor(int32_t column, int32_t line) override {
    cursors.push_back({column, line});
    return 0;
  }
  int pair = 3;
  int32_t attention = 0;
  std::string written;
  std::vector<int32_t> controls;
  std::vector<std::pair<int32_t, int32_t>> cursors;
};

TEST(HostCallbacks, OneTableOfEveryEntry) {
  const ZelkHostCallbackTable* host = HostCallbacks();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host, HostCallbacks());  // the process's own, at one address
  EXPECT_EQ(host->count, ZELK_HOST_CALLBACK_ENTRIES);
  EXPECT_TRUE(host->hostToInternalChar && host->internalToHostChar && host->pollInterpreter &&
              host->readTaskKey && host->writeSessionChar && host->writeSessionString &&
              host->writeSessionString2 && host->sendSessionControl && host->setSessionCursor &&
              host->internalToHostTable && host->hostToInternalTable && host->internalToUnicode &&
              host->unicodeToInternal);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(host->internalToHostTable[c], InternalToHostChar(uint8_t(c), 3)) << c;
    EXPECT_EQ(host->hostToInternalTable[c], HostToInternalChar(uint8_t(c), 3)) << c;
  }
  // The Unicode tables agree with the character set, both ways.
  for (int c = 1; c < 256; ++c) {
    const uint16_t u = kInternalCharacterSet[size_t(c)];
    if (u == 0) {
      EXPECT_EQ(host->internalToUnicode[c], 0xFFFD) << c;
    } else {
      EXPECT_EQ(host->internalToUnicode[c], u) << c;
      EXPECT_EQ(host->internalToUnicode[host->unicodeToInternal[u]], u) << c;
    }
  }
}

TEST(HostCallbacks, ServicesActOnTheCallingTaskOnly) {
  const ZelkHostCallbackTable* host = HostCallbacks();
  // No call runs: no attention, no key, nothing shown, no session window.
  EXPECT_EQ(host->pollInterpreter(), 0);
  EXPECT_EQ(host->readTaskKey(), 3);
  EXPECT_EQ(host->sendSessionControl(35), 88);
  EXPECT_EQ(host->setSessionCursor(1, 2), 88);
  host->writeSessionChar('x');

  RecordingTask outer, inner;
  outer.attention = 1;
  {
    const ForeignCallScope calling(outer);
    EXPECT_EQ(host->pollInterpreter(), 1);
    EXPECT_EQ(host->readTaskKey(), 'k');
    const uint8_t text[] = {'a', 'b', 0};
    host->writeSessionString(text);
    host->writeSessionString2(text);
    EXPECT_EQ(host->sendSessionControl(101), 0);
    EXPECT_EQ(host->setSessionCursor(7, -1), 0);
    {
      // A call made from a callback names its own task for its length.
      inner.pair = 1;
      const ForeignCallScope nested(inner);
      host->writeSessionChar('z');
      EXPECT_EQ(host->hostToInternalChar(0xA5), HostToInternalChar(0xA5, 1));
    }
    host->writeSessionChar('c');
    EXPECT_EQ(host->hostToInternalChar(0xA5), HostToInternalChar(0xA5, 3));
  }
  EXPECT_EQ(host->pollInterpreter(), 0);
  EXPECT_EQ(outer.written, "ababc");
  EXPECT_EQ(inner.written, "z");
  EXPECT_EQ(outer.controls, std::vector<int32_t>{101});
  ASSERT_EQ(outer.cursors.size(), 1u);
  EXPECT_EQ(outer.cursors[0], std::make_pair(7, -1));
}

}  // namespace
}  // namespace zelk
