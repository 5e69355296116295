// The resource compiler: resources written as text in the repository,
// compiled at build time into the resource file the application reads.
//
//   # a comment, to the end of the line
//   resource 'PPob' 1000 "Sample form" {
//     u16 2  ostype 'dopl'  s32 -1 0x10  pstr "OK"  ...
//   }
//
// A resource's body is a list of items, written one after the other:
//   u8 s8 u16 s16 u32 s32 N...   numbers (decimal, 0x hex, 'abcd' codes)
//   ostype 'abcd'...             four-character codes
//   pstr "text"  cstr "text"  bytes "text"
//                                text with a length byte, with a NUL after
//                                it, or alone; \n \r \t \\ \" \xHH escapes;
//                                characters up to U+00FF, one byte each
//   strings "a" "b"...           a 16-bit count and the texts as pstr
//   hex "00ff 12"                bytes in hexadecimal
//   bits "..##...."              a row of pixels, # set, padded to bytes
//   file "path"                  the bytes of a file beside the source
//   begs ends end.               the view-stream tags
//   objd { ... }  user { ... }   a record with its length filled in
//   pane id=N size=W H at=L T bind=L T R B visible=B enabled=B usercon=N
//   view image=W H scroll=H V unit=H V reconcile=B
//                                a pane's and a view's data
// Errors name the file and line.
#pragma once

#include <string>

#include "host/resources/resource_store.h"

namespace zelk {

struct ResourceCompileResult {
  bool ok = false;
  std::string error;  // "file:line: what is wrong"
};

// Compiles one source text into the store; `folder` is where `file` items
// are looked for.
ResourceCompileResult CompileResourceSource(const std::string& source, const std::string& file_name,
                                            const std::string& folder, ResourceStore& store);

}  // namespace zelk
