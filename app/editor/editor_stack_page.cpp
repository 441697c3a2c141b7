#include "app/editor/editor_stack_page.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/alert.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_tab_chip.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarvik {

namespace editor_stack_detail {

using engine::WidgetList;
using engine::WidgetRef;

const std::string* pathKeyOf(const EditorTabData& tab) {
  const auto* file = std::get_if<EditorFileTabId>(&tab.id);
  return file ? &file->pathKey : nullptr;
}

engine::Color tokenColor(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

engine::Key key(std::string name) { return engine::ValueKey(std::move(name)); }

}  // namespace editor_stack_detail

std::vector<EditorTabBadge> editorTabBadgesOf(const EditorTabData& tab) {
  if (!editor_stack_detail::pathKeyOf(tab)) return {};
  const std::string part = keyPartOf(tab.id);
  std::vector<EditorTabBadge> badges;
  if (tab.isDirty) badges.push_back({"●", "저장되지 않음", "tarvik.editor.tab_dirty_badge." + part});
  const char* label = nullptr;
  switch (tab.externalChange) {
    case DocumentExternalChange::none: break;
    case DocumentExternalChange::modified: label = "디스크에서 바뀜"; break;
    case DocumentExternalChange::deleted: label = "디스크에서 삭제됨"; break;
    case DocumentExternalChange::renamed: label = "디스크에서 이름이 바뀜"; break;
  }
  if (label) badges.push_back({"⟳", label, "tarvik.editor.tab_external_change_badge." + part});
  return badges;
}

std::optional<EditorBannerText> editorExternalChangeBannerOf(const EditorTabData& tab) {
  const std::string* path = editor_stack_detail::pathKeyOf(tab);
  if (!path || tab.externalChange == DocumentExternalChange::none) return std::nullopt;
  const std::string name = path->substr(path->rfind('/') == std::string::npos ? 0 : path->rfind('/') + 1);
  EditorBannerText text;
  switch (tab.externalChange) {
    case DocumentExternalChange::none: return std::nullopt;
    case DocumentExternalChange::modified:
      text.title = "디스크에서 바뀌었습니다";
      text.message = "다른 곳에서 " + name + " 를 고쳤어요. " +
                     (tab.isDirty ? "저장하지 않은 내 편집이 있어요." : "디스크 내용을 확인해 주세요.");
      break;
    case DocumentExternalChange::deleted:
      text.title = "디스크에서 삭제되었습니다";
      text.message = *path + " 파일이 디스크에서 삭제됐어요. 현재 편집 내용은 그대로 있어요.";
      break;
    case DocumentExternalChange::renamed:
      text.title = "디스크에서 이름이 바뀌었습니다";
      text.message = *path + " 파일의 이름이나 위치가 바뀌었어요. 현재 편집 내용은 그대로 있어요.";
      break;
  }
  if (tab.reloadFailure) text.message += " 다시 읽지 못했습니다: " + *tab.reloadFailure;
  return text;
}

bool isPermissionSaveFailure(std::string_view error) {
  static constexpr std::array<std::string_view, 6> kPermission{"permission denied", "permission denied.",
                                                               "access is denied",  "access is denied.",
                                                               "권한이 없습니다",   "쓰기 권한이 없어요"};
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!error.empty() && blank(error.front())) error.remove_prefix(1);
  while (!error.empty() && blank(error.back())) error.remove_suffix(1);
  std::string lower(error);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return std::find(kPermission.begin(), kPermission.end(), lower) != kPermission.end();
}

std::optional<EditorBannerText> editorSaveFailureBannerOf(const EditorTabData& tab) {
  const std::string* path = editor_stack_detail::pathKeyOf(tab);
  if (!path || !tab.saveFailure) return std::nullopt;
  if (isPermissionSaveFailure(*tab.saveFailure)) {
    return EditorBannerText{"저장 실패: 쓰기 권한이 없어요",
                            *path + " 를 저장하지 못했어요. 폴더 권한을 확인한 뒤 다시 시도하세요. 편집한 내용은 그대로 있어요."};
  }
  return EditorBannerText{"저장 실패: " + *tab.saveFailure, *path + " 를 저장하지 못했어요. 편집한 내용은 그대로 있어요."};
}

