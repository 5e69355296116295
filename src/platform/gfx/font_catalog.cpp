// Font lookup through fontconfig, metrics and glyph masks through FreeType,
// shaping through HarfBuzz.
#include "platform/gfx/font_catalog.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/charset.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"

namespace zelk::gfx {
namespace {

// One FreeType library for the process.  It is never released: Cairo keeps
// font faces in caches of its own that may outlive any catalog, and their
// FreeType faces need the library.  Used on the main thread only.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return library;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The classic family names with fixed numbers, and the generic family each
// stands for ("sans", "serif", "mono", "apl").
struct FixedFamily {
  int16_t number;
  const char* name;
  const char* generic;
};
constexpr FixedFamily kFixedFamilies[] = {
    {kSystemFontNumber, "System Font", "sans"},
    {kApplicationFontNumber, "Application Font", "sans"},
    {2, "New York", "serif"},
    {3, "Geneva", "sans"},
    {4, "Monaco", "mono"},
    {20, "Times", "serif"},
    {21, "Helvetica", "sans"},
    {22, "Courier", "mono"},
    {23, "Symbol", "sans"},
    {kAplFontNumber, "ZELK", "apl"},
    {kAplMacFontNumber, "ZELK Mac", "apl"},
    {kAplBitmappedFontNumber, "ZELK Bitmapped", "apl"},
};

// Names the component library's clients use for commercial typefaces.
struct Alias {
  const char* name;
  const char* generic;
};
constexpr Alias kAliases[] = {
    {"arial", "sans"},          {"helvetica neue", "sans"}, {"lucida grande", "sans"},
    {"times new roman", "serif"}, {"courier new", "mono"},  {"monospace", "mono"},
    {"sans-serif", "sans"},     {"serif", "serif"},
};

// Numbers of other families: FNV-1a of the lower-case name, folded into a
// range that the fixed numbers do not use.
int16_t HashedNumber(std::string_view name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : Lower(name)) h = (h ^ c) * 16777619u;
  return int16_t(4096 + h % 28672);
}

std::array<uint32_t, 256> BuildHostUnicode() {
  std::array<uint32_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    // The screen set: the host set and the characters it lacks.
    uint32_t u = kInternalCharacterSet[ScreenToInternalChar(uint8_t(c))];
    table[size_t(c)] = u < 0x20 ? 0 : u;
  }
  return table;
}

uint64_t MaskKey(uint16_t face, uint32_t glyph, int32_t size, uint16_t style) {
  return (uint64_t(face) << 48) ^ (uint64_t(style & 0x1B) << 40) ^ (uint64_t(size & 0xFFFF) << 24) ^
         glyph;
}

}  // namespace

struct FontCatalog::Face {
  std::string path;
  int index = 0;
  FT_Face raster = nullptr;  // our metrics and masks
  int32_t rasterSize = 0;
  FT_Face forCairo = nullptr;
  cairo_font_face_t* cairo = nullptr;
  FT_Face forHarfBuzz = nullptr;
  hb_font_t* harfBuzz = nullptr;
  int32_t harfBuzzSize = 0;
};

int32_t StyleExtraWidth(uint16_t style) {
  int32_t extra = 0;
  if (style & kBold) extra += 1;
  if (style & kOutline) extra += 1;
  if (style & kShadow) extra += 2;
  if (style & kCondense) extra -= 1;
  if (style & kExtend) extra += 1;
  return extra;
}

