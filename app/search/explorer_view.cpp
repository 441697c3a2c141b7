#include "app/search/explorer_view.hpp"

#include "app/search/file_name_results.hpp"
#include "app/search/search_view_support.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/banner.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/overlay/popover.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <algorithm>

namespace tarvik {

std::string_view explorerFindModeCaption(ExplorerFindMode mode) {
  return mode == ExplorerFindMode::name ? "파일 이름" : "파일 내용";
}

namespace {

bool explorerHasNonSpace(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
}

class TarvikExplorerViewState final : public engine::State<TarvikExplorerView> {
 public:
  void initState() override {
    moreMenu_ = std::make_unique<kit::PopoverController>();
    menuListener_ = moreMenu_->addListener([this] { setState(); });
  }
  void dispose() override {
    menuListener_ = {};
    moreMenu_.reset();
  }
  engine::WidgetRef build(engine::BuildContext& context) override;

 private:
  std::string findText() const {
    const auto* controller = widget().props.findController;
    return controller ? controller->text() : std::string();
  }
  // Recomputed only when the index or the text changed.
  const std::optional<FileNameMatches>& nameMatches() {
    const auto& index = widget().props.fileIndex;
    const std::string text = findText();
    if (index.get() != matchedIndex_ || text != matchedText_ || !matchesValid_) {
      matchedIndex_ = index.get();
      matchedText_ = text;
      matchesValid_ = true;
      matches_ = index ? std::optional<FileNameMatches>(filterFilesByName(*index, text)) : std::nullopt;
    }
    return matches_;
  }

  engine::WidgetRef header(engine::BuildContext& context, bool actionsVisible);
  engine::WidgetRef findArea(engine::BuildContext& context);
  engine::WidgetRef tree(engine::BuildContext& context);
  engine::WidgetRef names(engine::BuildContext& context);