namespace editor_stack_detail {

std::function<void()> bindPath(const std::function<void(const std::string&)>& callback, const std::string& pathKey) {
  if (!callback) return nullptr;
  return [callback, pathKey] { callback(pathKey); };
}

WidgetRef badgeView(engine::BuildContext& context, const EditorTabBadge& badge) {
  engine::TextStyle style;
  style.fontSize = 11;
  style.color = tokenColor(context, badge.glyph == "●" ? CoreColorToken::onSurface : CoreColorToken::tertiary);
  return engine::Semantics({.properties = {.label = badge.label},
                            .child = engine::ExcludeSemantics(
                                {.child = engine::Text({.key = key(badge.key), .text = badge.glyph, .style = style})})});
}

WidgetRef tabChip(engine::BuildContext& context, const TarvikEditorStackPage::Props& p, int index, bool selected) {
  const EditorTabData& tab = p.tabs[static_cast<std::size_t>(index)];
  const std::string part = keyPartOf(tab.id);
  engine::WidgetList trailing;
  for (const EditorTabBadge& badge : editorTabBadgesOf(tab)) trailing.push_back(badgeView(context, badge));
  WidgetRef leading;
  if (std::holds_alternative<EditorToolTabId>(tab.id)) {
    leading = kit::Icon({.name = {"lucide", "globe"},
                         .style = CoreIconStyle{.size = 14, .color = CoreColor(CoreColorToken::onSurfaceVariant)}});
  }
  WidgetRef chip = views::TarvikTabChip(
      {.key = key("tarvik.editor.tab." + part),
       .label = tab.title,
       .selected = selected,
       .onTap = p.onSelectTab ? std::function<void()>([cb = p.onSelectTab, index] { cb(index); }) : nullptr,
       .onClose = p.onCloseTab ? std::function<void()>([cb = p.onCloseTab, id = tab.id] { cb(id); }) : nullptr,
       .leading = leading,
       .trailing = std::move(trailing),
       .closeKey = key("tarvik.editor.tab_close_button." + part),
       .closeLabel = "탭 닫기",
       .closeTooltip = "탭 닫기",
       .maxLabelWidth = 220,
       .variant = views::TarvikTabChipVariant::editor});
  if (p.dnd) {
    chip = DraggableTab({.tabId = tab.id, .title = tab.title, .index = index, .dnd = *p.dnd, .child = chip});
  }
  return engine::Align({.alignment = engine::Alignment::topLeft(), .child = chip});
}

WidgetRef tabStrip(engine::BuildContext& context, const TarvikEditorStackPage::Props& p, int active) {
  const auto props = std::make_shared<TarvikEditorStackPage::Props>(p);
  const int count = static_cast<int>(p.tabs.size());
  WidgetRef list = engine::ListView(
      {.key = key("tarvik.editor.tab_strip"),
       .scrollDirection = engine::Axis::horizontal,
       .itemCount = count,
       .itemBuilder = [props, active](engine::BuildContext& c, int i) { return tabChip(c, *props, i, i == active); }});
  std::optional<engine::BorderSide> top;
  if (p.dnd && p.dnd->isSplit) {
    const engine::Color primary = tokenColor(context, CoreColorToken::primary);
    top = engine::BorderSide{p.dnd->isActiveGroup ? primary : primary.withOpacity(0), 2};
  }
  engine::Border border{.bottom = {tokenColor(context, CoreColorToken::surfaceContainerHigh), 1}};
  if (top) border.top = *top;
  WidgetRef strip = engine::Container(
      {.decoration = engine::BoxDecoration{.color = tokenColor(context, CoreColorToken::surface), .border = border},
       .constraints = engine::BoxConstraints::tightFor(std::nullopt, 40),
       .child = engine::Semantics({.properties = {.role = engine::SemanticsRole::tabList, .label = "에디터 탭"}, .container = true, .child = list})});
  if (p.dnd) {
    strip = TabStripDropTarget({.key = key("tarvik.editor.tab_strip_drop_target." + std::to_string(p.dnd->groupId)),
                                .dnd = *p.dnd,
                                .tabCount = count,
                                .child = strip});
  }
  return strip;
}

WidgetRef bannerButton(std::string label, std::string viewKey, std::function<void()> onPressed, bool quiet) {
  return views::TarvikButton(
      {.key = key(std::move(viewKey)), .label = std::move(label), .onPressed = std::move(onPressed), .quiet = quiet, .height = 32});
}

WidgetRef externalChangeBanner(const TarvikEditorStackPage::Props& p, const EditorTabData& tab) {
  const auto text = editorExternalChangeBannerOf(tab);
  if (!text) return nullptr;
  const std::string& path = *pathKeyOf(tab);
  WidgetList actions;
  if (tab.externalChange == DocumentExternalChange::modified) {
    actions.push_back(bannerButton("디스크에서 다시 읽기", "tarvik.editor.reload_from_disk_button", bindPath(p.onReload, path), false));
  }
  actions.push_back(bannerButton("내 편집 유지", "tarvik.editor.keep_my_edits_button", bindPath(p.onKeepMyEdits, path), true));
  return views::TarvikAlert({.key = key("tarvik.editor.external_change_banner"),
                             .title = text->title,
                             .message = text->message,
                             .tone = views::TarvikAlertTone::warning,
                             .action = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                    .spacing = 4,
                                                    .children = std::move(actions)})});
}

