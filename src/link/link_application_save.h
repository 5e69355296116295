// A server session saved as an application: the client builds it, as it
// builds a local session's, from the runtime copy of its own window
// program and the server's workspace, which crosses the link in pieces.
//
// 1038 save as application: item the application's name (as the user gave
// it); reply: int code (0, or the APL error code of why the workspace
// cannot be saved now), and when it is 0: int the image's length in
// bytes and int the workspace size in KB.  The server keeps the image
// until its last piece is taken or the session goes on.
// 1039 application image piece: items the offset and the count (at most
// kLargestPiece); reply: int code and, when it is 0, the block of bytes.
#pragma once

#include <cstdint>

namespace zelk::link_application_save {

inline constexpr uint16_t kSaveAsApplication = 1038;
inline constexpr uint16_t kImagePiece = 1039;
inline constexpr uint32_t kLargestPiece = 0x100000;

}  // namespace zelk::link_application_save