  bool hovered_ = false;
  engine::FocusNode headerScope_{"tarvik.explorer.header_scope"};
  engine::FocusNode findScope_{"tarvik.explorer.find_scope"};
  std::unique_ptr<kit::PopoverController> moreMenu_;
  platform::Subscription menuListener_;
  const FileNameIndex* matchedIndex_ = nullptr;
  std::string matchedText_;
  bool matchesValid_ = false;
  std::optional<FileNameMatches> matches_;
};

engine::WidgetRef TarvikExplorerViewState::header(engine::BuildContext& context, bool actionsVisible) {
  const auto& p = widget().props;
  const auto action = [&](std::string key, std::string glyph, std::string label, std::function<void()> onPressed) {
    return search_view::iconAction(context, {.key = std::move(key), .glyph = std::move(glyph), .label = std::move(label),
                                             .onPressed = std::move(onPressed), .side = 28, .iconSize = 16});
  };
  std::vector<kit::MenuEntry> items{
      kit::MenuEntry{.label = "파일 추가…",
                     .icon = engine::WidgetRef(kit::Icon({.key = search_view::key("tarvik.tree.add-files"), .name = {"lucide", "plus"}})),
                     .onSelected = std::make_shared<const std::function<void()>>([onAdd = p.onAddFiles] {
                       if (onAdd) onAdd();
                     }),
                     .disabled = p.busy || !p.onAddFiles},
      kit::MenuEntry{.label = "", .kind = CoreMenuItemKind::divider},
  };
  for (const auto tab : {NavigationTab::sourceControl, NavigationTab::tasks}) {
    items.push_back(kit::MenuEntry{
        .label = std::string(navigationTabLabel(tab)),
        .icon = engine::WidgetRef(kit::Icon({.key = search_view::key("tarvik.explorer.open." + std::string(platform::enumValueName(tab))),
                                             .name = {"lucide", std::string(navigationTabIcon(tab))}})),
        .onSelected = std::make_shared<const std::function<void()>>([onSelect = p.onSelectTab, tab] {
          if (onSelect) onSelect(tab);
        })});
  }
  engine::WidgetRef more = kit::DropdownMenu(
      {.child = action("tarvik.explorer.more", "ellipsis", "더 보기", [this] { moreMenu_->toggle(); }),
       .items = std::move(items),
       .controller = moreMenu_.get()});
  engine::WidgetRef actions = engine::Row(
      {.mainAxisSize = engine::MainAxisSize::min,
       .spacing = 2,
       .children = {action("tarvik.explorer.find", "search", "파일 찾기",
                           [focus = p.findFocusNode] {
                             if (focus) focus->requestFocus();
                           }),
                    action("tarvik.explorer.collapse_all", "chevrons-down-up", "모두 접기", p.onCollapseAll),
                    action("tarvik.explorer.refresh", "refresh-cw", "새로 고침", p.onRefresh), more}});
  auto title = search_view::text(context, CoreTextStyleToken::bodySmall, CoreColorToken::onSurface);
  title.fontWeight = engine::FontWeight::w600;
  return engine::MouseRegion(
      {.key = search_view::key("tarvik.explorer.header"),
       .onEnter = [this](const engine::PointerEvent&) { setState([&] { hovered_ = true; }); },
       .onExit = [this](const engine::PointerEvent&) { setState([&] { hovered_ = false; }); },
       .opaque = false,
       .child = engine::Focus(
           {.focusNode = &headerScope_,
            .onFocusChange = [this](bool) { setState(); },
            .canRequestFocus = false,
            .skipTraversal = true,
            .child = engine::SizedBox(
                {.height = 36,
                 .child = engine::Padding(
                     {.padding = engine::EdgeInsets::only(10, 0, 4, 0),
                      .child = engine::Stack(
                          {.alignment = engine::Alignment::centerLeft(),
                           .children = {search_view::line("탐색기", title, search_view::key("tarvik.explorer.title")),
                                        engine::Positioned(
                                            {.top = 0,
                                             .right = 0,
                                             .bottom = 0,
                                             .child = engine::Opacity(
                                                 {.opacity = actionsVisible ? 1.0 : 0.0,
                                                  .child = engine::IgnorePointer({.ignoring = !actionsVisible,
                                                                                  .child = engine::Center({.child = actions})})})})}})})})})});
}

engine::WidgetRef TarvikExplorerViewState::findArea(engine::BuildContext& context) {
  const auto& p = widget().props;
  engine::WidgetRef field;
  if (p.mode == ExplorerFindMode::content) {
    field = p.queryField ? p.queryField
                         : kit::TextField({.key = search_view::key("tarvik.explorer.find_field"),
                                           .enabled = false,
                                           .hintText = std::string("내용 찾기"),
                                           .prefix = kit::Icon({.name = {"lucide", "search"}, .style = CoreIconStyle{.size = 14}}),
                                           .size = CoreComponentSize::sm});
  } else {
    field = kit::TextField({.key = search_view::key("tarvik.explorer.find_field"),
                            .controller = p.findController,
                            .focusNode = p.findFocusNode,
                            .hintText = std::string("파일 찾기"),
                            .prefix = kit::Icon({.name = {"lucide", "search"}, .style = CoreIconStyle{.size = 14}}),
                            .size = CoreComponentSize::sm,
                            .onChanged = [this](const std::string& text) {
                              if (widget().props.onFindChanged) widget().props.onFindChanged(text);
                              setState();
                            },
                            .onSubmitted = [this](const std::string&) {
                              const auto& matches = nameMatches();
                              if (!matches || matches->paths.empty() || !widget().props.onNodeSelected) return;
                              widget().props.onNodeSelected(views::TarvikTreeNode{.path = matches->paths.front()});
                            }});
  }
  engine::WidgetList segments;
  for (const auto mode : platform::enumValues<ExplorerFindMode>()) {
    const bool current = mode == p.mode;
    segments.push_back(engine::Expanded(
        {.child = engine::Semantics(
             {.properties = {.selected = current, .button = true},
              .child = kit::Button({.key = search_view::key("tarvik.explorer.mode." + std::string(platform::enumValueName(mode))),
                                    .child = engine::Text({.text = std::string(explorerFindModeCaption(mode))}),
                                    .onPressed = [onChange = p.onModeChanged, mode] {
                                      if (onChange) onChange(mode);
                                    },
                                    .variant = CoreButtonVariant::ghost,
                                    .size = CoreComponentSize::xs,
                                    .style = current ? std::optional<CoreButtonStyle>(CoreButtonStyle{
                                                           .backgroundColor = CoreColor(CoreColorToken::surfaceContainerHigh),
                                                           .foregroundColor = CoreColor(CoreColorToken::onSurface)})
                                                     : std::nullopt,
                                    .expand = true})})}));
  }
  engine::WidgetRef modeSwitch = engine::Semantics(
      {.key = search_view::key("tarvik.explorer.mode"),
       .properties = {.label = std::string("찾는 대상")},
       .container = true,
       .child = engine::DecoratedBox(
           {.decoration = engine::BoxDecoration{.color = search_view::color(context, CoreColorToken::surfaceContainerLow),
                                                .borderRadius = engine::BorderRadius::circular(6)},
            .child = engine::Padding({.padding = engine::EdgeInsets::all(2), .child = engine::Row({.spacing = 2, .children = std::move(segments)})})})});
  return engine::Focus({.focusNode = &findScope_,
                        .onFocusChange = [this](bool) { setState(); },
                        .canRequestFocus = false,
                        .skipTraversal = true,
                        .child = engine::Padding(
                            {.padding = engine::EdgeInsets::symmetric(8, 4),
                             .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                      .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                      .spacing = 8,
                                                      .children = {field, modeSwitch}})})});
}

