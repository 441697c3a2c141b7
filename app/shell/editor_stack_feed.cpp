#include "app/shell/editor_stack_feed.hpp"

#include "platform/base/overloaded.hpp"

namespace tarvik {

std::map<std::string, TarvikGutterDiagnostics> gutterDiagnosticsOf(const std::vector<TarvikProblemEntryRef>& entries) {
  std::map<std::string, TarvikGutterDiagnostics> marks;
  for (const auto& entry : entries) {
    if (!entry) continue;
    TarvikGutterSeverity severity;
    if (entry->severity == TarvikProblemSeverity::error) {
      severity = TarvikGutterSeverity::error;
    } else if (entry->severity == TarvikProblemSeverity::warning) {
      severity = TarvikGutterSeverity::warning;
    } else {
      continue;
    }
    auto& lines = marks[entry->path];
    const int line = entry->line - 1;
    if (const auto held = lines.find(line); held != lines.end() && held->second.severity == TarvikGutterSeverity::error) {
      continue;
    }
    lines[line] = TarvikGutterDiagnostic{severity, entry->message};
  }
  return marks;
}

std::optional<EditorSplitDirection> splitDirectionOf(EditorDropZone zone) {
  switch (zone) {
    case EditorDropZone::center:
      return std::nullopt;
    case EditorDropZone::left:
      return EditorSplitDirection::left;
    case EditorDropZone::right:
      return EditorSplitDirection::right;
    case EditorDropZone::up:
      return EditorSplitDirection::up;
    case EditorDropZone::down:
      return EditorSplitDirection::down;
  }
  return std::nullopt;
}

std::string previewToolTabTitle(const PreviewRunState& state) {
  const std::string prefix = "미리보기 · ";
  return prefix + std::visit(platform::Overloaded{
                                 [](const PreviewShowing& showing) {
                                   std::string_view url = showing.url;
                                   if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
                                     url.remove_prefix(scheme + 3);
                                   }
                                   return std::string(url.substr(0, url.find_first_of("/?#")));
                                 },
                                 [](const PreviewFailed&) { return std::string("실행 실패"); },
                                 [](const PreviewEnded&) { return std::string("러너 종료"); },
                                 [](const PreviewWaiting&) { return std::string("주소 대기"); },
                                 [](const PreviewIdle&) { return std::string("주소 없음"); },
                             },
                             state);
}

EditorSessionEvent editorDropEvent(const EditorTabDrop& drop) {
  if (drop.split) {
    return SplitTabRequested{drop.tab, drop.targetGroupId, *drop.split, drop.sourceGroupId, drop.copy};
  }
  return MoveTabRequested{drop.tab, drop.targetGroupId, drop.sourceGroupId, drop.index, drop.copy};
}

awaitable<void> dropEditorTab(EditorTabDrop drop, std::function<awaitable<void>(std::string path, int groupId)> handOver,
                              std::function<EditorSessionBloc*()> session) {
  const auto* file = std::get_if<EditorFileTabId>(&drop.tab);
  if (file && handOver && (drop.split || drop.targetGroupId != drop.sourceGroupId)) {
    co_await handOver(file->pathKey, drop.sourceGroupId);
  }
  auto* live = session();
  if (!live || live->isClosed()) co_return;
  live->add(editorDropEvent(drop));
}

}  // namespace tarvik
