// Recording metafiles, saving them as picture files, copying them.
#include "components/graphics/metafile.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <memory>

#include "host/exchange/host_error_text.h"
#include "host/files/posix_native_host.h"
#include "host/files/whole_files.h"
#include "platform/gfx/pict_codec.h"

namespace zelk {

namespace {

// Whether a file name asks for a picture file: its last part ends in
// ".pict" or ".pct" (any case), or has no extension.
bool NamesPictureFile(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return true;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = char(std::tolower(uint8_t(c)));
  return extension == "pict" || extension == "pct";
}

}  // namespace

int TMetafile::WritePictureFile(const std::string& path) {
  if (!picture_) return 0;
  // A name that asks for another format gets no picture file.
  if (!NamesPictureFile(path)) return own_error::kNameAsksAnotherFormat;
  // Written whole or not at all.
  if (const int error = WriteWholeFileReplacing(path, gfx::WritePictFile(*picture_)); error != 0) return error;
  PosixNativeHost host(nullptr);
  int32_t error = 0;
  static const uint8_t kType[4] = {'P', 'I', 'C', 'T'}, kCreator[4] = {'?', '?', '?', '?'};
  host.SetTypeCreator(path, kType, kCreator, error);
  return 0;
}

int32_t TMetafile::SaveToFile(const std::string& path) {
  if (!picture_) return 0;
  if (WritePictureFile(path) != 0) throw LException(-1);
  PosixNativeHost host(nullptr);
  int32_t error = 0;
  static const uint8_t kType[4] = {'P', 'I', 'C', 'T'}, kCreator[4] = {'?', '?', '?', '?'};
  return host.SetTypeCreator(path, kType, kCreator, error) == 0 ? 0 : error;
}

void TMetafile::CopyToClipboard() {
  if (!picture_) return;
  const ClipboardAccess& clipboard = Clipboard();
  clipboard.clear();
  clipboard.put(kPictFlavor, gfx::WritePict(*picture_));
}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile) : metafile_(metafile) {
  if (!metafile_) return;
  picture_ = std::make_unique<gfx::Picture>(gfx::Rect{0, 0, metafile_->GetHeight(), metafile_->GetWidth()});
  port_ = std::make_unique<gfx::Port>(*picture_);
}

TMetafileCanvas::~TMetafileCanvas() {
  // Ends the recording and hands the picture to the metafile.
  port_.reset();
  if (metafile_) metafile_->AdoptPicture(std::move(picture_));
}

void TMetafileCanvas::GetClipRect(gfx::Rect& r) {
  r = metafile_ ? gfx::Rect{0, 0, metafile_->GetHeight(), metafile_->GetWidth()} : gfx::Rect{};
}

bool TMetafileCanvas::FocusDraw() {
  SetFocusedPort(port_.get());
  return port_ != nullptr;
}

}  // namespace zelk
