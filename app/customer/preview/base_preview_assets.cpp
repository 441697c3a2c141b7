#include "app/customer/preview/base_preview_assets.hpp"

#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace tarvik {

namespace {

struct BasePreviewIconAsset {
  std::string_view name;
  std::string_view glyph;   ///< Lucide name
  std::string_view colour;  ///< stroke colour of the drawing
};

// The nine phone icons, then the tablet and desktop variants the wide layout names. The
// wide forms draw the same glyphs; they stay separate assets so each form can be redrawn
// on its own.
constexpr std::array<BasePreviewIconAsset, 25> kBasePreviewIcons{{
    {"bell", "bell", "#1D2025"},
    {"home", "house", "#545961"},
    {"services", "layout-grid", "#545961"},
    {"calendar", "calendar", "#545961"},
    {"user", "user", "#545961"},
    {"phone", "phone", "#1D2025"},
    {"navigation", "navigation", "#1D2025"},
    {"message-square", "message-square", "#1D2025"},
    {"megaphone", "megaphone", "#1D2025"},
    {"chevron-small", "chevron-right", "#1D2025"},
    {"chevron-right", "chevron-right", "#6F757C"},
    {"tablet-home", "house", "#545961"},
    {"tablet-services", "layout-grid", "#545961"},
    {"tablet-calendar", "calendar", "#545961"},
    {"tablet-user", "user", "#545961"},
    {"tablet-logo", "store", "#FFFFFF"},
    {"tablet-search", "search", "#6F757C"},
    {"tablet-calendar-action", "calendar-check", "#1D2025"},
    {"desktop-logo", "store", "#FFFFFF"},
    {"desktop-search", "search", "#6F757C"},
    {"desktop-calendar", "calendar", "#1D2025"},
    {"desktop-user", "user", "#1D2025"},
    // Wide icons named without a form; the wide layout always adds one, these keep a
    // stray name drawable.
    {"logo", "store", "#FFFFFF"},
    {"search", "search", "#6F757C"},
    {"calendar-action", "calendar-check", "#1D2025"},
}};

const std::array<std::string_view, kBasePreviewIcons.size()>& iconNameList() {
  static const auto names = [] {
    std::array<std::string_view, kBasePreviewIcons.size()> out{};
    for (std::size_t i = 0; i < kBasePreviewIcons.size(); ++i) out[i] = kBasePreviewIcons[i].name;
    return out;
  }();
  return names;
}

std::string basePreviewReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Scenes drawn for the mock, 400 × 300 units; the square pictures take the middle
// 300 × 300 of the same scene.

constexpr std::string_view kShopScene =
    "<defs><linearGradient id='w' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#FBF3E8'/>"
    "<stop offset='1' stop-color='#F1E2CF'/></linearGradient><linearGradient id='s' x1='0' y1='0' x2='1' y2='1'>"
    "<stop offset='0' stop-color='#CFE6FB'/><stop offset='1' stop-color='#F4FAFF'/></linearGradient></defs>"
    "<rect width='400' height='300' fill='url(#w)'/>"
    "<rect y='222' width='400' height='78' fill='#D9B48C'/><path d='M0 222h400' stroke='#C39C72' stroke-width='3'/>"
    "<path d='M40 300l30-78M120 300l14-78M200 300v-78M280 300l-14-78M360 300l-30-78' stroke='#C9A37A' stroke-width='2'/>"
    "<rect x='36' y='46' width='150' height='120' rx='6' fill='url(#s)' stroke='#FFFFFF' stroke-width='8'/>"
    "<path d='M111 46v120M36 106h150' stroke='#FFFFFF' stroke-width='5'/>"
    "<path d='M226 0v40M300 0v52M362 0v36' stroke='#8A7560' stroke-width='2'/>"
    "<path d='M212 40h28l-6 16h-16zM286 52h28l-6 16h-16zM348 36h28l-6 16h-16z' fill='#F2C14E'/>"
    "<circle cx='226' cy='62' r='9' fill='#FFE9A8' opacity='0.8'/><circle cx='300' cy='74' r='9' fill='#FFE9A8' opacity='0.8'/>"
    "<circle cx='362' cy='58' r='9' fill='#FFE9A8' opacity='0.8'/>"
    "<rect x='222' y='96' width='150' height='8' rx='3' fill='#B78B5E'/>"
    "<rect x='232' y='76' width='18' height='20' rx='3' fill='#7DB3E8'/><rect x='258' y='70' width='14' height='26' rx='3' fill='#F29E8E'/>"
    "<rect x='282' y='80' width='22' height='16' rx='3' fill='#9CCFA4'/><rect x='316' y='72' width='16' height='24' rx='3' fill='#E8C170'/>"
    "<rect x='210' y='156' width='170' height='70' rx='8' fill='#FFFFFF'/><rect x='210' y='156' width='170' height='14' rx='6' fill='#E7D6C1'/>"
    "<rect x='236' y='186' width='54' height='26' rx='5' fill='#EFF6FF'/><rect x='300' y='186' width='54' height='26' rx='5' fill='#E5FAE8'/>"
    "<rect x='62' y='196' width='34' height='36' rx='6' fill='#C9784F'/>"
    "<path d='M79 196c-20-14-24-40-10-52c4 16 8 26 10 52zM79 196c18-16 26-40 14-54c-6 18-10 30-14 54zM79 196c-4-24 0-44 0-62"
    "c6 20 6 40 0 62z' fill='#5FA86E'/>"
    "<rect x='120' y='180' width='56' height='8' rx='4' fill='#8A6A4A'/><path d='M128 188v40M168 188v40' stroke='#8A6A4A' stroke-width='5'/>";

constexpr std::string_view kPremiumScene =
    "<defs><linearGradient id='b' x1='0' y1='0' x2='1' y2='1'><stop offset='0' stop-color='#E9E4FB'/>"
    "<stop offset='1' stop-color='#D6E4FF'/></linearGradient></defs>"
    "<rect width='400' height='300' fill='url(#b)'/><rect y='212' width='400' height='88' fill='#C9BFEA'/>"
    "<rect x='120' y='168' width='170' height='46' rx='23' fill='#FFFFFF'/><rect x='132' y='126' width='146' height='44' rx='22' fill='#F6F1FF'/>"
    "<rect x='146' y='86' width='118' height='42' rx='21' fill='#FFFFFF'/>"
    "<path d='M146 107h118M132 148h146M120 191h170' stroke='#DCD2F5' stroke-width='3'/>"
    "<rect x='300' y='150' width='34' height='64' rx='6' fill='#FFF6E0'/><path d='M317 150v-12' stroke='#6D5B3A' stroke-width='3'/>"
    "<path d='M317 138c-8-10-2-20 0-26c2 6 8 16 0 26z' fill='#F5A524'/>"
    "<path d='M70 214c0-40 20-70 48-84c-10 28-14 56-14 84zM86 214c6-34 28-56 56-62c-18 20-28 40-32 62z' fill='#6BB07A'/>"
    "<circle cx='340' cy='60' r='26' fill='#FFFFFF' opacity='0.6'/>";

constexpr std::string_view kBasicScene =
    "<defs><linearGradient id='t' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#E3F4F1'/>"
    "<stop offset='1' stop-color='#CBE8E2'/></linearGradient></defs>"
    "<rect width='400' height='300' fill='url(#t)'/><rect y='228' width='400' height='72' fill='#A9D3CA'/>"
    "<ellipse cx='200' cy='96' rx='58' ry='70' fill='#F7FBFF' stroke='#D9B48C' stroke-width='8'/>"
    "<path d='M176 62c14-8 30-8 40 0' stroke='#FFFFFF' stroke-width='6' stroke-linecap='round'/>"
    "<rect x='150' y='168' width='100' height='40' rx='14' fill='#3E5C76'/><rect x='140' y='200' width='120' height='26' rx='10' fill='#4F7391'/>"
    "<path d='M200 226v34M170 262h60' stroke='#2F4357' stroke-width='8' stroke-linecap='round'/>"
    "<rect x='290' y='150' width='60' height='78' rx='6' fill='#FFFFFF'/><rect x='300' y='162' width='14' height='24' rx='3' fill='#F29E8E'/>"
    "<rect x='320' y='158' width='12' height='28' rx='3' fill='#7DB3E8'/><rect x='300' y='196' width='40' height='8' rx='3' fill='#E4E6E7'/>"
    "<rect x='56' y='170' width='48' height='58' rx='8' fill='#FFFFFF'/><path d='M80 170c-12-20-6-40 0-50c6 10 12 30 0 50z' fill='#5FA86E'/>";

constexpr std::string_view kFirstScene =
    "<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='1'><stop offset='0' stop-color='#E8F8EA'/>"
    "<stop offset='1' stop-color='#FFF7E0'/></linearGradient></defs>"
    "<rect width='400' height='300' fill='url(#g)'/><rect y='230' width='400' height='70' fill='#CDEBD2'/>"
    "<rect x='130' y='120' width='140' height='110' rx='10' fill='#2FA45B'/><rect x='120' y='96' width='160' height='34' rx='8' fill='#3CB96A'/>"
    "<rect x='190' y='96' width='20' height='134' fill='#FFD25A'/>"
    "<path d='M200 96c-30-34-62-20-48-4c10 10 30 6 48 4zM200 96c30-34 62-20 48-4c-10 10-30 6-48 4z' fill='#FFD25A'/>"
    "<path d='M70 70l6 14l15 2l-11 10l3 15l-13-7l-13 7l3-15l-11-10l15-2zM330 56l4 9l10 1l-7 7l2 10l-9-5l-9 5l2-10l-7-7l10-1z' fill='#F5B83D'/>"
    "<circle cx='320' cy='170' r='10' fill='#F29E8E'/><circle cx='86' cy='180' r='7' fill='#7DB3E8'/><circle cx='350' cy='120' r='5' fill='#3CB96A'/>";

constexpr std::string_view kFamilyScene =
    "<defs><linearGradient id='f' x1='0' y1='0' x2='1' y2='0'><stop offset='0' stop-color='#FFEBD9'/>"
    "<stop offset='1' stop-color='#FFF6EC'/></linearGradient></defs>"
    "<rect width='400' height='300' fill='url(#f)'/><rect y='222' width='400' height='78' fill='#E9C4A0'/>"
    "<rect x='40' y='40' width='120' height='90' rx='6' fill='#FFFFFF' stroke='#E9C4A0' stroke-width='6'/>"
    "<path d='M52 118l30-36l24 26l14-14l28 24z' fill='#9CCFA4'/><circle cx='130' cy='66' r='10' fill='#F5B83D'/>"
    "<rect x='92' y='150' width='96' height='62' rx='18' fill='#E07A5F'/><rect x='82' y='196' width='116' height='30' rx='12' fill='#C8654C'/>"
    "<rect x='212' y='150' width='96' height='62' rx='18' fill='#5B8DEF'/><rect x='202' y='196' width='116' height='30' rx='12' fill='#4A76D0'/>"
    "<path d='M98 226v28M182 226v28M218 226v28M302 226v28' stroke='#7A5A40' stroke-width='7' stroke-linecap='round'/>"
    "<rect x='322' y='172' width='40' height='52' rx='8' fill='#FFFFFF'/><path d='M342 172c-14-22-6-44 0-56c6 12 14 34 0 56z' fill='#5FA86E'/>"
    "<circle cx='300' cy='70' r='22' fill='#FFFFFF' opacity='0.7'/>";

struct BasePreviewPicture {
  std::string_view name;
  std::string_view scene;
  bool square;
};

constexpr std::array<BasePreviewPicture, 7> kBasePreviewPictures{{
    {"shop", kShopScene, false},
    {"service-premium", kPremiumScene, true},
    {"service-basic", kBasicScene, true},
    {"wide-premium", kPremiumScene, false},
    {"wide-basic", kBasicScene, false},
    {"wide-first", kFirstScene, false},
    {"wide-family", kFamilyScene, false},
}};

const std::array<std::string_view, kBasePreviewPictures.size()>& pictureNameList() {
  static const auto names = [] {
    std::array<std::string_view, kBasePreviewPictures.size()> out{};
    for (std::size_t i = 0; i < kBasePreviewPictures.size(); ++i) out[i] = kBasePreviewPictures[i].name;
    return out;
  }();
  return names;
}

// Each document is parsed once and kept for the run.
const engine::Svg& parsedBasePreviewSvg(const std::string& key, const std::string& document) {
  static std::mutex guard;
  static std::map<std::string, engine::Svg, std::less<>> cache;
  std::lock_guard lock(guard);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, engine::Svg::fromString(document)).first;
  return it->second;
}

