// The protocol between ZELK and its web-view helper program (zelk-webview),
// spoken over a socket pair in both directions.  Every message is a frame:
// four bytes of body length (little-endian), then the body: the message
// kind, the operation, the view number, the serial number of the request,
// a 64-bit integer and a text of any length (the rest of the body).  A
// request is answered by exactly one reply with the same serial number;
// events carry serial 0 and come whenever the helper has something to say.
//
// Both ends read outside input here: a frame whose length is out of bounds
// or whose body is too short ends the conversation (the reader reports it
// broken), never more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::webview {

enum class Kind : uint8_t { Request = 1, Reply = 2, Event = 3 };

// Requests (ZELK to the helper) and their replies.  A reply's number is
// negative when the view does not exist (kNoView).
enum class Op : uint8_t {
  Hello = 1,      // reply: number = the helper's process id
  Create = 2,     // number = the X window to embed in, text = the web data the view keeps
                  // its cookies and caches in (empty: the user's; else a name of its own,
                  // the same name the same data); reply: number = the plug's X window
  Destroy = 3,    // the view goes
  Load = 4,       // text = the URL
  GetString = 5,  // number = the key (StringKey); reply: number kAnswered and the text, or
                  // kTooLong (no text) when the text would not fit in a frame, or
                  // kNoAnswer (text: why) when the page cannot answer now
  GetFlag = 6,    // number = the key (FlagKey); reply: number 0 or 1
  Command = 7,    // number = the command (CommandCode)
  Print = 8,      // text = the PDF file to write; reply: number 0 done, else text = the reason
  ForgetData = 9,  // text = a web data's name (view 0): it ends, once no view uses it, and a
                   // view made later under that name starts with nothing
  // Events (the helper to ZELK).
  Finished = 20,     // a navigation finished; number = the HTTP status (0 when none)
  Failed = 21,       // a navigation failed; text = the reason
  Crashed = 22,      // the view's web process ended; text = the reason
  FocusWanted = 23,  // the page was clicked: it wants the keyboard focus
  KeyUnhandled = 24, // a key the page did not take; number = modifiers << 32 | key symbol
  SelectionChanged = 25,  // number = 1 when the page has a selection to copy, else 0
};

// The numbers of a GetString reply.
inline constexpr int64_t kAnswered = 0;
inline constexpr int64_t kTooLong = 1;
inline constexpr int64_t kNoAnswer = 2;
inline constexpr int64_t kNoView = -1;

// The texts are UTF-8, but for Html: the page's source as its bytes came,
// after the name of the charset the page was read in and a line feed.
enum class StringKey : int64_t { Caption = 1, Html = 2, Selection = 3, Text = 4, Url = 5 };
enum class FlagKey : int64_t { Loading = 1, Back = 2, Forward = 3 };
enum class CommandCode : int64_t { Abort = 1, Back = 2, Forward = 3, Reload = 4 };

struct Message {
  Kind kind = Kind::Request;
  Op op = Op::Hello;
  uint32_t view = 0;
  uint32_t serial = 0;
  int64_t number = 0;
  std::string text;
};

// The bytes before the body, and the largest body either end accepts (a
// page's whole HTML source travels in one frame).
inline constexpr size_t kLengthBytes = 4;
inline constexpr size_t kHeaderBytes = 1 + 1 + 4 + 4 + 8;
inline constexpr size_t kLongestBody = size_t{256} << 20;
// The longest text a message carries.
inline constexpr size_t kLongestText = kLongestBody - kHeaderBytes;

// The message as one frame.
std::string Encode(const Message& message);

// The body of one frame as a message; none when it is not one (too short,
// an unknown kind or operation).
std::optional<Message> DecodeBody(std::string_view body);

// Takes bytes as they arrive and gives the whole messages in them.
class FrameReader {
 public:
  // Adds bytes; false once the stream is broken (a length out of bounds, a
  // body that is no message), after which nothing more is read.
  bool Add(std::string_view bytes);
  // The next whole message, when one has arrived.
  std::optional<Message> Next();
  bool Broken() const { return broken_; }
  // The message that has begun to arrive but is not whole yet: its serial
  // number and the bytes of it read so far; false when none has (or its
  // header is not in yet).
  bool Partial(uint32_t& serial, size_t& bytes) const;

 private:
  void Parse();

  std::string buffer_;
  size_t start_ = 0;
  std::vector<Message> ready_;
  size_t taken_ = 0;
  bool broken_ = false;
};

}  // namespace zelk::webview
