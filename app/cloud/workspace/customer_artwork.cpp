#include "app/cloud/workspace/customer_artwork.hpp"

#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <array>
#include <map>

namespace tarvik {

namespace {

struct CustomerArtworkRow {
  std::string_view path;
  std::string_view svg;
};

// Line glyphs in the manner of the views' icons (24-unit strokes, round ends) and the
// program's own logo; neutral marks in #B1B5BA.
#define CUSTOMER_LINE(colour)                                                                          \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" " \
  "stroke=\"" colour "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"

constexpr std::array<CustomerArtworkRow, 18> kCustomerArtwork{{
    {"packages/customer_app/assets/logo.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"38.512\" height=\"23.069\" viewBox=\"0 0 38.512 23.069\">"
     "<path d=\"M2.5 2.5h22M13.5 2.5v18\" stroke=\"#F4F5F6\" stroke-width=\"5\" stroke-linecap=\"round\" fill=\"none\"/>"
     "<circle cx=\"31.5\" cy=\"16.5\" r=\"5\" fill=\"#7FB8FD\"/></svg>"},
    {"packages/customer_app/assets/workspace-brand.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
     "<rect width=\"24\" height=\"24\" rx=\"6\" fill=\"#2B3E6F\"/>"
     "<path d=\"M6.5 7.5h11M12 7.5v10\" stroke=\"#F1F5FE\" stroke-width=\"2.6\" stroke-linecap=\"round\" fill=\"none\"/>"
     "<circle cx=\"17.5\" cy=\"17\" r=\"1.8\" fill=\"#7FB8FD\"/></svg>"},
    {"packages/customer_app/assets/workspace-chevron.svg", CUSTOMER_LINE("#B1B5BA") "<path d=\"m6 9l6 6l6-6\"/></svg>"},
    {"packages/customer_app/assets/workspace-chevron-left.svg", CUSTOMER_LINE("#B1B5BA") "<path d=\"m15 18l-6-6l6-6\"/></svg>"},
    {"packages/customer_app/assets/workspace-search.svg",
     CUSTOMER_LINE("#B1B5BA") "<circle cx=\"11\" cy=\"11\" r=\"8\"/><path d=\"m21 21l-4.3-4.3\"/></svg>"},
    {"packages/customer_app/assets/workspace-browse-guest-dot.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
     "<circle cx=\"4\" cy=\"4\" r=\"4\" fill=\"#E7A719\"/></svg>"},
    {"packages/customer_app/assets/login-spinner.svg",
     CUSTOMER_LINE("#7FB8FD") "<path d=\"M21 12a9 9 0 1 1-6.219-8.56\"/></svg>"},
    {"packages/customer_app/assets/login-external.svg",
     CUSTOMER_LINE("#F4F5F6") "<path d=\"M15 3h6v6M10 14L21 3M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6\"/></svg>"},
    {"packages/customer_app/assets/login-external-dark.svg",
     CUSTOMER_LINE("#0D1013") "<path d=\"M15 3h6v6M10 14L21 3M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6\"/></svg>"},
    {"packages/customer_app/assets/login-github.svg",
     CUSTOMER_LINE("#F4F5F6")
     "<path d=\"M15 22v-4a4.8 4.8 0 0 0-1-3.5c3 0 6-2 6-5.5c.08-1.25-.27-2.48-1-3.5c.28-1.15.28-2.35 0-3.5c0 0-1 0-3 1.5"
     "c-2.64-.5-5.36-.5-8 0C6 2 5 2 5 2c-.3 1.15-.3 2.35 0 3.5A5.4 5.4 0 0 0 4 9c0 3.5 3 5.5 6 5.5c-.39.49-.68 1.05-.85 1.65"
     "S8.93 17.38 9 18v4\"/><path d=\"M9 18c-4.51 2-5-2-7-2\"/></svg>"},
    {"packages/customer_app/assets/login-error.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
     "<circle cx=\"8\" cy=\"8\" r=\"8\" fill=\"#F0565C\"/>"
     "<path d=\"M8 4.2v4.6\" stroke=\"#0D1013\" stroke-width=\"1.8\" stroke-linecap=\"round\"/>"
     "<circle cx=\"8\" cy=\"11.6\" r=\"1.1\" fill=\"#0D1013\"/></svg>"},
    {"packages/customer_app/assets/login-done.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
     "<circle cx=\"8\" cy=\"8\" r=\"8\" fill=\"#35A759\"/>"
     "<path d=\"M4.8 8.2l2.1 2.1l4.3-4.4\" stroke=\"#0D1013\" stroke-width=\"1.8\" fill=\"none\" "
     "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>"},
    {"packages/customer_app/assets/login-current.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
     "<circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"none\" stroke=\"#4C8DF6\" stroke-width=\"2\"/>"
     "<circle cx=\"8\" cy=\"8\" r=\"3\" fill=\"#4C8DF6\"/></svg>"},
    {"packages/customer_app/assets/login-todo.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
     "<circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"none\" stroke=\"#6B7077\" stroke-width=\"1.5\"/></svg>"},
    {"packages/customer_app/assets/workspace-share-copy.svg",
     CUSTOMER_LINE("#14171B") "<rect width=\"14\" height=\"14\" x=\"8\" y=\"8\" rx=\"2\" ry=\"2\"/>"
                              "<path d=\"M4 16c-1.1 0-2-.9-2-2V4c0-1.1.9-2 2-2h10c1.1 0 2 .9 2 2\"/></svg>"},
    {"packages/customer_app/assets/workspace-share-dot.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
     "<circle cx=\"4\" cy=\"4\" r=\"4\" fill=\"#90959B\"/></svg>"},
    {"packages/customer_app/assets/workspace-share-green-dot.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
     "<circle cx=\"4\" cy=\"4\" r=\"4\" fill=\"#35A759\"/></svg>"},
    {"packages/customer_app/assets/workspace-share-globe.svg",
     CUSTOMER_LINE("#6F757C") "<circle cx=\"12\" cy=\"12\" r=\"10\"/>"
                              "<path d=\"M12 2a14.5 14.5 0 0 0 0 20a14.5 14.5 0 0 0 0-20M2 12h20\"/></svg>"},
}};

#undef CUSTOMER_LINE

}  // namespace

const engine::Svg* customerPicture(std::string_view path) {
  static std::map<std::string, engine::Svg, std::less<>> cache;
  if (const auto it = cache.find(path); it != cache.end()) return &it->second;
  const auto text = customerArtwork(path);
  if (!text) return nullptr;
  return &cache.emplace(std::string(path), engine::Svg::fromString(std::string(*text))).first->second;
}

std::optional<std::string_view> customerArtwork(std::string_view path) {
  for (const auto& row : kCustomerArtwork) {
    if (row.path == path) return row.svg;
  }
  return std::nullopt;
}

engine::WidgetRef CustomerLogo::build(engine::BuildContext&) const {
  return engine::Semantics(
      {.properties = {.label = std::string("Tarvik"), .image = true},
       .excludeSemantics = true,
       .child = engine::SizedBox(
           {.width = 44,
            .height = 44,
            .child = engine::Center({.child = engine::SvgPicture(
                                         {.svg = *customerPicture(kPath), .width = 38.512, .height = 23.069})})})});
}

engine::WidgetRef CustomerWorkspaceIcon::build(engine::BuildContext&) const {
  const double width = props.width.value_or(props.size);
  const double height = props.height.value_or(props.size);
  const engine::Svg* svg = customerPicture("packages/customer_app/assets/workspace-" + props.name + ".svg");
  return engine::ExcludeSemantics(
      {.child = engine::SizedBox(
           {.width = width,
            .height = height,
            .child = svg ? engine::WidgetRef(engine::SvgPicture(
                                              {.svg = *svg, .width = width, .height = height, .fit = engine::BoxFit::fill}))
                         : engine::WidgetRef{}})});
}

}  // namespace tarvik
