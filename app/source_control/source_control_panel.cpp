#include "app/source_control/source_control_panel.hpp"

#include "app/source_control/change_badges.hpp"
#include "app/source_control/git_unavailable_notice.hpp"
#include "app/source_control/git_workspace_controller.hpp"
#include "app/source_control/git_write_messages.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_virtual_list.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/painting/image.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace tarvik {
namespace source_control_panel_detail {
namespace {

using engine::BuildContext;
using engine::WidgetRef;

constexpr const char* kLineSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 24 24\" fill=\"none\" "
    "stroke=\"%s\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">%s</svg>";
constexpr const char* kRefreshPath =
    "<path d=\"M3 12a9 9 0 0 1 9-9a9.75 9.75 0 0 1 6.74 2.74L21 8\"/><path d=\"M21 3v5h-5\"/>"
    "<path d=\"M21 12a9 9 0 0 1-9 9a9.75 9.75 0 0 1-6.74-2.74L3 16\"/><path d=\"M8 16H3v5\"/>";
constexpr const char* kFilePath =
    "<path d=\"M6 22a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h8l6 6v12a2 2 0 0 1-2 2z\"/><path d=\"M14 2v6h6\"/>";

/// The panel's own pictures: the refresh glyph for dark and light surfaces, and the file
/// glyph of light surfaces (dark ones use the workspace's file picture).
std::string panelArtworkSvg(std::string_view path) {
  const auto svg = [](const char* colour, const char* body) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, kLineSvg, colour, body);
    return std::string(buffer);
  };
  if (path == "assets/workspace/source-control-refresh.svg") return svg("#B1B5BA", kRefreshPath);
  if (path == "assets/workspace/source-control-refresh-light.svg") return svg("#4E5968", kRefreshPath);
  if (path == "assets/workspace/source-control-file-light.svg") return svg("#4E5968", kFilePath);
  return {};
}

WidgetRef panelPicture(const std::string& path, double size) {
  const auto own = panelArtworkSvg(path);
  if (own.empty()) return views::tarvikArtworkPicture(path, size, size);
  static std::map<std::string, engine::Svg, std::less<>> parsed;
  auto it = parsed.find(path);
  if (it == parsed.end()) it = parsed.emplace(path, engine::Svg::fromString(own)).first;
  return engine::ExcludeSemantics({.child = engine::SvgPicture({.svg = it->second, .width = size, .height = size})});
}

engine::Color tokenColor(BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

bool lightSurface(BuildContext& context) { return tokenColor(context, CoreColorToken::surface).computeLuminance() > 0.5; }

engine::TextStyle textStyle(BuildContext& context, double size, engine::FontWeight weight, CoreColorToken colour) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.fontSize = size;
  style.fontWeight = weight;
  style.color = tokenColor(context, colour);
  return style;
}

engine::Key key(std::string text) { return engine::ValueKey(std::move(text)); }

std::string baseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

WidgetRef squareIconButton(engine::Key k, WidgetRef glyph, std::string tooltip, std::function<void()> onPressed,
                           double side) {
  WidgetRef button = kit::Button({.key = std::move(k),
                                  .child = std::move(glyph),
                                  .onPressed = std::move(onPressed),
                                  .variant = CoreButtonVariant::ghost,
                                  .size = CoreComponentSize::sm,
                                  .shape = CoreButtonShape::square,
                                  .style = CoreButtonStyle{.height = side, .width = side, .padding = CoreEdgeInsets::all(0)}});
  return kit::Tooltip({.message = tooltip,
                       .child = engine::Semantics({.properties = {.label = tooltip, .button = true}, .child = button})});
}

/// A captioned button of the kit, which follows the theme (the product's own buttons are
/// drawn for dark surfaces only).
WidgetRef textButton(engine::Key k, std::string label, std::function<void()> onPressed, CoreButtonVariant variant,
                     double height) {
  return kit::Button({.key = std::move(k),
                      .child = engine::Text({.text = std::move(label), .softWrap = false, .maxLines = 1}),
                      .onPressed = std::move(onPressed),
                      .variant = variant,
                      .size = CoreComponentSize::sm,
                      .style = CoreButtonStyle{.height = height}});
}