engine::WidgetRef TarvikExplorerViewState::tree(engine::BuildContext&) {
  const auto& p = widget().props;
  if (p.outline && p.loadChildren) {
    views::TarvikTreeOutline* outline = p.outline;
    CoreTreeStyle style;
    style.rowHeight = 28;
    style.labelTextStyle = CoreTextStyle{.fontSize = 12, .fontFamily = std::string(views::kTarvikD2Coding)};
    return views::TarvikFileTree(
        {.key = search_view::key("tarvik.tree"),
         .outline = outline,
         .rootLabel = p.root ? p.root->filename().string() : std::string(),
         .selectedPath = p.selectedPath,
         .focusNode = p.treeFocusNode,
         .style = style,
         .onLoadChildren = p.loadChildren,
         .onNodeSelected = p.onNodeSelected,
         .onOpenNode = p.onOpenInEditor,
         .iconBuilder = [outline](engine::BuildContext&, const views::TarvikTreeNode& node) -> engine::WidgetRef {
           if (node.kind == views::TarvikNodeKind::unreadable) return engine::SizedBox({.width = 16});
           if (node.kind == views::TarvikNodeKind::file) return views::TarvikWorkspaceIcon(views::TarvikWorkspaceGlyph::file);
           const int row = outline->indexOf(node.path);
           const bool open = row >= 0 && outline->rowsView()[static_cast<std::size_t>(row)].expanded;
           return views::TarvikWorkspaceIcon(open ? views::TarvikWorkspaceGlyph::folderOpen : views::TarvikWorkspaceGlyph::folderClosed);
         },
         .badgeBuilder = p.badgeBuilder,
         .canPlaceNode = p.canPlaceNode,
         .onPlaceNode = p.onPlaceNode,
         .onFilesPlaced = p.onAddDroppedFiles,
         .onRenameNode = p.onRenameNode});
  }
  if (!p.treeLoadError) {
    return search_view::compactEmptyState("tarvik.tree.scanner_pending_empty_state", "파일 목록 준비 중",
                                          "워크스페이스는 열려 있지만 파일 목록을 아직 읽지 못합니다");
  }
  return search_view::compactEmptyState("tarvik.tree.load_failure_state", "파일 목록을 읽지 못했습니다", *p.treeLoadError,
                                        "tarvik.tree.load_retry_button", "다시 시도", p.onRetryTreeLoad);
}