WidgetRef saveFailureBanner(const TarvikEditorStackPage::Props& p, const EditorTabData& tab) {
  const auto text = editorSaveFailureBannerOf(tab);
  if (!text) return nullptr;
  const std::string& path = *pathKeyOf(tab);
  return kit::Tooltip(
      {.message = *tab.saveFailure,
       .child = views::TarvikAlert(
           {.key = key("tarvik.editor.save_failure_banner"),
            .title = text->title,
            .message = text->message,
            .tone = views::TarvikAlertTone::danger,
            .action = bannerButton("다시 시도", "tarvik.editor.save_retry_button", bindPath(p.onRetrySave, path), false)})});
}

WidgetRef emptyState(engine::BuildContext& context, const TarvikEditorStackPage::Props& p) {
  return engine::Container(
      {.key = key("tarvik.editor.empty_state"),
       .padding = engine::EdgeInsets::only(0, 10, 0, 0),
       .color = tokenColor(context, CoreColorToken::surfaceContainerLowest),
       .child = engine::SingleChildScrollView(
           {.child = engine::Center(
                {.child = engine::ConstrainedBox(
                     {.constraints = engine::BoxConstraints{.maxWidth = 400},
                      .child = kit::EmptyState(
                          {.title = engine::Text("열린 파일 없음"),
                           .description = engine::Text("왼쪽 탐색기에서 파일을 고르면 여기에 열려요"),
                           .tone = CoreEmptyStateTone::neutral,
                           .icon = kit::Icon({.name = {"lucide", "search"}}),
                           .action = views::TarvikButton({.key = key("tarvik.editor.empty_state_open_file_button"),
                                                          .label = "파일 열기…",
                                                          .onPressed = p.onOpenFile,
                                                          .height = 32})})})})})});
}

WidgetRef body(engine::BuildContext& context, const TarvikEditorStackPage::Props& p, const EditorTabData& tab) {
  return std::visit(
      [&](const auto& b) -> WidgetRef {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, EditorTabUnreadable>) {
          return engine::Padding({.padding = engine::EdgeInsets::all(16),
                                  .child = engine::Align({.alignment = engine::Alignment::topCenter(),
                                                          .child = kit::Alert({.key = key("tarvik.editor.read_failure_alert"),
                                                                               .title = "파일을 읽을 수 없습니다",
                                                                               .description = b.message,
                                                                               .variant = CoreAlertVariant::destructive})})});
        } else if constexpr (std::is_same_v<B, EditorTabWidget>) {
          return engine::KeyedSubtree({.key = key("tarvik.editor.widget." + keyPartOf(tab.id)), .child = b.view});
        } else if constexpr (std::is_same_v<B, EditorTabLoading>) {
          return engine::Center({.child = kit::Loading({.key = key("tarvik.editor.loading")})});
        } else {
          const std::string* path = pathKeyOf(tab);
          EditorBodyRequest request{.tabId = tab.id,
                                    .controller = b.controller,
                                    .revealedLine = b.revealedLine,
                                    .languageId = tab.languageId.value_or("plaintext"),
                                    .focusNode = p.editorFocusNode,
                                    .semanticTokenSink = p.semanticTokenSink};
          if (path && p.documentAddressOf) request.documentAddress = p.documentAddressOf(*path);
          if (path) {
            if (auto it = p.gutterDiagnostics.find(*path); it != p.gutterDiagnostics.end()) request.gutterMarks = it->second;
          }
          WidgetRef view = p.editorBody ? p.editorBody(context, request)
                                        : engine::ColoredBox({.color = tokenColor(context, CoreColorToken::surface)});
          return engine::KeyedSubtree({.key = key("tarvik.editor.body"), .child = view});
        }
      },
      tab.body);
}

