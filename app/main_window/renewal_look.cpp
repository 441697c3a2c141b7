#include "app/main_window/renewal_look.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_panel.hpp"
#include "app/views/tarvik_theme.hpp"
#include "platform/base/errors.hpp"

#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <array>
#include <map>

namespace tarvik {

namespace {

struct RenewalArtworkRow {
  std::string_view name;
  std::string_view svg;
};

// Line glyphs share the views' 24-unit grid with round strokes.
#define RENEWAL_LINE(colour)                                                                           \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" " \
  "stroke=\"" colour "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"

constexpr std::array<RenewalArtworkRow, 5> kRenewalArtwork{{
    {"logo",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
     "<rect width=\"24\" height=\"24\" rx=\"6\" fill=\"#2B3E6F\"/>"
     "<path d=\"M6.5 7.5h11M12 7.5v10\" stroke=\"#F1F5FE\" stroke-width=\"2.6\" stroke-linecap=\"round\" fill=\"none\"/>"
     "<circle cx=\"17.5\" cy=\"17\" r=\"1.8\" fill=\"#7FB8FD\"/></svg>"},
    {"titlebar-chevron", RENEWAL_LINE("#B1B5BA") "<path d=\"m6 9l6 6l6-6\"/></svg>"},
    {"titlebar-traffic",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"52\" height=\"12\" viewBox=\"0 0 52 12\">"
     "<circle cx=\"6\" cy=\"6\" r=\"6\" fill=\"#F0565C\"/><circle cx=\"26\" cy=\"6\" r=\"6\" fill=\"#E7A719\"/>"
     "<circle cx=\"46\" cy=\"6\" r=\"6\" fill=\"#35A759\"/></svg>"},
    {"titlebar-search", RENEWAL_LINE("#B1B5BA") "<circle cx=\"11\" cy=\"11\" r=\"8\"/><path d=\"m21 21l-4.3-4.3\"/></svg>"},
    {"titlebar-role-dot",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"6\" viewBox=\"0 0 6 6\">"
     "<circle cx=\"3\" cy=\"3\" r=\"3\" fill=\"#7FB8FD\"/></svg>"},
}};

#undef RENEWAL_LINE

constexpr auto kRenewalArtworkNames = [] {
  std::array<std::string_view, kRenewalArtwork.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kRenewalArtwork[i].name;
  return names;
}();

const engine::Svg& renewalPicture(std::string_view name) {
  static std::map<std::string, engine::Svg, std::less<>> cache;
  if (const auto it = cache.find(name); it != cache.end()) return it->second;
  const auto text = renewalArtwork(name);
  if (!text) throw platform::ArgumentError("name", "no such picture in assets/renewal", std::string(name));
  return cache.emplace(std::string(name), engine::Svg::fromString(std::string(*text))).first->second;
}

}  // namespace

const kit::ThemeData& RenewalTokens::theme() { return views::TarvikTheme::dark(); }

engine::TextStyle renewalTextStyle(double size, engine::FontWeight weight, engine::Color color) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.inherit = true;
  style.color = color;
  style.fontSize = size;
  style.fontWeight = weight;
  style.height = 1.4;
  style.letterSpacing = -0.01 * size;
  return style;
}

engine::WidgetRef renewalText(std::string text, RenewalTextOptions options) {
  return engine::Text({.key = options.key,
                       .text = std::move(text),
                       .style = renewalTextStyle(options.size, options.weight, options.color),
                       .textAlign = options.textAlign,
                       .softWrap = true,
                       .overflow = options.maxLines ? engine::TextOverflow::ellipsis : engine::TextOverflow::clip,
                       .maxLines = options.maxLines.value_or(0)});
}

engine::WidgetRef renewalTag(std::string text, RenewalTagOptions options) {
  return engine::Container(
      {.padding = engine::EdgeInsets::symmetric(8, 3),
       .decoration = engine::BoxDecoration{.color = options.color.withOpacity(0.13),
                                           .borderRadius = engine::BorderRadius::circular(6)},
       .child = renewalText(std::move(text), {.color = options.color, .maxLines = 1, .size = 12,
                                              .weight = engine::FontWeight::w600})});
}

engine::WidgetRef renewalPanel(engine::WidgetRef child, RenewalPanelOptions options) {
  return views::TarvikPanel(
      {.child = std::move(child), .contentInset = options.padding, .color = options.color, .radius = options.radius});
}

engine::WidgetRef renewalButton(std::string label, std::function<void()> onPressed, RenewalButtonOptions options) {
  return views::TarvikButton({.key = options.key,
                              .label = std::move(label),
                              .onPressed = std::move(onPressed),
                              .primary = options.primary,
                              .quiet = options.quiet,
                              .height = options.height,
                              .leading = std::move(options.leading)});
}

engine::WidgetRef renewalAsset(std::string_view name, double size) { return renewalAsset(name, size, size, {}); }

engine::WidgetRef renewalAsset(std::string_view name, double width, double height, engine::Key key) {
  const engine::Svg& svg = renewalPicture(name);
  return engine::ExcludeSemantics(
      {.key = std::move(key),
       .child = engine::SizedBox(
           {.width = width,
            .height = height,
            .child = engine::SvgPicture({.svg = svg, .width = width, .height = height, .fit = engine::BoxFit::fill})})});
}

std::optional<std::string_view> renewalArtwork(std::string_view name) {
  for (const RenewalArtworkRow& row : kRenewalArtwork) {
    if (row.name == name) return row.svg;
  }
  return std::nullopt;
}

std::span<const std::string_view> renewalArtworkNames() { return kRenewalArtworkNames; }

}  // namespace tarvik
