// The web-view helper's frame protocol: messages survive the trip whatever
// way the bytes are cut, and a stream that is not frames is refused.
#include "platform/webview/webview_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wi/net/qwi_browser.h"

namespace zelk::webview {
namespace {

Message Make(Kind kind, Op op, uint32_t view, uint32_t serial, int64_t number, std::string text) {
  Message m;
  m.kind = kind;
  m.op = op;
  m.view = view;
  m.serial = serial;
  m.number = number;
  m.text = std::move(text);
  return m;
}

void ExpectSame(const Message& a, const Message& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.op, b.op);
  EXPECT_EQ(a.view, b.view);
  EXPECT_EQ(a.serial, b.serial);
  EXPECT_EQ(a.number, b.number);
  EXPECT_EQ(a.text, b.text);
}

TEST(WebViewProtocol, MessagesSurviveAnyCutOfTheStream) {
  const std::vector<Message> messages = {
      Make(Kind::Request, Op::Hello, 0, 1, 0, ""),
      Make(Kind::Reply, Op::Create, 7, 2, 0x3a00004, ""),
      Make(Kind::Request, Op::Load, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, "http://127.0.0.1:8080/a?b=c"),
      Make(Kind::Event, Op::Failed, 3, 0, INT64_MIN, std::string("nul\0inside\xff\xfe", 13)),
      Make(Kind::Reply, Op::GetString, 2, 9, 0, std::string(200000, 'x')),
      // A view of web data of its own, and the end of that data.
      Make(Kind::Request, Op::Create, 8, 10, 0x3a00008, "session 3"),
      Make(Kind::Request, Op::ForgetData, 0, 11, 0, "session 3"),
  };
  std::string stream;
  for (const Message& m : messages) stream += Encode(m);
  // Whole, byte by byte, and in pieces of a few odd sizes.
  for (size_t piece : {stream.size(), size_t(1), size_t(3), size_t(17), size_t(4099)}) {
    FrameReader reader;
    std::vector<Message> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      ASSERT_TRUE(reader.Add(std::string_view(stream).substr(at, piece)));
      while (auto m = reader.Next()) got.push_back(std::move(*m));
    }
    ASSERT_EQ(got.size(), messages.size()) << "pieces of " << piece;
    for (size_t i = 0; i < got.size(); ++i) ExpectSame(got[i], messages[i]);
    EXPECT_FALSE(reader.Broken());
  }
}

TEST(WebViewProtocol, StreamsThatAreNotFramesAreRefused) {
  const std::string good = Encode(Make(Kind::Event, Op::Finished, 1, 0, 200, ""));
  auto with_length = [](uint32_t length) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((length >> (8 * i)) & 0xFF));
    return s;
  };
  std::string unknown_kind = good;
  unknown_kind[4] = 9;
  std::string unknown_op = good;
  unknown_op[5] = 99;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a body shorter than the header", with_length(3) + "abc"},
      {"a length beyond the largest body", with_length(0xFFFFFFFFu)},
      {"an unknown kind", unknown_kind},
      {"an unknown operation", unknown_op},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    // A good frame before the bad one is still delivered.
    EXPECT_TRUE(reader.Add(good)) << c.what;
    EXPECT_FALSE(reader.Add(c.bytes)) << c.what;
    EXPECT_TRUE(reader.Broken()) << c.what;
    auto first = reader.Next();
    ASSERT_TRUE(first.has_value()) << c.what;
    EXPECT_EQ(first->number, 200);
    EXPECT_FALSE(reader.Next().has_value()) << c.what;
    // Nothing more is read once broken.
    EXPECT_FALSE(reader.Add(good)) << c.what;
    EXPECT_FALSE(reader.Next().has_value()) << c.what;
  }
}

TEST(WebViewProtocol, OnlyWebAddressesAreLoaded) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1/", true},       {"HTTPS://example.org/x", true},
      {"file:///tmp/page.html", true},   {"about:blank", true},
      {"javascript:alert(1)", false},    {"data:text/html,<b>x</b>", false},
      {"ftp://host/file", false},        {"example.org", false},
      {"", false},                       {"http://a/\nb", false},
      {"ht tp://a/", false},             {"/etc/passwd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(QwiBrowserUrlAllowed(c.url), c.allowed) << c.url;
}

// The child window that holds a page is told its place and showing only
// when they change, except once the page's view has just been put in it:
// then both, whatever was told before (the control can have been hidden
// while the view was being made, and shown again).
TEST(WebViewEmbedder, AFreshViewIsToldWhereItStandsAndThatItShows) {
  const os::Rect made{0, 0, 100, 100};
  const os::Rect frame{0, 0, 200, 300};
  {
    // Made while the form was not yet shown; hidden; shown as the view came.
    EmbedderState state(made);
    const EmbedderState::Told hidden = state.Update(frame, false);
    EXPECT_TRUE(hidden.hide);
    EXPECT_FALSE(hidden.place);
    const EmbedderState::Told fresh = state.Update(frame, true, true);
    EXPECT_TRUE(fresh.place);
    EXPECT_TRUE(fresh.show);
    EXPECT_FALSE(fresh.hide);
  }
  {
    // Still hidden when the view comes: it stays hidden.
    EmbedderState state(made);
    state.Update(frame, false);
    const EmbedderState::Told fresh = state.Update(frame, false, true);
    EXPECT_TRUE(fresh.hide);
    EXPECT_FALSE(fresh.show);
    EXPECT_FALSE(fresh.place);
  }
  {
    // Otherwise only what changed is told.
    EmbedderState state(made);
    EXPECT_TRUE(state.Update(frame, true).place);
    const EmbedderState::Told same = state.Update(frame, true);
    EXPECT_FALSE(same.place || same.show || same.hide);
    const EmbedderState::Told empty = state.Update(os::Rect{0, 0, 0, 0}, true);
    EXPECT_TRUE(empty.hide);
    EXPECT_FALSE(empty.place);
  }
}

}  // namespace
}  // namespace zelk::webview
