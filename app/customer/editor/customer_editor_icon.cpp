#include "app/customer/editor/customer_editor_icon.hpp"

#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <array>
#include <map>

namespace tarvik {

namespace {

struct EditorArtworkRow {
  std::string_view name;
  std::string_view svg;
};

#define EDITOR_SVG "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
#define EDITOR_LINE(colour) \
  EDITOR_SVG "fill=\"none\" stroke=\"" colour "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
#define EDITOR_SPARKLES                                                                                     \
  "<path d=\"M11.017 2.814a1 1 0 0 1 1.966 0l1.051 5.558a2 2 0 0 0 1.594 1.594l5.558 1.051a1 1 0 0 1 0 1.966l-5.558 " \
  "1.051a2 2 0 0 0-1.594 1.594l-1.051 5.558a1 1 0 0 1-1.966 0l-1.051-5.558a2 2 0 0 0-1.594-1.594l-5.558-1.051a1 1 0 " \
  "0 1 0-1.966l5.558-1.051a2 2 0 0 0 1.594-1.594zM20 2v4m2-2h-4\"/><circle cx=\"4\" cy=\"20\" r=\"2\"/></svg>"
#define EDITOR_ZAP "<path d=\"M13 2L4 14h7l-1 8l9-12h-7l1-8z\"/></svg>"

// Green for what is done, amber for warnings, the grey of secondary text otherwise.
constexpr std::array<EditorArtworkRow, 18> kEditorArtwork{{
    {"editor-step-done",
     EDITOR_SVG "fill=\"none\"><circle cx=\"12\" cy=\"12\" r=\"10\" fill=\"#1F4A35\"/>"
                "<path d=\"m7.5 12.5l3 3l6-7\" stroke=\"#5BD08A\" stroke-width=\"2.2\" stroke-linecap=\"round\" "
                "stroke-linejoin=\"round\"/></svg>"},
    {"editor-step-current",
     EDITOR_SVG "fill=\"none\"><circle cx=\"12\" cy=\"12\" r=\"9\" stroke=\"#F4F5F6\" stroke-width=\"2\"/>"
                "<circle cx=\"12\" cy=\"12\" r=\"4\" fill=\"#F4F5F6\"/></svg>"},
    {"editor-step-todo",
     EDITOR_SVG "fill=\"none\"><circle cx=\"12\" cy=\"12\" r=\"9\" stroke=\"#6B7078\" stroke-width=\"2\"/></svg>"},
    {"editor-retry", EDITOR_LINE("#F4F5F6") "<path d=\"M21 12a9 9 0 1 1-9-9c2.52 0 4.93 1 6.74 2.74L21 8\"/>"
                                            "<path d=\"M21 3v5h-5\"/></svg>"},
    {"editor-applied-dot", EDITOR_SVG "><circle cx=\"12\" cy=\"12\" r=\"12\" fill=\"#5BD08A\"/></svg>"},
    {"editor-zap", EDITOR_LINE("#5BD08A") EDITOR_ZAP},
    {"editor-warning-zap", EDITOR_LINE("#F5B544") EDITOR_ZAP},
    {"editor-history-current",
     EDITOR_SVG "><circle cx=\"12\" cy=\"12\" r=\"10\" fill=\"#1E3A5F\"/><circle cx=\"12\" cy=\"12\" r=\"5\" "
                "fill=\"#7FB8FD\"/></svg>"},
    {"editor-history-past",
     EDITOR_SVG "><circle cx=\"12\" cy=\"12\" r=\"5\" fill=\"none\" stroke=\"#6B7078\" stroke-width=\"2\"/></svg>"},
    {"editor-restore", EDITOR_LINE("#B1B5BA") "<path d=\"M3 12a9 9 0 1 0 9-9a9.75 9.75 0 0 0-6.74 2.74L3 8\"/>"
                                              "<path d=\"M3 3v5h5\"/></svg>"},
    {"code-file", EDITOR_LINE("#90959B") "<path d=\"M15 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V7z\"/>"
                                         "<path d=\"M14 2v4a2 2 0 0 0 2 2h4\"/></svg>"},
    {"code-folder", EDITOR_LINE("#90959B") "<path d=\"M20 20a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-7.9a2 2 0 0 1-1.69-.9L9.6 "
                                           "3.9A2 2 0 0 0 7.93 3H4a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2z\"/></svg>"},
    {"code-close", EDITOR_LINE("#B1B5BA") "<path d=\"M18 6L6 18M6 6l12 12\"/></svg>"},
    // The base app's start and first customisation.
    {"generate", EDITOR_LINE("#14171B") EDITOR_SPARKLES},
    // On a disabled button.
    {"generate-disabled", EDITOR_LINE("#6F757C") EDITOR_SPARKLES},
    {"create-done", EDITOR_LINE("#5BD08A") "<path d=\"M20 6L9 17l-5-5\"/></svg>"},
    {"create-phone", EDITOR_LINE("#F4F5F6") "<rect width=\"12\" height=\"20\" x=\"6\" y=\"2\" rx=\"2\" ry=\"2\"/>"
                                            "<path d=\"M12 18h.01\"/></svg>"},
    {"link", EDITOR_LINE("#F4F5F6") "<path d=\"m11 6l1.5-1.5a5 5 0 0 1 8.415 3.51A5 5 0 0 1 19.5 11.5L18 13m-5 5l-1.5 "
                                    "1.5a5 5 0 0 1-8.415-3.51A5 5 0 0 1 4.5 12.5L6 11m3 4l6-6\"/></svg>"},
}};

#undef EDITOR_SPARKLES
#undef EDITOR_ZAP
#undef EDITOR_LINE
#undef EDITOR_SVG

const engine::Svg* editorPicture(std::string_view name) {
  static std::map<std::string, engine::Svg, std::less<>> cache;
  if (auto found = cache.find(name); found != cache.end()) return &found->second;
  const auto text = customerEditorArtwork(name);
  if (!text) return nullptr;
  return &cache.emplace(std::string(name), engine::Svg::fromString(std::string(*text))).first->second;
}

}  // namespace

std::optional<std::string_view> customerEditorArtwork(std::string_view name) {
  for (const auto& row : kEditorArtwork) {
    if (row.name == name) return row.svg;
  }
  return std::nullopt;
}

engine::WidgetRef CustomerEditorIcon::build(engine::BuildContext&) const {
  const engine::Svg* svg = editorPicture(props.name);
  return engine::ExcludeSemantics(
      {.child = engine::SizedBox(
           {.width = props.size,
            .height = props.size,
            .child = svg ? engine::WidgetRef(engine::SvgPicture(
                               {.svg = *svg, .width = props.size, .height = props.size, .fit = engine::BoxFit::fill}))
                         : engine::WidgetRef{}})});
}

}  // namespace tarvik