WidgetRef header(BuildContext& context, const TarvikSourceControlPanel::Props& p) {
  engine::WidgetList children{engine::Expanded(
      {.child = engine::Text({.key = key("tarvik.source_control.title"),
                              .text = p.title,
                              .style = textStyle(context, 13, engine::FontWeight::w600, CoreColorToken::onSurface),
                              .overflow = engine::TextOverflow::ellipsis,
                              .maxLines = 1})})};
  for (const auto& action : p.actions) children.push_back(action);
  if (p.busy) {
    children.push_back(engine::SizedBox(
        {.key = key("tarvik.source_control.refreshing"),
         .width = 14,
         .height = 14,
         .child = kit::Loading({.tone = CoreLoadingTone::neutral, .style = CoreLoadingStyle{.size = 14}})}));
  }
  const std::string refreshAsset = lightSurface(context) ? "assets/workspace/source-control-refresh-light.svg"
                                                         : "assets/workspace/source-control-refresh.svg";
  std::function<void()> onRefresh = p.busy ? nullptr : p.onRefresh;
  children.push_back(squareIconButton(key("tarvik.source_control.refresh_button"), panelPicture(refreshAsset, 16),
                                      "새로 고침", std::move(onRefresh), 28));
  return engine::Padding({.padding = engine::EdgeInsets::fromLTRB(12, 6, 8, 6),
                          .child = engine::Row({.spacing = 6, .children = std::move(children)})});
}

WidgetRef emptyState(const char* k, std::string title, WidgetRef description, std::string action,
                     const std::function<void()>& onRefresh) {
  // Centred in the panel, and scrolled where a short panel or large text cannot hold it.
  WidgetRef state = engine::Center(
      {.child = kit::EmptyState(
           {.key = key(k),
            .title = engine::Text({.text = std::move(title), .textAlign = engine::TextAlign::center}),
            .description = std::move(description),
            .variant = CoreEmptyStateVariant::compact,
            .icon = kit::Icon({.name = {"lucide", "search"}, .style = CoreIconStyle{.size = 16}}),
            .action = textButton(key("tarvik.source_control.empty_state_action"), std::move(action), onRefresh,
                                 CoreButtonVariant::secondary, 32)})});
  return engine::LayoutBuilder({.builder = [state](BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
    return engine::SingleChildScrollView(
        {.child = engine::ConstrainedBox({.constraints = {.minHeight = std::isfinite(c.maxHeight) ? c.maxHeight : 0.0}, .child = state})});
  }});
}

WidgetRef emptyState(const char* k, std::string title, std::string text, std::string action,
                     const std::function<void()>& onRefresh) {
  return emptyState(k, std::move(title), engine::Text({.text = std::move(text), .textAlign = engine::TextAlign::center}),
                    std::move(action), onRefresh);
}

/// What went wrong in words, and under it the command that mends it, selectable so that it
/// can be copied into a terminal.
WidgetRef unavailableDescription(BuildContext& context, const GitUnavailableNotice& notice) {
  engine::WidgetRef text = engine::Text({.text = notice.text, .textAlign = engine::TextAlign::center});
  if (!notice.command) return text;
  engine::WidgetRef command = engine::DecoratedBox(
      {.key = key("tarvik.source_control.unavailable.command"),
       .decoration = engine::BoxDecoration{.color = tokenColor(context, CoreColorToken::surfaceContainerHigh),
                                           .borderRadius = engine::BorderRadius::circular(6)},
       .child = engine::Padding(
           {.padding = engine::EdgeInsets::symmetric(8, 6),
            .child = kit::SelectableText(
                {.text = *notice.command,
                 .style = CoreSelectableTextStyle{.textStyle = CoreTextStyle{
                                                      .token = CoreTextStyleToken::codeXs,
                                                      .fontFamily = std::string(views::kTarvikGeistMono),
                                                      .color = CoreColor(CoreColorToken::onSurface)}}})})});
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 8,
                         .children = {std::move(text), std::move(command)}});
}

double rowHeightOf(BuildContext& context) {
  return std::max(28.0, 1.75 * 12 * engine::MediaQuery::of(context).textScaleFactor);
}

