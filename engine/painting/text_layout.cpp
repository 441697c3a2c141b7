#include "engine/painting/text_layout.hpp"

#include "engine/painting/cairo_detail.hpp"
#include "engine/painting/font_families.hpp"
#include "engine/painting/system_fonts.hpp"
#include "engine/painting/web_fonts.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/hash.hpp"
#include "platform/base/log.hpp"
#include "platform/paths/xdg.hpp"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#ifndef TARVIK_DEFAULT_ASSETS_DIR
#define TARVIK_DEFAULT_ASSETS_DIR ""
#endif

namespace tarvik::engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFallbackFamilies = "Pretendard,Nanum Gothic,NanumGothic,D2Coding,sans-serif";

fs::path assetsDir() {
  if (const char* env = std::getenv("TARVIK_ASSETS_DIR"); env && *env) return env;
  if (const char* src = std::getenv("TARVIK_SOURCE_DIR"); src && *src) {
    // A folder this user may not enter counts as absent.
    fs::path p = fs::path(src) / ".deps/assets";
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
  }
  return TARVIK_DEFAULT_ASSETS_DIR;
}

PangoFontMap* fontMap() {
  static PangoFontMap* map = [] {
    ensureFontsRegistered();
    PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), FcConfigGetCurrent());
    return m;
  }();
  return map;
}

