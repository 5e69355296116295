// Metafiles: drawing on a TMetafileCanvas is recorded as a picture, which
// the TMetafile then holds, puts on the clipboard or writes to a picture
// file (512 zero bytes, then the picture data).  Clients make a metafile of
// the size they want, a canvas on it, draw, and destroy the canvas, which
// ends the recording and hands the picture to the metafile.
#pragma once

#include <memory>
#include <string>

#include "components/graphics/graphic.h"
#include "platform/gfx/picture.h"

namespace zelk {

class TMetafile : public TGraphic {
 public:
  TMetafile() : TGraphic(16) {}
  // Writes the picture file whole or not at all; nothing without a
  // picture.  Throws -1 when it cannot be written (a name that asks for
  // another format among the causes).  Answers the result of setting the
  // file's type 'PICT' and creator '????'.
  int32_t SaveToFile(const std::string& path) override;
  // The same without the throw: 0, or the error number that tells why the
  // file could not be written (own_error::kNameAsksAnotherFormat for a
  // name whose extension is neither ".pict" nor ".pct").
  int WritePictureFile(const std::string& path);
  virtual void CopyToClipboard();
  virtual gfx::Picture* GetPicture() const { return picture_.get(); }
  // Takes the picture a canvas recorded.
  void AdoptPicture(std::unique_ptr<gfx::Picture> picture) { picture_ = std::move(picture); }

 private:
  std::unique_ptr<gfx::Picture> picture_;
};

class TMetafileCanvas : public TCanvas {
 public:
  explicit TMetafileCanvas(TMetafile* metafile);
  ~TMetafileCanvas() override;
  void GetClipRect(gfx::Rect& r) override;
  bool FocusDraw() override;

 protected:
  bool IsRecording() const override { return true; }

 private:
  TMetafile* metafile_;
  std::unique_ptr<gfx::Picture> picture_;
  std::unique_ptr<gfx::Port> port_;
};

}  // namespace zelk