WidgetRef changeRow(BuildContext& context, const TarvikSourceControlPanel::Props& p, const GitChangeEntry& entry,
                    bool sharedName, double height) {
  const bool light = lightSurface(context);
  WidgetRef glyph = entry.isDirectory
                        ? views::tarvikArtworkPicture("assets/workspace/folder-closed.svg", 14, 14)
                        : panelPicture(light ? "assets/workspace/source-control-file-light.svg" : "assets/workspace/file.svg", 14);
  engine::WidgetList label{engine::Flexible(
      {.child = engine::Text({.text = baseNameOf(entry.path),
                              .style = textStyle(context, 12, engine::FontWeight::w400, CoreColorToken::onSurface),
                              .softWrap = false,
                              .overflow = engine::TextOverflow::ellipsis,
                              .maxLines = 1})})};
  if (sharedName) {
    label.push_back(engine::Flexible(
        {.child = engine::Text({.text = directoryOf(entry.path),
                                .style = textStyle(context, 11, engine::FontWeight::w400, CoreColorToken::onSurfaceSubtle),
                                .softWrap = false,
                                .overflow = engine::TextOverflow::ellipsis,
                                .maxLines = 1})}));
  }
  const bool selected = p.selectedPath && *p.selectedPath == entry.path;
  const bool pressable = entry.kind != GitChangeKind::deleted && !entry.isDirectory && p.onOpen;
  WidgetRef content = engine::Padding(
      {.padding = engine::EdgeInsets::symmetric(8, 0),
       .child = engine::Row({.spacing = 6,
                             .children = {glyph, engine::Expanded({.child = engine::Row({.spacing = 6, .children = std::move(label)})}),
                                          TarvikChangeStatusBadge({.status = changeStatusOf(entry.kind),
                                                                   .style = compactChangeBadgeStyle()})}})});
  content = engine::DecoratedBox(
      {.decoration = engine::BoxDecoration{.color = selected ? tokenColor(context, CoreColorToken::surfaceContainerHigh)
                                                             : engine::Color(0x00000000),
                                           .borderRadius = engine::BorderRadius::circular(6)},
       .child = engine::SizedBox({.height = height, .child = content})});
  if (pressable) {
    const auto path = entry.path;
    auto onOpen = p.onOpen;
    content = engine::GestureDetector({.onTap = [onOpen, path] { onOpen(path); }, .child = content});
  }
  content = kit::Tooltip(
      {.message = entry.path,
       .child = engine::Semantics({.properties = {.label = entry.path, .button = pressable}, .container = true, .child = content})});

  engine::WidgetList row{engine::Expanded({.child = content})};
  if (p.composer) {
    const bool staged = p.stagedPaths.contains(entry.path);
    std::function<void()> onStage;
    if (p.onStage) onStage = [onStage = p.onStage, path = entry.path] { onStage(path); };
    row.push_back(squareIconButton(key("tarvik.git.stage." + entry.path),
                                   kit::Icon({.name = {"lucide", staged ? "minus" : "plus"},
                                              .style = CoreIconStyle{.size = 14}}),
                                   staged ? "스테이지에서 해제" : "스테이지에 추가", std::move(onStage), 24));
  }
  return engine::Padding({.key = key("tarvik.source_control.row." + entry.path),
                          .padding = engine::EdgeInsets::symmetric(6, 0),
                          .child = engine::Row({.spacing = 2, .children = std::move(row)})});
}

WidgetRef changeList(BuildContext& context, const TarvikSourceControlPanel::Props& p,
                     const std::vector<GitChangeEntry>& entries) {
  std::map<std::string, int> names;
  for (const auto& entry : entries) ++names[baseNameOf(entry.path)];
  std::vector<bool> shared;
  shared.reserve(entries.size());
  for (const auto& entry : entries) shared.push_back(names[baseNameOf(entry.path)] > 1);
  const double height = rowHeightOf(context);

  engine::WidgetList children;
  if (p.composer) {
    children.push_back(engine::Padding(
        {.padding = engine::EdgeInsets::fromLTRB(12, 4, 12, 4),
         .child = engine::Text({.key = key("tarvik.source_control.changed_count"),
                                .text = "변경 " + std::to_string(entries.size()),
                                .style = textStyle(context, 11, engine::FontWeight::w500, CoreColorToken::onSurfaceSubtle)})}));
  }
  // The list outlives this build: it keeps its own copies of what rows are made from.
  auto props = std::make_shared<const TarvikSourceControlPanel::Props>(p);
  auto rows = std::make_shared<const std::vector<GitChangeEntry>>(entries);
  auto sharedNames = std::make_shared<const std::vector<bool>>(std::move(shared));
  children.push_back(engine::Expanded(
      {.child = views::TarvikVirtualList(
           {.key = key("tarvik.source_control.list"),
            .itemCount = static_cast<int>(entries.size()),
            .itemBuilder = [props, rows, sharedNames, height](BuildContext& c, int i) {
              return changeRow(c, *props, (*rows)[i], (*sharedNames)[i], height);
            },
            .itemExtent = height})}));
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(children)});
}