PangoContext* context(TextDirection dir) {
  static PangoContext* contexts[2] = {nullptr, nullptr};
  PangoContext*& ctx = contexts[dir == TextDirection::rtl ? 1 : 0];
  if (!ctx) {
    ctx = pango_font_map_create_context(fontMap());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    pango_context_set_base_dir(ctx, dir == TextDirection::rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
  }
  return ctx;
}

int toPango(double px) { return int(std::lround(px * PANGO_SCALE)); }
double fromPango(int units) { return double(units) / PANGO_SCALE; }
guint16 channel16(int c) { return guint16(c * 257); }

struct Run {
  int start;
  int end;
  TextStyle style;
};

void flatten(const TextSpan& span, const TextStyle& parent, std::string& text, std::vector<Run>& runs) {
  const TextStyle style = parent.merge(span.style);
  if (!span.text.empty()) {
    const int start = int(text.size());
    text += span.text;
    runs.push_back({start, int(text.size()), style});
  }
  for (const auto& c : span.children) flatten(c, style, text, runs);
}

std::string familyList(const TextStyle& s) {
  std::string out;
  if (s.fontFamily) out = resolveFontFamily(*s.fontFamily);
  if (s.fontFamilyFallback) {
    for (const auto& f : *s.fontFamilyFallback) {
      if (!out.empty()) out += ",";
      out += resolveFontFamily(f);
    }
  }
  if (!out.empty()) out += ",";
  out += kFallbackFamilies;
  return out;
}

// The colours a run is painted in. They are not part of the shaped lines: a layout may be
// painted in other colours without shaping its text again.
struct RunColours {
  int start = 0;
  Color foreground;
  std::optional<Color> background;  // only when set and visible
  Color decoration;
};

RunColours coloursOf(const Run& r) {
  const TextStyle& s = r.style;
  const Color foreground = s.color.value_or(Color::black());
  std::optional<Color> background;
  if (s.backgroundColor && !s.backgroundColor->isTransparent()) background = *s.backgroundColor;
  return {.start = r.start,
          .foreground = foreground,
          .background = background,
          .decoration = s.decorationColor.value_or(foreground)};
}

std::vector<Run> runsOf(const TextSpan& span, std::string& text) {
  std::vector<Run> runs;
  TextStyle base;
  base.fontSize = 14;
  base.color = Color(0xFF000000);
  flatten(span, base, text, runs);
  return runs;
}

void insert(PangoAttrList* list, PangoAttribute* attr, const Run& r) {
  attr->start_index = guint(r.start);
  attr->end_index = guint(r.end);
  pango_attr_list_insert(list, attr);
}

// A word of Korean text: a run of letters and digits that holds Hangul. Korean is read by
// such words, so a line breaks at the spaces and punctuation around one where it fits
// ("keep-all"); only a word wider than the line is broken inside.
struct KeepAllWord {
  int start = 0;  // byte offsets into the content's text
  int end = 0;
  double width = 0;  // measured on one unbroken line
};

struct Content {
  std::string text;
  PangoAttrList* attrs = nullptr;
  std::size_t runCount = 0;
  std::vector<KeepAllWord> keepAll;
  ~Content() {
    if (attrs) pango_attr_list_unref(attrs);
  }
};

bool isHangul(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// Letters and digits that hold a word together: Hangul, and the Latin ones around it (a
// particle after a name, as in "API에"). Spaces and punctuation keep their own breaks.
bool isWordLetter(char32_t c) {
  if (isHangul(c)) return true;
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

// The words of `text` that hold Hangul and more than one character, by byte offset.
std::vector<KeepAllWord> keepAllWordsOf(std::string_view text) {
  std::vector<KeepAllWord> words;
  int start = -1;
  int characters = 0;
  bool hangul = false;
  const auto close = [&](int end) {
    if (start >= 0 && hangul && characters > 1) words.push_back({.start = start, .end = end});
    start = -1;
    characters = 0;
    hangul = false;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const int size = static_cast<int>(text.size());
  for (int i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < size; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
    if (!isWordLetter(c)) {
      close(i);
    } else {
      if (start < 0) start = i;
      ++characters;
      hangul = hangul || isHangul(c);
    }
    i += length;
  }
  close(size);
  return words;
}

// Each word's width on the unbroken line `layout` holds.
void measureKeepAllWords(Content& c, PangoLayout* layout) {
  for (KeepAllWord& word : c.keepAll) {
    PangoRectangle first, last;
    pango_layout_index_to_pos(layout, word.start, &first);
    // The last character starts at the last lead byte before the end.
    int lastIndex = word.end - 1;
    while (lastIndex > word.start && (static_cast<unsigned char>(c.text[std::size_t(lastIndex)]) & 0xC0) == 0x80) --lastIndex;
    pango_layout_index_to_pos(layout, lastIndex, &last);
    const double left = std::min({fromPango(first.x), fromPango(first.x + first.width), fromPango(last.x),
                                  fromPango(last.x + last.width)});
    const double right = std::max({fromPango(first.x), fromPango(first.x + first.width), fromPango(last.x),
                                   fromPango(last.x + last.width)});
    word.width = right - left;
  }
}

// Keeps every Hangul word no wider than `width` on one line (all of them without a width).
void keepWordsTogether(PangoLayout* layout, const Content& c, std::optional<double> width) {
  if (c.keepAll.empty()) return;
  PangoAttrList* attrs = pango_attr_list_copy(c.attrs);
  for (const KeepAllWord& word : c.keepAll) {
    if (width && word.width > *width + 0.01) continue;
    PangoAttribute* attr = pango_attr_allow_breaks_new(FALSE);
    attr->start_index = guint(word.start);
    attr->end_index = guint(word.end);
    pango_attr_list_insert(attrs, attr);
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
}

// The colour attributes are set here too, in the colours of the first text shaped, so that
// every run carries them; painting writes each layout's own colours into them.
std::shared_ptr<Content> buildContent(const TextSpan& span, const ParagraphStyle& ps) {
  auto c = std::make_shared<Content>();
  const std::vector<Run> runs = runsOf(span, c->text);
  c->keepAll = keepAllWordsOf(c->text);
  c->runCount = runs.size();
  c->attrs = pango_attr_list_new();
  const double scale = ps.textScaleFactor > 0 ? ps.textScaleFactor : 1.0;
  for (const auto& r : runs) {
    const TextStyle& s = r.style;
    const double size = s.fontSize.value_or(14) * scale;
    PangoFontDescription* desc = pango_font_description_new();
    const std::string families = familyList(s);
    pango_font_description_set_family(desc, families.c_str());
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_font_description_set_weight(desc, PangoWeight(int(s.fontWeight.value_or(FontWeight::w400))));
    pango_font_description_set_style(desc, s.fontStyle == FontStyle::italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    insert(c->attrs, pango_attr_font_desc_new(desc), r);
    pango_font_description_free(desc);
    const RunColours colours = coloursOf(r);
    const Color color = colours.foreground;
    insert(c->attrs, pango_attr_foreground_new(channel16(color.red()), channel16(color.green()), channel16(color.blue())), r);
    insert(c->attrs, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel16(color.alpha()))), r);
    if (colours.background) {
      const Color bg = *colours.background;
      insert(c->attrs, pango_attr_background_new(channel16(bg.red()), channel16(bg.green()), channel16(bg.blue())), r);
      insert(c->attrs, pango_attr_background_alpha_new(std::max<guint16>(1, channel16(bg.alpha()))), r);
    }
    if (s.letterSpacing && *s.letterSpacing != 0) {
      insert(c->attrs, pango_attr_letter_spacing_new(toPango(*s.letterSpacing * scale)), r);
    }
    if (s.height && *s.height > 0) {
      insert(c->attrs, pango_attr_line_height_new_absolute(toPango(*s.height * size)), r);
    }
    if (s.decoration && s.decoration->mask != 0) {
      const Color dc = colours.decoration;
      const auto style = s.decorationStyle.value_or(TextDecorationStyle::solid);
      if (s.decoration->contains(TextDecoration::underline())) {
        PangoUnderline u = style == TextDecorationStyle::double_ ? PANGO_UNDERLINE_DOUBLE
                           : style == TextDecorationStyle::wavy  ? PANGO_UNDERLINE_ERROR
                                                                 : PANGO_UNDERLINE_SINGLE;
        insert(c->attrs, pango_attr_underline_new(u), r);
        insert(c->attrs, pango_attr_underline_color_new(channel16(dc.red()), channel16(dc.green()), channel16(dc.blue())), r);
      }
      if (s.decoration->contains(TextDecoration::lineThrough())) {
        insert(c->attrs, pango_attr_strikethrough_new(TRUE), r);
        insert(c->attrs,
               pango_attr_strikethrough_color_new(channel16(dc.red()), channel16(dc.green()), channel16(dc.blue())), r);
      }
      if (s.decoration->contains(TextDecoration::overline())) {
        insert(c->attrs, pango_attr_overline_new(PANGO_OVERLINE_SINGLE), r);
        insert(c->attrs, pango_attr_overline_color_new(channel16(dc.red()), channel16(dc.green()), channel16(dc.blue())), r);
      }
    }
  }
  return c;
}

PangoAlignment alignmentOf(const ParagraphStyle& ps) {
  const bool rtl = ps.textDirection == TextDirection::rtl;
  switch (ps.textAlign) {
    case TextAlign::left: return PANGO_ALIGN_LEFT;
    case TextAlign::right: return PANGO_ALIGN_RIGHT;
    case TextAlign::center: return PANGO_ALIGN_CENTER;
    case TextAlign::justify: return rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    case TextAlign::start: return rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    case TextAlign::end: return rtl ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
  }
  return PANGO_ALIGN_LEFT;
}

// Everything of a layout but its width, height and ellipsis is set here, before Pango
// shapes anything: changing a setting later makes it shape the text again.
PangoLayout* newLayout(const Content& c, const ParagraphStyle& ps) {
  PangoLayout* layout = pango_layout_new(context(ps.textDirection));
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_text(layout, c.text.data(), int(c.text.size()));
  pango_layout_set_attributes(layout, c.attrs);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, alignmentOf(ps));
  if (ps.textAlign == TextAlign::justify) pango_layout_set_justify(layout, TRUE);
  return layout;
}

struct CacheKey {
  std::size_t contentHash;
  double width;
  bool operator==(const CacheKey&) const = default;
};
struct CacheKeyHash {
  std::size_t operator()(const CacheKey& k) const { return platform::hashOf(k.contentHash, k.width); }
};

template <class V>
class Lru {
 public:
  explicit Lru(std::size_t capacity) : capacity_(capacity) {}
  V* find(const CacheKey& k) {
    auto it = map_.find(k);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.second);
    return &it->second.first;
  }
  void put(const CacheKey& k, V v) {
    if (auto* existing = find(k)) {
      *existing = std::move(v);
      return;
    }
    order_.push_front(k);
    map_.emplace(k, std::make_pair(std::move(v), order_.begin()));
    while (map_.size() > capacity_) {
      map_.erase(order_.back());
      order_.pop_back();
    }
  }
  void clear() {
    map_.clear();
    order_.clear();
  }
  std::size_t size() const { return map_.size(); }

 private:
  std::size_t capacity_;
  std::list<CacheKey> order_;
  std::unordered_map<CacheKey, std::pair<V, std::list<CacheKey>::iterator>, CacheKeyHash> map_;
};

struct Intrinsics {
  // The narrowest width without breaking words costs a shaping pass of its own and only
  // intrinsic-size queries need it, so it is measured when first asked for.
  std::optional<double> minWidth;
  double maxWidth = 0;
  // Kept so that content needs building once per text.
  std::shared_ptr<Content> content;
};

// A paragraph shaped and broken into lines at one width, shared by the layouts of texts
// that differ only in colours.
struct ShapedText {
  std::shared_ptr<Content> content;
  PangoLayout* layout = nullptr;
  double width = 0;
  double height = 0;
  double longestLine = 0;
  double maxIntrinsic = 0;
  double xOffset = 0;  // shift of the Pango layout inside `width`
  int shownLines = 0;
  bool exceeded = false;
  double alphabetic = 0;
  Rect inkBounds;
  // Painting writes a layout's colours into the shaped runs before drawing them.
  std::mutex paintMutex;
  // Names these lines in the cache of painted coverage, which must not mistake a later
  // paragraph at the same address for this one.
  std::uint64_t serial = nextSerial();
  // Whether the lines paint as glyph coverage alone: no backgrounds, decorations or
  // colour glyphs. Found on the first paint.
  std::optional<bool> coverageOnly;
  // Where in the pixel grid the lines were last painted without kept coverage, so that a
  // second paint there keeps it: the scales, the fractions of a pixel and the generation
  // of the coverage cache (none before the first paint).
  std::array<double, 4> firstPaintPlace{};
  std::uint64_t firstPaintGeneration = 0;
  static std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }
  ~ShapedText() {
    if (layout) g_object_unref(layout);
  }
};

// The layout a text's widths were just measured with. A text that fits on one line is
// laid out exactly so, so the paragraph adopts it instead of shaping the text again.
struct MeasuredLayout {
  std::size_t shapeHash = 0;
  PangoLayout* layout = nullptr;
  void reset(std::size_t hash = 0, PangoLayout* next = nullptr) {
    if (layout) g_object_unref(layout);
    shapeHash = hash;
    layout = next;
  }
  PangoLayout* take(std::size_t hash) {
    if (!layout || shapeHash != hash) return nullptr;
    return std::exchange(layout, nullptr);
  }
  ~MeasuredLayout() { reset(); }
};

struct Caches {
  Lru<std::shared_ptr<const TextLayout>> layouts{4096};
  Lru<std::shared_ptr<ShapedText>> shaped{4096};
  Lru<Intrinsics> intrinsics{4096};
  MeasuredLayout measured;
  TextLayoutCacheStats stats;
};
Caches& caches() {
  static Caches c;
  return c;
}

// Everything that decides how a text is shaped and broken, colours left out.
std::size_t shapeHash(const TextSpan& span, const ParagraphStyle& ps) {
  return platform::hashOf(hashTextSpanShape(span), int(ps.textAlign), int(ps.textDirection), ps.maxLines, ps.ellipsis,
                          ps.textScaleFactor, ps.softWrap);
}

std::vector<RunColours> runColours(const TextSpan& span, std::string& text) {
  const std::vector<Run> runs = runsOf(span, text);
  std::vector<RunColours> out;
  out.reserve(runs.size());
  for (const auto& r : runs) out.push_back(coloursOf(r));
  return out;
}

void setColour(PangoAttribute* attr, Color c) {
  PangoColor& colour = reinterpret_cast<PangoAttrColor*>(attr)->color;
  colour.red = channel16(c.red());
  colour.green = channel16(c.green());
  colour.blue = channel16(c.blue());
}
// Pango reads an alpha of 0 as none set and paints opaque: a transparent colour is given
// 1 of 65535, which rounds to nothing.
void setAlpha(PangoAttribute* attr, Color c) {
  reinterpret_cast<PangoAttrInt*>(attr)->value = std::max<guint16>(1, channel16(c.alpha()));
}

// Writes the colours into the colour attributes each shaped run carries (the ellipsis run
// too, which takes the attributes of the text it replaces). Colours take no part in line
// extents or any other measurement Pango keeps, so the shaped lines stay valid.
void applyColours(PangoLayout* layout, const std::vector<RunColours>& colours) {
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    const auto* line = static_cast<const PangoLayoutLine*>(l->data);
    for (GSList* r = line->runs; r; r = r->next) {
      const auto* run = static_cast<const PangoLayoutRun*>(r->data);
      const int offset = run->item->offset;
      auto next = std::upper_bound(colours.begin(), colours.end(), offset,
                                   [](int o, const RunColours& c) { return o < c.start; });
      if (next == colours.begin()) continue;
      const RunColours& c = *std::prev(next);
      for (GSList* a = run->item->analysis.extra_attrs; a; a = a->next) {
        auto* attr = static_cast<PangoAttribute*>(a->data);
        switch (attr->klass->type) {
          case PANGO_ATTR_FOREGROUND: setColour(attr, c.foreground); break;
          case PANGO_ATTR_FOREGROUND_ALPHA: setAlpha(attr, c.foreground); break;
          case PANGO_ATTR_BACKGROUND:
            if (c.background) setColour(attr, *c.background);
            break;
          case PANGO_ATTR_BACKGROUND_ALPHA:
            if (c.background) setAlpha(attr, *c.background);
            break;
          case PANGO_ATTR_UNDERLINE_COLOR:
          case PANGO_ATTR_STRIKETHROUGH_COLOR:
          case PANGO_ATTR_OVERLINE_COLOR: setColour(attr, c.decoration); break;
          default: break;
        }
      }
    }
  }
}

