// FontCatalog: the fonts installed on the machine (found through
// fontconfig, read with FreeType), their stable numbers, the resolved Fonts
// and the glyph coverage masks the port draws with.
//
// Numbers stay the same from run to run, since stored style runs keep
// them: the classic names have fixed numbers, the APL fonts too, and every
// other family gets a stable hash of its name.  The APL face is DejaVu
// Sans Mono; sans-serif is Liberation Sans when installed, else DejaVu
// Sans; serif DejaVu Serif.
//
// Each face is opened three times, never shared: once for our own
// rasterising and metrics, once for Cairo (vector output and rotated text;
// Cairo changes the size of its face while it renders) and once for
// HarfBuzz.
//
// A catalog is used on the main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/gfx/font.h"

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct hb_font_t hb_font_t;

namespace zelk::gfx {

inline constexpr int16_t kSystemFontNumber = 0;
inline constexpr int16_t kApplicationFontNumber = 1;
inline constexpr int16_t kAplFontNumber = 2000;     // "ZELK"
inline constexpr int16_t kAplMacFontNumber = 2001;  // "ZELK Mac"
inline constexpr int16_t kAplBitmappedFontNumber = 2002;  // "ZELK Bitmapped"

// A glyph's coverage (0 to 255 per pixel) with its place relative to the
// pen: its top-left pixel lies at (pen.h + left, baseline - top).
struct GlyphMask {
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

// One glyph of shaped UTF-8 text: its face and glyph, its pen position
// relative to the start of the text, and the byte offset of the cluster it
// belongs to.
struct ShapedGlyph {
  uint16_t face = 0;
  uint32_t glyph = 0;
  int32_t x = 0, y = 0;
  uint32_t cluster = 0;
};

struct ShapedText {
  std::vector<ShapedGlyph> glyphs;
  int32_t width = 0;
};

class FontCatalog {
 public:
  // A catalog over the machine's fontconfig configuration, or over the
  // configuration file given (tests pin their fonts with one that lists
  // only the DejaVu folder).
  explicit FontCatalog(const std::string& configFile = "");
  ~FontCatalog();
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

  // The catalog of the process, made on first use (main thread only).
  static FontCatalog& Shared();
  // Makes Shared() answer this catalog from now on (tests pin their fonts
  // so); null goes back to the machine's catalog.  Main thread only.
  static void SetShared(FontCatalog* catalog);

  // The number of a font name (case is ignored), 0 when no such font is
  // installed.  "System Font" is 0 too.
  int16_t FontNumber(std::string_view name) const;
  bool HasFont(std::string_view name) const;
  // The name of a font number; the system font's name for an unknown one.
  std::string FontName(int16_t number) const;
  // The installed families, sorted, without those whose name begins with ".".
  std::vector<std::string> FamilyNames() const;

  // The resolved font; sizes of 0 or less give 12.  The reference stays
  // valid as long as the catalog.
  const Font& Resolve(int16_t number, int32_t size, uint16_t style);
  const Font& AplFont(int32_t size) { return Resolve(kAplFontNumber, size, 0); }

  // The coverage of a glyph of a face at a size with the face bits that
  // change its shape (bold, italic, outline, shadow).
  const GlyphMask& Mask(uint16_t face, uint32_t glyph, int32_t size, uint16_t style);
  // Called before the masks of a run of glyphs are taken: when the masks
  // kept hold more than kMaskCacheBytes of coverage they are all let go,
  // so that text drawn at ever new sizes and styles (a damaged picture)
  // cannot fill memory.  The masks of one run stay valid until the next.
  void StartGlyphRun();
  size_t MaskCacheBytes() const { return maskBytes_; }
  static constexpr size_t kMaskCacheBytes = size_t(64) << 20;

  // Shapes UTF-8 text from outside (file names, titles) with HarfBuzz,
  // choosing per character the font's face or, failing it, the APL face.
  ShapedText Shape(const Font& font, std::string_view utf8);

  // The Cairo face of a face, for vector output and rotated text.
  cairo_font_face_t* CairoFace(uint16_t face);
  uint16_t FaceCount() const { return uint16_t(faces_.size()); }
  // The Unicode character of each host character (0 where none).
  const std::array<uint32_t, 256>& HostUnicode() const { return hostUnicode_; }
  // UTF-8 text as host characters: '?' for a character the host set lacks.
  std::string HostTextOf(std::string_view utf8) const;

 private:
  struct Face;
  struct Family {
    std::string name;     // as the user names it
    std::string realName; // the installed family that draws it
  };
  uint16_t FaceFor(const std::string& family, int weight, int slant);
  bool FaceHasChar(uint16_t face, uint32_t codePoint);
  uint32_t GlyphOf(uint16_t face, uint32_t codePoint);
  int32_t GlyphAdvance(uint16_t face, uint32_t glyph, int32_t size);
  void SetRasterSize(Face& f, int32_t size);
  hb_font_t* HarfBuzzFont(uint16_t face, int32_t size);

  void* config_ = nullptr;  // FcConfig
  std::vector<std::unique_ptr<Face>> faces_;
  std::map<std::string, uint16_t> faceByKey_;
  std::map<int16_t, Family> families_;
  std::vector<std::string> installed_;
  uint16_t aplFace_ = 0;
  std::array<uint32_t, 256> hostUnicode_{};
  std::unordered_map<uint32_t, uint8_t> hostOfUnicode_;
  std::map<std::tuple<int16_t, int32_t, uint16_t>, std::unique_ptr<Font>> fonts_;
  std::unordered_map<uint64_t, GlyphMask> masks_;
  size_t maskBytes_ = 0;
};

// The extra advance the face bits give every character.
int32_t StyleExtraWidth(uint16_t style);

}  // namespace zelk::gfx