int32_t Font::TextWidth(const uint8_t* text, size_t length) const {
  int64_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += table_[text[i]].advance;
  return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

FontCatalog::FontCatalog(const std::string& configFile) {
  FcInit();
  FcConfig* config;
  if (configFile.empty()) {
    config = FcInitLoadConfigAndFonts();
  } else {
    config = FcConfigCreate();
    FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue);
    FcConfigBuildFonts(config);
  }
  config_ = config;
  hostUnicode_ = BuildHostUnicode();
  for (int c = 255; c > 0; --c)  // the lowest code wins where two share a character
    if (hostUnicode_[size_t(c)]) hostOfUnicode_[hostUnicode_[size_t(c)]] = uint8_t(c);

  // The installed families.
  FcPattern* all = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(config, all, os);
  std::vector<std::string> names;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k) {
      std::string name(reinterpret_cast<const char*>(family));
      if (!name.empty() && name[0] != '.') names.push_back(name);
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(all);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  installed_ = names;

  auto installedName = [&](std::string_view wanted) -> std::string {
    for (const std::string& n : installed_)
      if (Lower(n) == Lower(wanted)) return n;
    return "";
  };
  std::string sans = installedName("Liberation Sans");
  if (sans.empty()) sans = "DejaVu Sans";
  auto generic = [&](std::string_view g) -> std::string {
    if (g == "serif") return "DejaVu Serif";
    if (g == "mono" || g == "apl") return "DejaVu Sans Mono";
    return sans;
  };
  for (const FixedFamily& f : kFixedFamilies) families_[f.number] = {f.name, generic(f.generic)};
  for (const std::string& n : installed_) {
    int16_t number = HashedNumber(n);
    while (families_.count(number)) number = int16_t(number + 1 >= 32767 ? 4096 : number + 1);
    families_[number] = {n, n};
  }
  aplFace_ = FaceFor("DejaVu Sans Mono", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
}

FontCatalog::~FontCatalog() {
  for (auto& f : faces_) {
    if (f->harfBuzz) hb_font_destroy(f->harfBuzz);
    if (f->forHarfBuzz) FT_Done_Face(f->forHarfBuzz);
    if (f->raster) FT_Done_Face(f->raster);
    // The Cairo face owns its FreeType face (released with it).
    if (f->cairo) cairo_font_face_destroy(f->cairo);
  }
  FcConfigDestroy(static_cast<FcConfig*>(config_));
}

namespace {
FontCatalog* sharedOverride = nullptr;
}

FontCatalog& FontCatalog::Shared() {
  if (sharedOverride) return *sharedOverride;
  static FontCatalog* shared = new FontCatalog();
  return *shared;
}

void FontCatalog::SetShared(FontCatalog* catalog) { sharedOverride = catalog; }

int16_t FontCatalog::FontNumber(std::string_view name) const {
  std::string lower = Lower(name);
  for (const auto& [number, family] : families_)
    if (Lower(family.name) == lower) return number;
  for (const Alias& a : kAliases) {
    if (lower == a.name) {
      // An alias takes the number of its family's stand-in.
      std::string target = std::string_view(a.generic) == "serif"  ? "Times"
                           : std::string_view(a.generic) == "mono" ? "Courier"
                                                                   : "Helvetica";
      return FontNumber(target);
    }
  }
  return 0;
}

bool FontCatalog::HasFont(std::string_view name) const {
  std::string lower = Lower(name);
  if (lower == "system font") return true;
  return FontNumber(name) != 0;
}

std::string FontCatalog::FontName(int16_t number) const {
  auto it = families_.find(number);
  if (it == families_.end()) it = families_.find(kSystemFontNumber);
  return it->second.name;
}

std::vector<std::string> FontCatalog::FamilyNames() const { return installed_; }

std::string FontCatalog::HostTextOf(std::string_view utf8) const {
  std::string out;
  size_t at = 0;
  while (at < utf8.size()) {
    size_t used = 0;
    uint32_t cp = DecodeUtf8(utf8.substr(at), used);
    auto found = hostOfUnicode_.find(cp);
    out.push_back(found == hostOfUnicode_.end() ? '?' : char(found->second));
    at += used;
  }
  return out;
}

uint16_t FontCatalog::FaceFor(const std::string& family, int weight, int slant) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, slant);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfig* config = static_cast<FcConfig*>(config_);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string path;
  int index = 0;
  if (match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  std::string key = path + "#" + std::to_string(index);
  auto found = faceByKey_.find(key);
  if (found != faceByKey_.end()) return found->second;

  auto face = std::make_unique<Face>();
  face->path = path;
  face->index = index;
  if (path.empty() || FT_New_Face(Library(), path.c_str(), index, &face->raster) != 0) {
    face->raster = nullptr;
    // Without any font we still answer: every glyph is absent and every
    // advance 0, and drawing draws nothing.
  }
  uint16_t id = uint16_t(faces_.size());
  faces_.push_back(std::move(face));
  faceByKey_[key] = id;
  return id;
}

void FontCatalog::SetRasterSize(Face& f, int32_t size) {
  if (f.raster && f.rasterSize != size) {
    FT_Set_Pixel_Sizes(f.raster, 0, FT_UInt(size));
    f.rasterSize = size;
  }
}

bool FontCatalog::FaceHasChar(uint16_t face, uint32_t cp) {
  return faces_[face]->raster && cp != 0 && FT_Get_Char_Index(faces_[face]->raster, cp) != 0;
}

uint32_t FontCatalog::GlyphOf(uint16_t face, uint32_t cp) {
  return faces_[face]->raster ? FT_Get_Char_Index(faces_[face]->raster, cp) : 0;
}