WidgetRef body(BuildContext& context, const TarvikSourceControlPanel::Props& p) {
  if (!p.status) {
    return engine::Center(
        {.child = engine::Row({.key = key("tarvik.source_control.loading"),
                               .mainAxisSize = engine::MainAxisSize::min,
                               .spacing = 8,
                               .children = {engine::SizedBox({.width = 14,
                                                              .height = 14,
                                                              .child = kit::Loading({.tone = CoreLoadingTone::neutral,
                                                                                     .style = CoreLoadingStyle{.size = 14}})}),
                                            engine::Text({.text = "변경 사항을 읽는 중…",
                                                          .style = textStyle(context, 12, engine::FontWeight::w400,
                                                                             CoreColorToken::onSurfaceVariant)})}})});
  }
  const bool canRefresh = static_cast<bool>(p.onRefresh);
  const std::function<void()> onRefresh = canRefresh ? p.onRefresh : nullptr;
  if (std::holds_alternative<GitStatusNotRepository>(*p.status)) {
    return emptyState("tarvik.source_control.not_repository", "git 저장소가 아닙니다",
                      "이 폴더는 git 으로 관리되지 않아 변경 사항을 보여 줄 수 없습니다", "다시 확인", onRefresh);
  }
  if (const auto* unavailable = std::get_if<GitStatusUnavailable>(&*p.status)) {
    return emptyState("tarvik.source_control.unavailable", "git 을 실행할 수 없습니다",
                      unavailableDescription(context, gitUnavailableNotice(unavailable->message)), "다시 시도", onRefresh);
  }
  const auto& entries = std::get<GitStatusChanges>(*p.status).entries;
  if (entries.empty()) {
    return emptyState("tarvik.source_control.clean", "변경 사항 없음", "작업 트리가 마지막 커밋과 같습니다",
                      "새로 고침", onRefresh);
  }
  return changeList(context, p, entries);
}

WidgetRef footerLine(BuildContext& context, std::string text, CoreColorToken colour, engine::Key k = {}) {
  return engine::Text({.key = std::move(k), .text = std::move(text),
                       .style = textStyle(context, 11, engine::FontWeight::w400, colour)});
}

class GitWorkspacePanelState final : public engine::State<TarvikGitWorkspacePanel> {
 public:
  void initState() override {
    listen();
    messageSubscription_ = message_.addListener([this] { setState(); });
  }

  void didUpdateWidget(const TarvikGitWorkspacePanel& old) override {
    if (old.props.controller != widget().props.controller) listen();
  }

  void dispose() override {
    weak_.invalidate();
    controllerSubscription_ = {};
    messageSubscription_ = {};
    message_.dispose();
  }

  WidgetRef build(BuildContext& context) override {
    const auto& p = widget().props;
    GitWorkspaceController* controller = p.controller;
    const bool failed = controller && controller->failure().has_value();
    const GitSnapshotRef snapshot = controller ? controller->snapshot() : nullptr;
    const bool busy = controller && (controller->writing() || controller->refreshing());
    const bool canAct = controller && !busy && !failed && snapshot;
    const bool composing = message_.value().isComposing();
    std::set<std::string> staged;
    if (snapshot) staged.insert(snapshot->stagedPaths.begin(), snapshot->stagedPaths.end());

    const auto* changes = p.status ? std::get_if<GitStatusChanges>(&*p.status) : nullptr;
    const bool showComposer =
        changes && (!changes->entries.empty() || !staged.empty() || failed || p.unsavedCount > 0);

    WidgetRef composer;
    WidgetRef footer;
    if (showComposer) {
      composer = buildComposer(context, canAct, composing, staged, snapshot);
      footer = buildFooter(context, canAct, failed, snapshot);
    }
    std::function<void(const std::string&)> onStage;
    if (canAct) {
      onStage = [weak = weak_.weak()](const std::string& path) {
        if (auto* self = weak.get()) self->stage(path);
      };
    }
    return TarvikSourceControlPanel({.status = p.status,
                                     .busy = busy,
                                     .onRefresh = p.onRefresh,
                                     .onOpen = p.onOpen,
                                     .selectedPath = p.selectedPath,
                                     .title = "소스 제어",
                                     .actions = p.actions,
                                     .composer = composer,
                                     .footer = footer,
                                     .stagedPaths = std::move(staged),
                                     .onStage = std::move(onStage)});
  }

 private:
  void listen() {
    controllerSubscription_ = {};
    auto* controller = widget().props.controller;
    if (controller && !controller->isDisposed()) {
      controllerSubscription_ = controller->addListener([this] { setState(); });
    }
  }

  // The git writes the user asks for are the controller's: they run to their end even
  // when the panel goes.
  void stage(const std::string& path) {
    auto* controller = widget().props.controller;
    if (controller) controller->start(controller->stage(path));
  }

  void push(GitSnapshotRef snapshot) {
    auto* controller = widget().props.controller;
    if (controller) controller->start(controller->push(std::move(snapshot)));
  }