Intrinsics& intrinsicsFor(const TextSpan& span, const ParagraphStyle& ps, std::size_t hash) {
  auto& c = caches();
  CacheKey key{hash, -1};
  if (auto* found = c.intrinsics.find(key)) return *found;
  Intrinsics in;
  in.content = buildContent(span, ps);
  PangoLayout* layout = newLayout(*in.content, ps);
  pango_layout_set_width(layout, -1);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  in.maxWidth = fromPango(w);
  measureKeepAllWords(*in.content, layout);
  c.measured.reset(hash, layout);
  c.intrinsics.put(key, in);
  return *c.intrinsics.find(key);
}

double minWidthOf(Intrinsics& in, const ParagraphStyle& ps) {
  if (!in.minWidth) {
    // Narrowest width without breaking words: wrap at every opportunity.
    PangoLayout* layout = newLayout(*in.content, ps);
    keepWordsTogether(layout, *in.content, std::nullopt);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_width(layout, 1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    g_object_unref(layout);
    in.minWidth = std::min(fromPango(w), in.maxWidth);
  }
  return *in.minWidth;
}

/// Adds the program's font files to `config`; returns how many were added.
int addBundledFonts(FcConfig* config) {
  const fs::path root = assetsDir() / "node_modules";
  int added = 0;
  // Web fonts (WOFF2) are unpacked into plain font files first: the text layer cannot
  // read the compressed format and would silently fall back to another family.
  const fs::path unpackedFonts = platform::xdgCacheHome() / "tarvik" / "fonts";
  auto addDir = [&](const fs::path& dir, const std::string& ext) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ext &&
          entry.path().filename().string().find("cyrillic") == std::string::npos) {
        std::optional<fs::path> file = entry.path();
        if (ext == ".woff2") file = unpackWebFont(entry.path(), unpackedFonts);
        if (file && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file->c_str()))) ++added;
      }
    }
  };
  addDir(root / "pretendard/dist/public/static", ".otf");
  addDir(root / "@fontsource/geist-mono/files", ".woff2");
  if (added == 0) {
    platform::logWarning("tarvik.engine.text", "no bundled fonts found under " + root.string() +
                                                   "; text falls back to system fonts");
  }
  return added;
}

}  // namespace

void ensureFontsRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    FcInit();
    addBundledFonts(FcConfigGetCurrent());
  });
}

bool reloadSystemFonts() {
  PangoFontMap* map = fontMap();
  FcConfig* current = pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(map));
  if (!current || FcConfigUptoDate(current)) return false;
  // A fresh configuration (fontconfig's own reinitialisation would drop the program's
  // fonts and leave the text layer on the old one).
  FcConfig* fresh = FcInitLoadConfigAndFonts();
  if (!fresh) return false;
  addBundledFonts(fresh);
  FcConfigSetCurrent(fresh);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), fresh);
  FcConfigDestroy(fresh);
  clearTextLayoutCache();
  return true;
}

struct TextLayout::Impl {
  std::shared_ptr<ShapedText> shaped;
  std::vector<RunColours> colours;
};

TextLayout::TextLayout(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextLayout::~TextLayout() = default;

std::pair<double, double> measureIntrinsicWidths(const TextSpan& text, const ParagraphStyle& style) {
  auto& in = intrinsicsFor(text, style, shapeHash(text, style));
  return {minWidthOf(in, style), in.maxWidth};
}

double measureMaxIntrinsicWidth(const TextSpan& text, const ParagraphStyle& style) {
  return intrinsicsFor(text, style, shapeHash(text, style)).maxWidth;
}

namespace {

std::shared_ptr<ShapedText> shapeText(const Intrinsics& in, const ParagraphStyle& ps, std::size_t shapeHash,
                                      double width, bool wraps, bool finiteMaxWidth) {
  auto impl = std::make_shared<ShapedText>();
  impl->content = in.content;
  impl->maxIntrinsic = in.maxWidth;
  impl->width = width;
  const bool needsLimit = ps.maxLines > 0;
  const bool ellipsize = needsLimit && !ps.ellipsis.empty();
  const bool fitsOnOneLine = width >= in.maxWidth;
  PangoLayout* layout = nullptr;
  if (ellipsize && (wraps || finiteMaxWidth)) {
    layout = newLayout(*in.content, ps);
    keepWordsTogether(layout, *in.content, width);
    pango_layout_set_width(layout, toPango(width) + 1);
    pango_layout_set_height(layout, -ps.maxLines);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  } else if ((wraps && !fitsOnOneLine) || width > in.maxWidth) {
    layout = newLayout(*in.content, ps);
    keepWordsTogether(layout, *in.content, width);
    pango_layout_set_width(layout, toPango(width) + 1);
  } else {
    layout = caches().measured.take(shapeHash);
    if (!layout) layout = newLayout(*in.content, ps);
    pango_layout_set_width(layout, -1);
  }
  const PangoAlignment align = alignmentOf(ps);
  impl->layout = layout;

  const int lines = pango_layout_get_line_count(layout);
  impl->shownLines = needsLimit ? std::min(lines, ps.maxLines) : lines;
  impl->exceeded = needsLimit && (lines > ps.maxLines || pango_layout_is_ellipsized(layout));
  double height = 0;
  double longest = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  int index = 0;
  do {
    if (index >= impl->shownLines) break;
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    height = fromPango(logical.y + logical.height);
    longest = std::max(longest, fromPango(logical.width));
    if (index == 0) impl->alphabetic = fromPango(pango_layout_iter_get_baseline(iter));
    ++index;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (lines == 0) {
    height = 0;
  }
  impl->height = height;
  impl->longestLine = longest;
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  impl->inkBounds = Rect::fromLTWH(fromPango(ink.x), fromPango(ink.y), fromPango(ink.width), fromPango(ink.height))
                        .unite(Rect::fromLTWH(fromPango(logical.x), fromPango(logical.y), fromPango(logical.width),
                                              fromPango(logical.height)))
                        .inflate(1);
  if (pango_layout_get_width(layout) < 0) {
    // Unwrapped: Pango aligns within the longest line; place that inside `width`.
    const double free = width - fromPango(logical.width);
    if (free > 0) {
      if (align == PANGO_ALIGN_CENTER) impl->xOffset = free / 2;
      if (align == PANGO_ALIGN_RIGHT) impl->xOffset = free;
    }
    impl->inkBounds = impl->inkBounds.shift({impl->xOffset, 0});
  }
  return impl;
}

}  // namespace

std::shared_ptr<const TextLayout> TextLayout::layout(const TextSpan& text, const ParagraphStyle& ps, double minWidth,
                                                     double maxWidth) {
  auto& c = caches();
  const std::size_t shape = shapeHash(text, ps);
  Intrinsics& in = intrinsicsFor(text, ps, shape);
  const bool wraps = ps.softWrap && std::isfinite(maxWidth);
  double width = std::clamp(in.maxWidth, minWidth, std::isfinite(maxWidth) ? std::max(minWidth, maxWidth) : kInfinity);
  if (!std::isfinite(width)) width = in.maxWidth;
  const double widthKey = width + (wraps ? 0.0 : 1e9);
  const CacheKey key{platform::hashOf(shape, hashTextSpan(text)), widthKey};
  if (auto* found = c.layouts.find(key)) {
    ++c.stats.hits;
    return *found;
  }
  ++c.stats.misses;
  auto impl = std::make_unique<Impl>();
  std::string plain;
  impl->colours = runColours(text, plain);
  const CacheKey shapeKey{shape, widthKey};
  if (auto* found = c.shaped.find(shapeKey)) {
    impl->shaped = *found;
  } else {
    impl->shaped = shapeText(in, ps, shape, width, wraps, std::isfinite(maxWidth));
    ++c.stats.shaped;
    c.shaped.put(shapeKey, impl->shaped);
  }
  auto shared = std::shared_ptr<const TextLayout>(new TextLayout(std::move(impl)));
  c.layouts.put(key, shared);
  return shared;
}

std::shared_ptr<const TextLayout> TextLayout::withColours(const TextSpan& text) const {
  auto impl = std::make_unique<Impl>();
  std::string plain;
  impl->colours = runColours(text, plain);
  if (plain != impl_->shaped->content->text || impl->colours.size() != impl_->colours.size()) {
    throw platform::ArgumentError("text", "differs from the laid-out text in more than its colours");
  }
  impl->shaped = impl_->shaped;
  return std::shared_ptr<const TextLayout>(new TextLayout(std::move(impl)));
}


const std::string& TextLayout::plainText() const { return impl_->shaped->content->text; }
double TextLayout::width() const { return impl_->shaped->width; }
double TextLayout::height() const { return impl_->shaped->height; }
double TextLayout::longestLine() const { return impl_->shaped->longestLine; }
double TextLayout::maxIntrinsicWidth() const { return impl_->shaped->maxIntrinsic; }
double TextLayout::alphabeticBaseline() const { return impl_->shaped->alphabetic; }
double TextLayout::ideographicBaseline() const {
  // The bottom of the em box of the first line, close to the descent.
  std::vector<LineMetrics> lines = computeLineMetrics();
  return lines.empty() ? impl_->shaped->alphabetic : lines.front().top + lines.front().height;
}
bool TextLayout::didExceedMaxLines() const { return impl_->shaped->exceeded; }
int TextLayout::lineCount() const { return impl_->shaped->shownLines; }
Rect TextLayout::paintBounds() const { return impl_->shaped->inkBounds.intersect(Rect::fromLTRB(-1e6, -1e6, 1e6, impl_->shaped->height + 4)); }

int TextLayout::unknownGlyphCount() const { return pango_layout_get_unknown_glyphs_count(impl_->shaped->layout); }

std::vector<LineMetrics> TextLayout::computeLineMetrics() const {
  std::vector<LineMetrics> out;
  PangoLayoutIter* iter = pango_layout_get_iter(impl_->shaped->layout);
  int index = 0;
  do {
    if (index >= impl_->shaped->shownLines) break;
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    LineMetrics m;
    m.startIndex = line->start_index;
    m.endIndex = line->start_index + line->length;
    m.left = fromPango(logical.x) + impl_->shaped->xOffset;
    m.top = fromPango(logical.y);
    m.width = fromPango(logical.width);
    m.height = fromPango(logical.height);
    m.baseline = fromPango(pango_layout_iter_get_baseline(iter));
    m.hardBreak = m.endIndex < int(impl_->shaped->content->text.size());
    out.push_back(m);
    ++index;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return out;
}

TextPosition TextLayout::getPositionForOffset(Offset offset) const {
  int index = 0, trailing = 0;
  const double y = std::clamp(offset.dy, 0.0, std::max(0.0, impl_->shaped->height - 0.01));
  pango_layout_xy_to_index(impl_->shaped->layout, toPango(offset.dx - impl_->shaped->xOffset), toPango(y), &index, &trailing);
  const std::string& text = impl_->shaped->content->text;
  const char* p = text.c_str() + index;
  for (int i = 0; i < trailing && *p; ++i) p = g_utf8_next_char(p);
  const int result = int(p - text.c_str());
  return TextPosition{result, trailing > 0};
}

Rect TextLayout::getCaretRect(TextPosition position) const {
  const int index = std::clamp(position.offset, 0, int(impl_->shaped->content->text.size()));
  PangoRectangle strong;
  pango_layout_get_cursor_pos(impl_->shaped->layout, index, &strong, nullptr);
  return Rect::fromLTWH(fromPango(strong.x) + impl_->shaped->xOffset, fromPango(strong.y), 0, fromPango(strong.height));
}

std::vector<Rect> TextLayout::getBoxesForRange(int start, int end) const {
  std::vector<Rect> out;
  if (start >= end) return out;
  PangoLayoutIter* iter = pango_layout_get_iter(impl_->shaped->layout);
  int index = 0;
  do {
    if (index >= impl_->shaped->shownLines) break;
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    const int ls = line->start_index, le = line->start_index + line->length;
    const int s = std::max(start, ls), e = std::min(end, le);
    if (s < e) {
      int* ranges = nullptr;
      int count = 0;
      pango_layout_line_get_x_ranges(line, s, e, &ranges, &count);
      for (int i = 0; i < count; ++i) {
        out.push_back(Rect::fromLTRB(fromPango(ranges[2 * i]) + impl_->shaped->xOffset, fromPango(logical.y),
                                     fromPango(ranges[2 * i + 1]) + impl_->shaped->xOffset,
                                     fromPango(logical.y + logical.height)));
      }
      g_free(ranges);
    }
    ++index;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return out;
}

std::pair<int, int> TextLayout::getWordBoundary(int offset) const {
  const std::string& text = impl_->shaped->content->text;
  int n = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(impl_->shaped->layout, &n);
  const long chars = g_utf8_strlen(text.c_str(), long(text.size()));
  const long ci = g_utf8_pointer_to_offset(text.c_str(), text.c_str() + std::clamp(offset, 0, int(text.size())));
  long s = ci, e = ci;
  while (s > 0 && !attrs[s].is_word_start) --s;
  while (e < chars && !attrs[e].is_word_end) ++e;
  if (s == e && e < chars) ++e;
  auto toByte = [&](long c) { return int(g_utf8_offset_to_pointer(text.c_str(), c) - text.c_str()); };
  return {toByte(s), toByte(e)};
}

std::pair<int, int> TextLayout::getLineBoundary(int offset) const {
  for (const auto& m : computeLineMetrics()) {
    if (offset >= m.startIndex && offset <= m.endIndex) return {m.startIndex, m.endIndex};
  }
  return {0, int(impl_->shaped->content->text.size())};
}

namespace {

// --- painted coverage ---
//
// A paragraph of one solid colour paints as that colour composited through the coverage
// of its glyphs, drawn into an A8 mask. Its second paint at the same place in the device's
// pixel grid (a scale and a fraction of a pixel) keeps the mask, and later paints there,
// moved by whole pixels or in other colours, composite through it without running the
// glyph renderer. The first paint draws the coverage into a scratch mask, so that every
// paint of a paragraph gives the same pixels, a partial redraw the same as a full one.
// Paragraphs of more than one colour, with backgrounds, decorations, colour glyphs or
// glyphs no font has, and paints under a rotation or onto pixels off the device grid,
// go through the renderer.

struct CoverageKey {
  std::uint64_t serial = 0;
  // The device transform's scale and the fraction of a pixel the paragraph's origin
  // falls at.
  double scaleX = 0, scaleY = 0, fractionX = 0, fractionY = 0;
  bool operator==(const CoverageKey&) const = default;
};
struct CoverageKeyHash {
  std::size_t operator()(const CoverageKey& k) const {
    return platform::hashOf(k.serial, k.scaleX, k.scaleY, k.fractionX, k.fractionY);
  }
};

struct Coverage {
  cairo_surface_t* mask = nullptr;
  // The mask's top left in device pixels from the whole-pixel part of the origin.
  int left = 0, top = 0;
  std::size_t bytes = 0;
};

class CoverageCache {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t(32) << 20;
  // What an entry keeps besides its mask, so that paragraphs painted once are bounded too.
  static constexpr std::size_t kEntryBytes = 128;

  ~CoverageCache() { clear(); }

  /// The entry of `key`, made the most recent; null when there is none.
  Coverage* find(const CoverageKey& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.second);
    return &it->second.first;
  }
  /// Keeps `mask` (taken) for `key`, which has none, dropping the least recently used
  /// beyond the budget.
  void keep(const CoverageKey& key, cairo_surface_t* mask, int left, int top) {
    order_.push_front(key);
    Coverage& c = map_.emplace(key, std::make_pair(Coverage{}, order_.begin())).first->second.first;
    c.mask = mask;
    c.left = left;
    c.top = top;
    c.bytes = std::size_t(cairo_image_surface_get_stride(mask)) * std::size_t(cairo_image_surface_get_height(mask));
    bytes_ += kEntryBytes + c.bytes;
    trim(&c);
  }
  void clear() {
    for (auto& [key, entry] : map_) {
      if (entry.first.mask) cairo_surface_destroy(entry.first.mask);
    }
    map_.clear();
    order_.clear();
    bytes_ = 0;
  }
  std::size_t bytes() const { return bytes_; }
  std::uint64_t keptPaints = 0;
  // Moves on at every clear, so that paragraphs forget where they were painted before.
  std::uint64_t generation = 1;

 private:
  void trim(const Coverage* spare) {
    while (bytes_ > kMaxBytes && !order_.empty()) {
      auto it = map_.find(order_.back());
      if (&it->second.first == spare) break;
      if (it->second.first.mask) cairo_surface_destroy(it->second.first.mask);
      bytes_ -= kEntryBytes + it->second.first.bytes;
      map_.erase(it);
      order_.pop_back();
    }
  }
  std::size_t bytes_ = 0;
  std::list<CoverageKey> order_;
  std::unordered_map<CoverageKey, std::pair<Coverage, std::list<CoverageKey>::iterator>, CoverageKeyHash> map_;
};

// One A8 surface that first paints draw their coverage into, grown as needed, with its
// drawing context kept: a paragraph painted once costs no surface of its own.
class ScratchCoverage {
 public:
  ~ScratchCoverage() { release(); }
  /// A context drawing onto the top left `width` × `height` pixels, cleared.
  cairo_t* begin(int width, int height) {
    if (!surface_ || width > cairo_image_surface_get_width(surface_) || height > cairo_image_surface_get_height(surface_) ||
        cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
      const int w = surface_ ? std::max(width, cairo_image_surface_get_width(surface_)) : std::max(width, 512);
      const int h = surface_ ? std::max(height, cairo_image_surface_get_height(surface_)) : std::max(height, 64);
      release();
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
      cr_ = cairo_create(surface_);
    }
    cairo_surface_flush(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    for (int y = 0; y < height; ++y) std::fill_n(data + std::ptrdiff_t(y) * stride, width, 0);
    cairo_surface_mark_dirty_rectangle(surface_, 0, 0, width, height);
    cairo_save(cr_);
    cairo_rectangle(cr_, 0, 0, width, height);
    cairo_clip(cr_);
    width_ = width;
    height_ = height;
    return cr_;
  }
  /// The pixels drawn since `begin` (valid until the next `begin`).
  detail::MaskPixels end() {
    cairo_restore(cr_);
    cairo_surface_flush(surface_);
    return {.data = cairo_image_surface_get_data(surface_),
            .width = width_,
            .height = height_,
            .stride = cairo_image_surface_get_stride(surface_),
            .imageWidth = cairo_image_surface_get_width(surface_),
            .imageHeight = cairo_image_surface_get_height(surface_)};
  }
  bool failed() const { return cairo_status(cr_) != CAIRO_STATUS_SUCCESS; }

 private:
  void release() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
  }
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int width_ = 0, height_ = 0;
};

std::mutex& coverageMutex() {
  static std::mutex m;
  return m;
}
CoverageCache& coverageCache() {
  static CoverageCache c;
  return c;
}
ScratchCoverage& scratchCoverage() {
  static ScratchCoverage s;
  return s;
}

// Whether a font has colour glyphs, asked once per font: the fonts asked about are held
// (few: the ones paragraphs were shaped with), so that no other font takes their address.
bool hasColourGlyphs(PangoFont* font) {
  static std::vector<std::pair<PangoFont*, bool>> known;
  for (const auto& [f, colour] : known) {
    if (f == font) return colour;
  }
  hb_font_t* hb = pango_font_get_hb_font(font);
  bool colour = false;
  if (hb) {
    hb_face_t* face = hb_font_get_face(hb);
    colour = hb_ot_color_has_layers(face) || hb_ot_color_has_png(face) || hb_ot_color_has_svg(face);
  }
  if (known.size() < 256) known.emplace_back(static_cast<PangoFont*>(g_object_ref(font)), colour);
  return colour;
}

// Whether the lines draw nothing but known glyphs in their runs' foreground colours.
bool paintsCoverageOnly(PangoLayout* layout) {
  if (pango_layout_get_unknown_glyphs_count(layout) > 0) return false;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    const auto* line = static_cast<const PangoLayoutLine*>(l->data);
    for (GSList* r = line->runs; r; r = r->next) {
      const auto* run = static_cast<const PangoLayoutRun*>(r->data);
      if (run->item->analysis.font && hasColourGlyphs(run->item->analysis.font)) return false;
      for (GSList* a = run->item->analysis.extra_attrs; a; a = a->next) {
        const auto* attr = static_cast<const PangoAttribute*>(a->data);
        switch (attr->klass->type) {
          case PANGO_ATTR_BACKGROUND:
          case PANGO_ATTR_SHAPE: return false;
          case PANGO_ATTR_UNDERLINE:
          case PANGO_ATTR_STRIKETHROUGH:
          case PANGO_ATTR_OVERLINE:
            if (reinterpret_cast<const PangoAttrInt*>(attr)->value != 0) return false;
            break;
          default: break;
        }
      }
    }
  }
  return true;
}

bool isWholePixel(double v) { return v == std::floor(v); }

// Draws into the scratch mask the coverage of the lines painted at `offset` under the
// transform `m`, moved by whole pixels to the mask's corner (`whole` is the whole-pixel
// part of the origin); returns the mask and that corner.
std::optional<std::tuple<detail::MaskPixels, int, int>> drawCoverage(const ShapedText& shaped,
                                                                   const std::vector<RunColours>& colours,
                                                                   const cairo_matrix_t& m, Offset offset,
                                                                   Offset whole, Offset fraction, bool clipLines) {
  // Two pixels of room for anti-aliasing beyond the measured ink.
  const Rect b = shaped.inkBounds;
  const int left = int(std::floor(fraction.dx + m.xx * b.left)) - 2;
  int top = int(std::floor(fraction.dy + m.yy * b.top)) - 2;
  const int right = int(std::ceil(fraction.dx + m.xx * b.right)) + 2;
  int bottom = int(std::ceil(fraction.dy + m.yy * b.bottom)) + 2;
  if (clipLines) {
    // Nothing is drawn beyond the shown lines: the mask ends with them.
    top = std::max(top, int(std::floor(fraction.dy)));
    bottom = std::min(bottom, int(std::ceil(fraction.dy + m.yy * shaped.height)));
    if (bottom <= top) bottom = top + 1;
  }
  if (right - left > 8192 || bottom - top > 8192) return std::nullopt;
  cairo_t* mc = scratchCoverage().begin(right - left, bottom - top);
  // The same user coordinates as the paint, moved by whole device pixels.
  cairo_matrix_t shifted = m;
  shifted.x0 = m.x0 - whole.dx - left;
  shifted.y0 = m.y0 - whole.dy - top;
  cairo_set_matrix(mc, &shifted);
  // Coverage adds up: pixman composites glyphs onto A8 quickly only when adding them.
  cairo_set_operator(mc, CAIRO_OPERATOR_ADD);
  if (clipLines) {
    cairo_rectangle(mc, offset.dx - 1e5, offset.dy, 2e5, shaped.height);
    cairo_clip(mc);
  }
  static std::vector<RunColours> opaque;
  opaque.assign(colours.begin(), colours.end());
  for (RunColours& c : opaque) c.foreground = c.foreground.withAlpha(255);
  applyColours(shaped.layout, opaque);
  cairo_move_to(mc, offset.dx + shaped.xOffset, offset.dy);
  pango_cairo_show_layout(mc, shaped.layout);
  const bool failed = scratchCoverage().failed();
  const detail::MaskPixels mask = scratchCoverage().end();
  if (failed) return std::nullopt;
  return std::tuple{mask, left, top};
}

// An A8 surface with a copy of the mask's pixels.
cairo_surface_t* copyOf(const detail::MaskPixels& mask) {
  const int width = mask.width, height = mask.height;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  const int from = mask.stride, to = cairo_image_surface_get_stride(copy);
  const unsigned char* src = mask.data;
  unsigned char* dst = cairo_image_surface_get_data(copy);
  for (int y = 0; y < height; ++y) std::copy_n(src + std::ptrdiff_t(y) * from, width, dst + std::ptrdiff_t(y) * to);
  cairo_surface_mark_dirty(copy);
  return copy;
}

// Paints `shaped` in its one colour through its coverage at this place in the pixel grid.
// False when the renderer must paint it. `clipLines`: the lines below the shown ones are
// cut off.
bool paintFromCoverage(ShapedText& shaped, const std::vector<RunColours>& colours, cairo_t* cr, Offset offset,
                       bool clipLines) {
  if (colours.empty()) return false;
  const Color colour = colours.front().foreground;
  for (const RunColours& c : colours) {
    if (c.foreground != colour) return false;
  }
  if (!shaped.coverageOnly) shaped.coverageOnly = paintsCoverageOnly(shaped.layout);
  if (!*shaped.coverageOnly) return false;
  if (colour.isTransparent()) return true;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
  if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
  cairo_surface_t* target = cairo_get_group_target(cr);
  double deviceX = 0, deviceY = 0, deviceScaleX = 1, deviceScaleY = 1;
  cairo_surface_get_device_offset(target, &deviceX, &deviceY);
  cairo_surface_get_device_scale(target, &deviceScaleX, &deviceScaleY);
  if (!isWholePixel(deviceX) || !isWholePixel(deviceY) || deviceScaleX != 1 || deviceScaleY != 1) return false;
  const Offset origin{m.xx * offset.dx + m.x0, m.yy * offset.dy + m.y0};
  if (!std::isfinite(origin.dx) || !std::isfinite(origin.dy)) return false;
  const Offset whole{std::floor(origin.dx), std::floor(origin.dy)};
  const Offset fraction = origin - whole;
  const CoverageKey key{
      .serial = shaped.serial, .scaleX = m.xx, .scaleY = m.yy, .fractionX = fraction.dx, .fractionY = fraction.dy};
  std::lock_guard lock(coverageMutex());
  CoverageCache& cache = coverageCache();
  Coverage* entry = cache.find(key);
  cairo_surface_t* kept = nullptr;
  detail::MaskPixels mask;
  int left = 0, top = 0;
  if (entry) {
    ++cache.keptPaints;
    kept = entry->mask;
    left = entry->left;
    top = entry->top;
  } else {
    auto drawn = drawCoverage(shaped, colours, m, offset, whole, fraction, clipLines);
    if (!drawn) return false;
    std::tie(mask, left, top) = *drawn;
    // A paragraph painted once keeps nothing; its second paint at the same place does.
    const std::array<double, 4> place{m.xx, m.yy, fraction.dx, fraction.dy};
    if (shaped.firstPaintGeneration == cache.generation && shaped.firstPaintPlace == place) {
      cache.keep(key, copyOf(mask), left, top);
    } else {
      shaped.firstPaintPlace = place;
      shaped.firstPaintGeneration = cache.generation;
    }
  }
  const int x = int(whole.dx) + left, y = int(whole.dy) + top;
  const bool composited =
      kept ? detail::compositeThroughMask(cr, kept, x, y, colour) : detail::compositeThroughMask(cr, mask, x, y, colour);
  if (!composited) {
    cairo_surface_t* surface =
        kept ? cairo_surface_reference(kept)
             : cairo_image_surface_create_for_data(mask.data, CAIRO_FORMAT_A8, mask.width, mask.height, mask.stride);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    detail::setSourceColor(cr, colour);
    cairo_mask_surface(cr, surface, x, y);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
  }
  return true;
}

}  // namespace

TextLayoutCacheStats textLayoutCacheStats() {
  auto s = caches().stats;
  s.entries = caches().layouts.size();
  std::lock_guard lock(coverageMutex());
  s.coveragePaints = coverageCache().keptPaints;
  s.coverageBytes = coverageCache().bytes();
  return s;
}

void clearTextLayoutCache() {
  caches().measured.reset();
  caches().layouts.clear();
  caches().shaped.clear();
  caches().intrinsics.clear();
  caches().stats = {};
  std::lock_guard lock(coverageMutex());
  coverageCache().clear();
  coverageCache().keptPaints = 0;
  ++coverageCache().generation;
}

namespace {
void paintGlyphs(ShapedText& impl, const std::vector<RunColours>& colours, cairo_t* cr, Offset offset,
                 bool clipLines) {
  applyColours(impl.layout, colours);
  cairo_save(cr);
  if (clipLines) {
    cairo_rectangle(cr, offset.dx - 1e5, offset.dy, 2e5, impl.height);
    cairo_clip(cr);
  }
  cairo_move_to(cr, offset.dx + impl.xOffset, offset.dy);
  pango_cairo_show_layout(cr, impl.layout);
  cairo_restore(cr);
}
}  // namespace

namespace detail {
namespace {
// The pixman images of the last target, mask and colour composited on this thread. They
// wrap pixels they do not own, so an image made for the same pixel address, size, stride
// and format is the same image whatever surface holds those pixels now.
struct WrappedBits {
  pixman_image_t* image = nullptr;
  void* data = nullptr;
  int width = 0, height = 0, stride = 0;
  pixman_format_code_t format{};
  ~WrappedBits() {
    if (image) pixman_image_unref(image);
  }
  pixman_image_t* wrap(pixman_format_code_t f, void* bits, int w, int h, int s) {
    if (image && data == bits && width == w && height == h && stride == s && format == f) return image;
    if (image) pixman_image_unref(image);
    image = pixman_image_create_bits(f, w, h, static_cast<uint32_t*>(bits), s);
    data = bits;
    width = w;
    height = h;
    stride = s;
    format = f;
    return image;
  }
};
struct SolidFill {
  pixman_image_t* image = nullptr;
  Color colour;
  ~SolidFill() {
    if (image) pixman_image_unref(image);
  }
  pixman_image_t* of(Color c) {
    if (image && colour == c) return image;
    if (image) pixman_image_unref(image);
    // The colour as Cairo hands a solid source to pixman: premultiplied, in 16 bits.
    const auto channel = [&](int v) { return uint16_t(double(v) / 255.0 * (c.alpha() / 255.0) * 65535.0 + 0.5); };
    const pixman_color_t solid{channel(c.red()), channel(c.green()), channel(c.blue()),
                               uint16_t(c.alpha() / 255.0 * 65535.0 + 0.5)};
    image = pixman_image_create_solid_fill(&solid);
    colour = c;
    return image;
  }
};
struct CompositeImages {
  WrappedBits target, mask;
  SolidFill source;
};
CompositeImages& compositeImages() {
  thread_local CompositeImages images;
  return images;
}
}  // namespace

bool compositeThroughMask(cairo_t* cr, cairo_surface_t* mask, int x, int y, Color colour) {
  const int width = cairo_image_surface_get_width(mask), height = cairo_image_surface_get_height(mask);
  return compositeThroughMask(cr,
                              MaskPixels{.data = cairo_image_surface_get_data(mask),
                                         .width = width,
                                         .height = height,
                                         .stride = cairo_image_surface_get_stride(mask),
                                         .imageWidth = width,
                                         .imageHeight = height},
                              x, y, colour);
}

// Cairo's own path costs more than the pixels for a mask of a few thousand.
bool compositeThroughMask(cairo_t* cr, const MaskPixels& mask, int x, int y, Color colour) {
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  if (offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY) || scaleX != 1 || scaleY != 1) return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  bool whole = clip->status == CAIRO_STATUS_SUCCESS;
  for (int i = 0; whole && i < clip->num_rectangles; ++i) {
    const cairo_rectangle_t& r = clip->rectangles[i];
    whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
            r.height == std::floor(r.height);
  }
  if (!whole) {
    cairo_rectangle_list_destroy(clip);
    return false;
  }
  cairo_surface_flush(target);
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  CompositeImages& images = compositeImages();
  pixman_image_t* dst = images.target.wrap(format == CAIRO_FORMAT_ARGB32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
                                           cairo_image_surface_get_data(target), width, height,
                                           cairo_image_surface_get_stride(target));
  pixman_image_t* coverage = images.mask.wrap(PIXMAN_a8, mask.data, mask.imageWidth, mask.imageHeight, mask.stride);
  pixman_image_t* source = images.source.of(colour);
  const int dx = int(offsetX), dy = int(offsetY);
  for (int i = 0; i < clip->num_rectangles; ++i) {
    const cairo_rectangle_t& r = clip->rectangles[i];
    // In the target's pixels.
    const int left = std::max({int(r.x), x, -dx}) + dx, top = std::max({int(r.y), y, -dy}) + dy;
    const int right = std::min({int(r.x + r.width), x + mask.width, width - dx}) + dx;
    const int bottom = std::min({int(r.y + r.height), y + mask.height, height - dy}) + dy;
    if (right <= left || bottom <= top) continue;
    pixman_image_composite32(PIXMAN_OP_OVER, source, coverage, dst, 0, 0, left - dx - x, top - dy - y, left, top,
                             right - left, bottom - top);
    cairo_surface_mark_dirty_rectangle(target, left - dx, top - dy, right - left, bottom - top);
  }
  cairo_rectangle_list_destroy(clip);
  return true;
}

void paintTextLayout(const TextLayout& layout, cairo_t* cr, Offset offset) {
  ShapedText& impl = *layout.impl().shaped;
  std::lock_guard lock(impl.paintMutex);
  const bool clipLines = impl.shownLines < pango_layout_get_line_count(impl.layout);
  if (paintFromCoverage(impl, layout.impl().colours, cr, offset, clipLines)) return;
  paintGlyphs(impl, layout.impl().colours, cr, offset, clipLines);
}

void paintTextLayoutGlyphs(const TextLayout& layout, cairo_t* cr, Offset offset) {
  ShapedText& impl = *layout.impl().shaped;
  std::lock_guard lock(impl.paintMutex);
  paintGlyphs(impl, layout.impl().colours, cr, offset, impl.shownLines < pango_layout_get_line_count(impl.layout));
}
}  // namespace detail

}  // namespace tarvik::engine

// Fontconfig and Pango keep process-wide caches for the life of the program; the leak
// checker of sanitizer builds must not count them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
         "leak:libharfbuzz.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:librsvg-2.so\n"
         "leak:libgdk_pixbuf-2.0.so\nleak:libcairo.so\n";
}