int32_t FontCatalog::GlyphAdvance(uint16_t face, uint32_t glyph, int32_t size) {
  Face& f = *faces_[face];
  if (!f.raster) return 0;
  SetRasterSize(f, size);
  if (FT_Load_Glyph(f.raster, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) return 0;
  return int32_t((f.raster->glyph->advance.x + 32) >> 6);
}

const Font& FontCatalog::Resolve(int16_t number, int32_t size, uint16_t style) {
  if (size <= 0) size = 12;
  size = std::min(size, 2048);
  auto key = std::make_tuple(number, size, style);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return *found->second;

  auto family = families_.find(number);
  if (family == families_.end()) family = families_.find(kSystemFontNumber);
  auto font = std::make_unique<Font>();
  font->catalog_ = this;
  font->number_ = number;
  font->size_ = size;
  font->style_ = style;
  uint16_t primary = FaceFor(family->second.realName, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
  font->primaryFace_ = primary;

  Face& pf = *faces_[primary];
  if (pf.raster) {
    SetRasterSize(pf, size);
    const FT_Size_Metrics& m = pf.raster->size->metrics;
    font->metrics_.ascent = int32_t((m.ascender + 63) >> 6);
    font->metrics_.descent = int32_t((-m.descender + 63) >> 6);
    int32_t height = int32_t((m.height + 32) >> 6);
    font->metrics_.leading = std::max(0, height - font->metrics_.ascent - font->metrics_.descent);
  }
  int32_t extra = StyleExtraWidth(style);
  int32_t widest = 0;
  for (int c = 0; c < 256; ++c) {
    uint32_t cp = hostUnicode_[size_t(c)];
    GlyphEntry e;
    if (cp == 0) {
      e = {primary, 0, 0};
    } else {
      uint16_t face = FaceHasChar(primary, cp) ? primary : FaceHasChar(aplFace_, cp) ? aplFace_ : primary;
      uint32_t glyph = GlyphOf(face, cp);
      e = {face, glyph, std::max(0, GlyphAdvance(face, glyph, size) + extra)};
    }
    font->table_[size_t(c)] = e;
    widest = std::max(widest, e.advance);
  }
  font->metrics_.widMax = widest;
  const Font& result = *font;
  fonts_[key] = std::move(font);
  return result;
}

const GlyphMask& FontCatalog::Mask(uint16_t face, uint32_t glyph, int32_t size, uint16_t style) {
  uint64_t key = MaskKey(face, glyph, size, style);
  auto found = masks_.find(key);
  if (found != masks_.end()) return found->second;
  GlyphMask mask;
  Face& f = *faces_[face];
  if (f.raster && glyph != 0) {
    SetRasterSize(f, size);
    if (style & kItalic) {
      FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
      FT_Set_Transform(f.raster, &shear, nullptr);
    }
    if (FT_Load_Glyph(f.raster, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
        FT_Render_Glyph(f.raster->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& b = f.raster->glyph->bitmap;
      mask.left = f.raster->glyph->bitmap_left;
      mask.top = f.raster->glyph->bitmap_top;
      mask.width = int32_t(b.width);
      mask.height = int32_t(b.rows);
      mask.coverage.assign(size_t(mask.width) * size_t(mask.height), 0);
      for (int32_t y = 0; y < mask.height; ++y)
        std::memcpy(&mask.coverage[size_t(y) * size_t(mask.width)],
                    b.buffer + int64_t(y) * b.pitch, size_t(mask.width));
    }
    if (style & kItalic) FT_Set_Transform(f.raster, nullptr, nullptr);
  }
  auto at = [](const GlyphMask& m, int32_t x, int32_t y) -> int {
    if (x < 0 || y < 0 || x >= m.width || y >= m.height) return 0;
    return m.coverage[size_t(y) * size_t(m.width) + size_t(x)];
  };
  if ((style & kBold) && mask.width > 0) {
    // Smear one pixel to the right, as QuickDraw's synthetic bold does.
    GlyphMask bold = mask;
    bold.width = mask.width + 1;
    bold.coverage.assign(size_t(bold.width) * size_t(bold.height), 0);
    for (int32_t y = 0; y < bold.height; ++y)
      for (int32_t x = 0; x < bold.width; ++x)
        bold.coverage[size_t(y) * size_t(bold.width) + size_t(x)] =
            uint8_t(std::max(at(mask, x, y), at(mask, x - 1, y)));
    mask = std::move(bold);
  }
  if ((style & (kOutline | kShadow)) && mask.width > 0) {
    // Outline: the glyph grown by a pixel all round, less the glyph itself;
    // shadow adds the grown glyph once more, one pixel down and right.
    int32_t grow = (style & kShadow) ? 2 : 1;
    GlyphMask hollow;
    hollow.left = mask.left - 1;
    hollow.top = mask.top + 1;
    hollow.width = mask.width + 1 + grow;
    hollow.height = mask.height + 1 + grow;
    hollow.coverage.assign(size_t(hollow.width) * size_t(hollow.height), 0);
    for (int32_t y = 0; y < hollow.height; ++y)
      for (int32_t x = 0; x < hollow.width; ++x) {
        int grown = 0;
        int shifts = grow;
        for (int s = 0; s < shifts; ++s)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) grown = std::max(grown, at(mask, x - 1 - s + dx, y - 1 - s + dy));
        int inside = at(mask, x - 1, y - 1);
        hollow.coverage[size_t(y) * size_t(hollow.width) + size_t(x)] = uint8_t(std::max(0, grown - inside));
      }
    mask = std::move(hollow);
  }
  maskBytes_ += mask.coverage.size();
  return masks_.emplace(key, std::move(mask)).first->second;
}

void FontCatalog::StartGlyphRun() {
  if (maskBytes_ <= kMaskCacheBytes) return;
  masks_.clear();
  maskBytes_ = 0;
}

cairo_font_face_t* FontCatalog::CairoFace(uint16_t face) {
  Face& f = *faces_[face];
  if (f.cairo) return f.cairo;
  if (f.path.empty() || FT_New_Face(Library(), f.path.c_str(), f.index, &f.forCairo) != 0) return nullptr;
  f.cairo = cairo_ft_font_face_create_for_ft_face(f.forCairo, 0);
  static cairo_user_data_key_t key;
  FT_Face owned = f.forCairo;
  if (cairo_font_face_set_user_data(f.cairo, &key, owned,
                                    [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(f.cairo);
    FT_Done_Face(owned);
    f.cairo = nullptr;
  }
  return f.cairo;
}

hb_font_t* FontCatalog::HarfBuzzFont(uint16_t face, int32_t size) {
  Face& f = *faces_[face];
  if (!f.harfBuzz) {
    if (f.path.empty() || FT_New_Face(Library(), f.path.c_str(), f.index, &f.forHarfBuzz) != 0) {
      f.forHarfBuzz = nullptr;
      return nullptr;
    }
    FT_Set_Pixel_Sizes(f.forHarfBuzz, 0, FT_UInt(size));
    f.harfBuzz = hb_ft_font_create(f.forHarfBuzz, nullptr);
    hb_ft_font_set_load_flags(f.harfBuzz, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
    f.harfBuzzSize = size;
  }
  if (f.harfBuzzSize != size) {
    FT_Set_Pixel_Sizes(f.forHarfBuzz, 0, FT_UInt(size));
    hb_ft_font_changed(f.harfBuzz);
    f.harfBuzzSize = size;
  }
  return f.harfBuzz;
}

ShapedText FontCatalog::Shape(const Font& font, std::string_view utf8) {
  ShapedText out;
  // Split into runs of characters that one face draws.
  struct Run {
    uint16_t face;
    size_t begin, end;
  };
  std::vector<Run> runs;
  size_t at = 0;
  while (at < utf8.size()) {
    size_t used = 0;
    uint32_t cp = DecodeUtf8(utf8.substr(at), used);
    uint16_t face = FaceHasChar(font.PrimaryFace(), cp) || !FaceHasChar(aplFace_, cp)
                        ? font.PrimaryFace()
                        : aplFace_;
    if (!runs.empty() && runs.back().face == face && runs.back().end == at) runs.back().end = at + used;
    else runs.push_back({face, at, at + used});
    at += used;
  }
  int64_t pen = 0;  // pixels
  int32_t extra = StyleExtraWidth(font.Style());
  for (const Run& run : runs) {
    hb_font_t* hb = HarfBuzzFont(run.face, font.Size());
    if (!hb) continue;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.data(), int(utf8.size()), unsigned(run.begin),
                       int(run.end - run.begin));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hb, buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; ++i) {
      ShapedGlyph g;
      g.face = run.face;
      g.glyph = info[i].codepoint;
      g.cluster = info[i].cluster;
      g.x = int32_t(pen + ((pos[i].x_offset + 32) >> 6));
      g.y = -int32_t((pos[i].y_offset + 32) >> 6);
      out.glyphs.push_back(g);
      // Advances are our own whole-pixel ones, as the host-character
      // tables have them, so that the same text measures the same either
      // way; HarfBuzz gives the glyphs, their clusters and offsets.
      if (pos[i].x_advance != 0) pen += std::max(0, GlyphAdvance(run.face, g.glyph, font.Size()) + extra);
    }
    hb_buffer_destroy(buffer);
  }
  out.width = int32_t(std::clamp<int64_t>(pen, INT32_MIN, INT32_MAX));
  return out;
}

}  // namespace zelk::gfx
