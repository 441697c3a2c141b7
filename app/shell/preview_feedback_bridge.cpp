#include "app/shell/preview_feedback_bridge.hpp"

#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/run/preview/editor_preview_tab.hpp"

namespace tarvik {

std::vector<BuilderSelection> PreviewFeedbackBridge::selections(const std::vector<PreviewAnnotation>& annotations) {
  std::vector<BuilderSelection> out;
  out.reserve(annotations.size());
  for (const auto& annotation : annotations) {
    const PreviewSelection& element = annotation.selection;
    BuilderSelection selection{
        .number = annotation.number,
        .intent = annotation.intent == PreviewAnnotationIntent::change ? BuilderSelectionIntent::change
                                                                       : BuilderSelectionIntent::question,
        .request = annotation.note,
        .widgetType = element.widgetType,
        .text = element.text,
        .substitutedFrom = element.substitutedFrom,
    };
    if (element.location) {
      selection.sourcePath = element.location->file;
      selection.line = element.location->line;
      selection.column = element.location->column;
    }
    for (const auto& node : element.path) selection.widgetPath.push_back(node.widgetType);
    if (element.bounds) selection.bounds = BuilderSelectionBounds{element.bounds->width, element.bounds->height};
    out.push_back(std::move(selection));
  }
  return out;
}

ScreenFeedbackContext PreviewFeedbackBridge::context(const PreviewScreenInfo& screen) {
  return ScreenFeedbackContext{.appName = screen.appName,
                               .device = screen.device,
                               .viewportWidth = screen.width,
                               .viewportHeight = screen.height,
                               .theme = screen.theme};
}

std::string PreviewFeedbackBridge::text(const std::vector<PreviewAnnotation>& annotations,
                                        const PreviewScreenInfo& screen) {
  return ScreenFeedbackMessage(context(screen), selections(annotations)).text();
}

}  // namespace tarvik