engine::WidgetRef TarvikExplorerViewState::names(engine::BuildContext& context) {
  const auto& p = widget().props;
  const auto& matches = nameMatches();
  if (!matches) {
    return engine::Center({.child = engine::Row(
                               {.key = search_view::key("tarvik.explorer.name_index_loading"),
                                .mainAxisAlignment = engine::MainAxisAlignment::center,
                                .spacing = 8,
                                .children = {engine::SizedBox({.width = 14, .height = 14, .child = kit::Loading({})}),
                                             engine::Text({.text = "파일 목록을 읽는 중…",
                                                           .style = search_view::text(context, CoreTextStyleToken::labelMedium,
                                                                                      CoreColorToken::onSurfaceVariant)})}})});
  }
  if (matches->paths.empty()) {
    return search_view::compactEmptyState("tarvik.explorer.name_results_empty_state", "이름이 맞는 파일 없음",
                                          "다른 이름으로 찾거나 파일 내용에서 찾아 보세요",
                                          "tarvik.explorer.search_content_button", "내용에서 찾기",
                                          [onChange = p.onModeChanged] {
                                            if (onChange) onChange(ExplorerFindMode::content);
                                          });
  }
  return TarvikFileNameResults({.matches = *matches,
                                .selectedPath = p.selectedPath,
                                .onOpen = [onSelected = p.onNodeSelected](const std::string& path) {
                                  if (onSelected) onSelected(views::TarvikTreeNode{.path = path});
                                },
                                .badgeBuilder = p.badgeBuilder});
}

engine::WidgetRef TarvikExplorerViewState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  if (!p.root) {
    return search_view::compactEmptyState("tarvik.tree.no_workspace_empty_state", "워크스페이스 없음",
                                          "폴더를 여는 경로는 아직 정해지지 않았습니다 (D-018)",
                                          "tarvik.tree.open_workspace_button", "폴더 열기…", p.onOpenFolder);
  }
  const std::string text = findText();
  const bool findFocused = (p.findFocusNode && p.findFocusNode->hasFocus()) || findScope_.hasFocus();
  const bool findsNames = p.mode == ExplorerFindMode::name && explorerHasNonSpace(text);
  const bool findAreaVisible = p.mode == ExplorerFindMode::content || !text.empty() || findFocused;
  const bool actionsVisible = hovered_ || headerScope_.hasFocus() || moreMenu_->isOpen();

  engine::WidgetList column{header(context, actionsVisible),
                            engine::Offstage({.key = search_view::key("tarvik.explorer.find_area"),
                                              .offstage = !findAreaVisible,
                                              .child = engine::TickerMode({.enabled = findAreaVisible, .child = findArea(context)})})};
  const auto banner = [&](std::string key, std::string message, CoreBannerVariant variant) {
    return engine::Padding({.padding = engine::EdgeInsets::symmetric(8, 4),
                            .child = kit::Banner({.key = key.empty() ? engine::Key() : search_view::key(std::move(key)),
                                                  .title = engine::Text({.text = std::move(message)}),
                                                  .variant = variant,
                                                  .emphasis = CoreBannerEmphasis::weak})});
  };
  if (p.gitUnavailable) {
    column.push_back(banner("tarvik.tree.git_unavailable_notice", "git 판정 불가 — 루트 .gitignore 규칙만 적용됩니다",
                            CoreBannerVariant::warning));
  }
  if (p.mode == ExplorerFindMode::name && p.treeNotice) {
    column.push_back(banner("", *p.treeNotice, p.treeNoticeIsError ? CoreBannerVariant::destructive : CoreBannerVariant::success));
  }
  engine::WidgetRef main;
  if (p.mode == ExplorerFindMode::content) {
    main = p.searchPane ? p.searchPane
                        : search_view::compactEmptyState("tarvik.navigation.search_placeholder", "검색 준비 중",
                                                         "워크스페이스 파일 목록을 읽으면 내용을 검색할 수 있습니다");
  } else if (findsNames) {
    main = names(context);
  } else {
    main = tree(context);
  }
  column.push_back(engine::Expanded({.child = main}));
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(column)});
}

}  // namespace

std::unique_ptr<engine::StateBase> TarvikExplorerView::createState() const {
  return std::make_unique<TarvikExplorerViewState>();
}

}  // namespace tarvik