std::optional<std::string> basePreviewPictureSvg(std::string_view name) {
  const auto it = std::find_if(kBasePreviewPictures.begin(), kBasePreviewPictures.end(),
                               [&](const BasePreviewPicture& p) { return p.name == name; });
  if (it == kBasePreviewPictures.end()) return std::nullopt;
  const std::string_view box = it->square ? "50 0 300 300" : "0 0 400 300";
  const std::string_view size = it->square ? "width='300' height='300'" : "width='400' height='300'";
  std::string out = "<svg xmlns='http://www.w3.org/2000/svg' ";
  out += size;
  out += " viewBox='";
  out += box;
  out += "'>";
  out += it->scene;
  out += "</svg>";
  return out;
}

}  // namespace

std::optional<std::string> basePreviewIconSvg(std::string_view name) {
  const auto asset = std::find_if(kBasePreviewIcons.begin(), kBasePreviewIcons.end(),
                                  [&](const BasePreviewIconAsset& a) { return a.name == name; });
  if (asset == kBasePreviewIcons.end()) return std::nullopt;
  const std::string id = "lucide:" + std::string(asset->glyph);
  const auto glyph = std::find_if(kBasePreviewGlyphs.begin(), kBasePreviewGlyphs.end(),
                                  [&](const kit::BuiltinGlyph& g) { return g.id == id; });
  if (glyph == kBasePreviewGlyphs.end()) return std::nullopt;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(glyph->width) +
                    "\" height=\"" + std::to_string(glyph->height) + "\" viewBox=\"0 0 " +
                    std::to_string(glyph->width) + " " + std::to_string(glyph->height) + "\">";
  out += basePreviewReplaceAll(std::string(glyph->body), "currentColor", asset->colour);
  out += "</svg>";
  return out;
}

