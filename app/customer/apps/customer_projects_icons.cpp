#include "app/customer/apps/customer_projects_icons.hpp"

#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <array>
#include <map>
#include <string_view>

namespace tarvik {

namespace {

struct ProjectsGlyphRow {
  std::string_view name;
  std::string_view svg;
};

#define PROJECTS_LINE(colour)                                                                          \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" " \
  "stroke=\"" colour "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
#define PROJECTS_DOT(colour)                                                                                   \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\"><circle cx=\"4\" " \
  "cy=\"4\" r=\"4\" fill=\"" colour "\"/></svg>"

constexpr std::array<ProjectsGlyphRow, 9> kProjectsGlyphs{{
    {"project-menu", PROJECTS_LINE("#B1B5BA") "<circle cx=\"12\" cy=\"12\" r=\"1\"/><circle cx=\"19\" cy=\"12\" r=\"1\"/>"
                                              "<circle cx=\"5\" cy=\"12\" r=\"1\"/></svg>"},
    {"project-edit",
     PROJECTS_LINE("#F4F5F6") "<path d=\"M21.174 6.812a1 1 0 0 0-3.986-3.987L3.842 16.174a2 2 0 0 0-.5.83l-1.321 4.352"
                              "a.5.5 0 0 0 .623.622l4.353-1.32a2 2 0 0 0 .83-.497z\"/></svg>"},
    {"project-share", PROJECTS_LINE("#F4F5F6") "<circle cx=\"18\" cy=\"5\" r=\"3\"/><circle cx=\"6\" cy=\"12\" r=\"3\"/>"
                                               "<circle cx=\"18\" cy=\"19\" r=\"3\"/>"
                                               "<path d=\"m8.59 13.51l6.83 3.98M15.41 6.51l-6.82 3.98\"/></svg>"},
    {"project-plus", PROJECTS_LINE("#90959B") "<path d=\"M5 12h14M12 5v14\"/></svg>"},
    {"browse-preview-dot", PROJECTS_DOT("#3182F6")},
    {"revision-dot", PROJECTS_DOT("#14C37E")},
    {"document", PROJECTS_LINE("#B1B5BA") "<path d=\"M15 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V7Z\"/>"
                                          "<path d=\"M14 2v4a2 2 0 0 0 2 2h4M16 13H8M16 17H8M10 9H8\"/></svg>"},
    {"x", PROJECTS_LINE("#B1B5BA") "<path d=\"M18 6L6 18M6 6l12 12\"/></svg>"},
    {"globe", PROJECTS_LINE("#14171B") "<circle cx=\"12\" cy=\"12\" r=\"10\"/>"
                                       "<path d=\"M12 2a14.5 14.5 0 0 0 0 20a14.5 14.5 0 0 0 0-20M2 12h20\"/></svg>"},
}};

#undef PROJECTS_LINE
#undef PROJECTS_DOT

const engine::Svg* projectsGlyph(std::string_view name) {
  static std::map<std::string, engine::Svg, std::less<>> cache;
  if (const auto it = cache.find(name); it != cache.end()) return &it->second;
  for (const auto& row : kProjectsGlyphs) {
    if (row.name == name) return &cache.emplace(std::string(name), engine::Svg::fromString(std::string(row.svg))).first->second;
  }
  return nullptr;
}

}  // namespace

engine::WidgetRef CustomerProjectsIcon::build(engine::BuildContext&) const {
  const engine::Svg* svg = projectsGlyph(props.name);
  return engine::ExcludeSemantics(
      {.child = engine::SizedBox({.width = props.size,
                                  .height = props.size,
                                  .child = svg ? engine::WidgetRef(engine::SvgPicture({.svg = *svg,
                                                                                       .width = props.size,
                                                                                       .height = props.size,
                                                                                       .fit = engine::BoxFit::fill}))
                                               : engine::WidgetRef{}})});
}

}  // namespace tarvik