/// The group's web editor, and above it the body of an active tab that is not a ready file.
WidgetRef webBody(engine::BuildContext& context, const TarvikEditorStackPage::Props& p, const EditorTabData& active) {
  WebEditorBodyRequest request{.focusNode = p.editorFocusNode, .gutterDiagnostics = p.gutterDiagnostics};
  for (const EditorTabData& tab : p.tabs) {
    const auto* ready = std::get_if<EditorTabReady>(&tab.body);
    const std::string* path = pathKeyOf(tab);
    if (!ready || !path) continue;
    if (auto filePath = p.webDocumentPathOf(*path)) {
      // The web editor keeps its own model of the text: the code control's copy goes.
      if (ready->controller) ready->controller->dropControlText();
      request.documents.push_back({*path, *filePath, ready->controller});
      if (&tab == &active) request.activePath = *path;
    }
  }
  WidgetRef surface = engine::KeyedSubtree({.key = key("tarvik.editor.body"), .child = p.webEditorBody(context, request)});
  // One shape either way, so the surface keeps its page while it is hidden.
  WidgetList layers{engine::Offstage({.offstage = !request.activePath, .child = surface})};
  if (!request.activePath) {
    layers.push_back(
        engine::ColoredBox({.color = tokenColor(context, CoreColorToken::surface), .child = body(context, p, active)}));
  }
  return engine::Stack({.fit = engine::StackFit::expand, .children = std::move(layers)});
}

WidgetRef buildPage(engine::BuildContext& context, const TarvikEditorStackPage::Props& p) {
  const int count = static_cast<int>(p.tabs.size());
  const bool inRange = p.activeIndex >= 0 && p.activeIndex < count;
  const int active = inRange ? p.activeIndex : 0;
  WidgetList column{tabStrip(context, p, inRange ? active : -1)};
  if (p.activityStrip) column.push_back(p.activityStrip);
  WidgetRef slot;
  if (count == 0) {
    slot = emptyState(context, p);
  } else {
    const EditorTabData& tab = p.tabs[static_cast<std::size_t>(active)];
    if (const std::string* path = pathKeyOf(tab); path && p.taskFileMarksOf) {
      std::vector<views::TarvikTaskFileMark> marks = p.taskFileMarksOf(*path);
      if (!marks.empty()) {
        column.push_back(views::TarvikTaskFileBanner({.marks = std::move(marks),
                                                      .onShowTask = p.onShowTask,
                                                      .onClose = bindPath(p.onDismissTaskMarks, *path)}));
      }
    }
    if (WidgetRef banner = externalChangeBanner(p, tab)) column.push_back(banner);
    if (WidgetRef banner = saveFailureBanner(p, tab)) column.push_back(banner);
    slot = p.webDocumentPathOf && p.webEditorBody ? webBody(context, p, tab) : body(context, p, tab);
  }
  if (p.dnd) {
    slot = BodyDropTarget({.key = key("tarvik.editor.body_drop_target." + std::to_string(p.dnd->groupId)),
                           .dnd = *p.dnd,
                           .tabCount = count,
                           .child = slot});
  }
  column.push_back(engine::Expanded({.child = engine::KeyedSubtree({.key = key("tarvik.editor.body_slot"), .child = slot})}));
  return engine::ColoredBox(
      {.color = tokenColor(context, CoreColorToken::surface),
       .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(column)})});
}

}  // namespace editor_stack_detail

engine::WidgetRef TarvikEditorStackPage::build(engine::BuildContext& context) const {
  return editor_stack_detail::buildPage(context, props);
}

}  // namespace tarvik