std::span<const std::string_view> basePreviewIconNames() { return iconNameList(); }
std::span<const std::string_view> basePreviewPhotoNames() { return pictureNameList(); }

engine::WidgetRef basePreviewIcon(std::string_view name, double size) {
  const auto document = basePreviewIconSvg(name);
  if (!document) throw platform::ArgumentError("name", "no such icon of the base preview", std::string(name));
  const engine::Svg& svg = parsedBasePreviewSvg("icon:" + std::string(name), *document);
  return engine::ExcludeSemantics(
      {.child = engine::SizedBox(
           {.width = size,
            .height = size,
            .child = engine::SvgPicture({.svg = svg, .width = size, .height = size, .fit = engine::BoxFit::contain})})});
}

engine::WidgetRef basePreviewPhoto(std::string_view name, std::optional<double> width, std::optional<double> height,
                                   double radius, std::optional<std::string> semanticsLabel) {
  const auto document = basePreviewPictureSvg(name);
  if (!document) throw platform::ArgumentError("name", "no such picture of the base preview", std::string(name));
  const engine::Svg& svg = parsedBasePreviewSvg("photo:" + std::string(name), *document);
  engine::WidgetRef picture = engine::ClipRRect(
      {.borderRadius = engine::BorderRadius::circular(radius),
       .child = engine::SizedBox(
           {.width = width,
            .height = height,
            .child = engine::SvgPicture({.svg = svg, .width = width, .height = height, .fit = engine::BoxFit::cover})})});
  if (!semanticsLabel) return engine::ExcludeSemantics({.child = std::move(picture)});
  return engine::Semantics({.properties = {.role = engine::SemanticsRole::image, .label = std::move(semanticsLabel)},
                            .excludeSemantics = true,
                            .child = std::move(picture)});
}

}  // namespace tarvik