  /// Commits the field's text and clears the field afterwards unless the user typed on.
  static awaitable<void> commitAndClear(platform::WeakPtr<GitWorkspacePanelState> weak,
                                        GitWorkspaceController* controller, std::string text) {
    const bool committed = co_await controller->commit(text);
    auto* self = weak.get();
    if (committed && self && self->mounted() && self->message_.text() == text) self->message_.setText("");
  }

  WidgetRef buildComposer(BuildContext& context, bool canAct, bool composing, const std::set<std::string>& staged,
                          const GitSnapshotRef& snapshot) {
    auto* controller = widget().props.controller;
    const std::string text = message_.text();
    const bool hasMessage = std::any_of(text.begin(), text.end(), [](char c) {
      return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
    });
    const bool canCommit = canAct && !composing && !staged.empty() && hasMessage && snapshot && !snapshot->hasConflicts;
    std::function<void()> onCommit;
    if (canCommit) {
      onCommit = [this, controller] {
        controller->start(commitAndClear(weak_.weak(), controller, message_.text()));
      };
    }
    const double scale = engine::MediaQuery::of(context).textScaleFactor;
    const double height = std::max(32.0, 32.0 * scale);
    return engine::Padding(
        {.padding = engine::EdgeInsets::fromLTRB(12, 0, 12, 8),
         .child = engine::Row(
             {.crossAxisAlignment = engine::CrossAxisAlignment::start,
              .spacing = 8,
              .children = {engine::Expanded({.child = engine::ConstrainedBox(
                                                 {.constraints = engine::BoxConstraints{.minHeight = height},
                                                  .child = kit::TextField({.key = key("tarvik.git.message"),
                                                                           .controller = &message_,
                                                                           .enabled = !(controller && controller->writing()),
                                                                           .hintText = std::string("커밋 메시지"),
                                                                           .size = CoreComponentSize::sm})})}),
                           textButton(key("tarvik.git.commit"), "커밋", onCommit, CoreButtonVariant::primary, 32)}})});
  }

  WidgetRef buildFooter(BuildContext& context, bool canAct, bool failed, const GitSnapshotRef& snapshot) {
    const auto& p = widget().props;
    std::string count;
    if (snapshot) {
      count = "스테이지 " + std::to_string(snapshot->stagedPaths.size()) + "개";
    } else {
      count = failed ? "스테이지 상태를 확인하지 못했어요" : "스테이지를 확인하는 중…";
    }
    engine::WidgetList first{engine::Expanded(
        {.child = footerLine(context, count, CoreColorToken::onSurfaceVariant, key("tarvik.git.staged_count"))})};
    if (snapshot && snapshot->head && snapshot->pushTarget) {
      std::function<void()> onPush;
      if (canAct) onPush = [this, snapshot] { push(snapshot); };
      first.push_back(textButton(key("tarvik.git.push"), "push", onPush, CoreButtonVariant::ghost, 28));
    }
    engine::WidgetList lines{engine::Row({.spacing = 8, .children = std::move(first)})};
    if (failed) {
      lines.push_back(footerLine(context, gitFailureMessage(*p.controller->failure()), CoreColorToken::error,
                                 key("tarvik.git.read_failure")));
    }
    if (p.unsavedCount > 0) {
      lines.push_back(footerLine(context, "저장하지 않은 편집 " + std::to_string(p.unsavedCount) + "개는 포함되지 않아요.",
                                 CoreColorToken::onSurfaceVariant));
    }
    lines.push_back(footerLine(context, "스테이지한 변경만 커밋해요. 브랜치 전환과 충돌 해결은 터미널에서 할 수 있어요.",
                               CoreColorToken::onSurfaceSubtle));
    return engine::Padding({.padding = engine::EdgeInsets::fromLTRB(12, 8, 12, 10),
                            .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                     .spacing = 4,
                                                     .children = std::move(lines)})});
  }

  engine::TextEditingController message_;
  platform::Subscription controllerSubscription_;
  platform::Subscription messageSubscription_;
  platform::WeakPtrFactory<GitWorkspacePanelState> weak_{this};
};

}  // namespace
}  // namespace source_control_panel_detail

engine::WidgetRef TarvikSourceControlPanel::build(engine::BuildContext& context) const {
  using namespace source_control_panel_detail;
  engine::WidgetList children{header(context, props)};
  if (props.composer) children.push_back(props.composer);
  children.push_back(engine::Expanded({.child = body(context, props)}));
  if (props.footer) children.push_back(props.footer);
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(children)});
}

std::unique_ptr<engine::StateBase> TarvikGitWorkspacePanel::createState() const {
  return std::make_unique<source_control_panel_detail::GitWorkspacePanelState>();
}

}  // namespace tarvik
