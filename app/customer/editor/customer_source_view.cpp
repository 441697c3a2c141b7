#include "app/customer/editor/customer_source_view.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/editor/customer_editor_icon.hpp"
#include "app/customer/editor/customer_source_syntax.hpp"
#include "app/editor/forge/forge_editor.hpp"
#include "app/editor/forge/forge_syntax_highlighter.hpp"
#include "app/editor/tarvik_editor_theme.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/scrolling/scrollable.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/layout/tree.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <limits>

namespace tarvik {

namespace {

constexpr engine::Color kSourceBackground{0xFF0D1013};
constexpr engine::Color kSourceForeground{0xFFF2F2F5};
constexpr engine::Color kSourceSelection{0xFF1B2A44};
constexpr engine::Color kSourcePanel{0xFF111418};
constexpr engine::Color kSourceLine{0xFF272B31};
constexpr engine::Color kSourceGrey{0xFF90959B};
constexpr double kSourceFontSize = 13;
constexpr double kSourceLineFactor = 1.6153846153846154;
constexpr double kSourceFilePanelMax = 260;
constexpr double kSourceChipWidth = 250;
constexpr double kSourceChipHeight = 44;

bool utf16Before(const std::string& a, const std::string& b) { return platform::toUtf16(a) < platform::toUtf16(b); }

const TarvikSyntaxScheme& sourceScheme() {
  static const TarvikSyntaxScheme scheme{
      .background = kSourceBackground,
      .foreground = kSourceForeground,
      .roles = {{TarvikSyntaxRole::keyword, engine::Color(0xFFC792EA)},
                {TarvikSyntaxRole::modifier, engine::Color(0xFFC792EA)},
                {TarvikSyntaxRole::string, engine::Color(0xFFC3E88D)},
                {TarvikSyntaxRole::type, engine::Color(0xFFFFCB6B)},
                {TarvikSyntaxRole::classType, engine::Color(0xFFFFCB6B)},
                {TarvikSyntaxRole::function, engine::Color(0xFF82AAFF)},
                {TarvikSyntaxRole::method, engine::Color(0xFF82AAFF)}}};
  return scheme;
}

engine::TextStyle sourceCodeText() {
  views::ensureTarvikFontsRegistered();
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikGeistMono);
  std::vector<std::string> fallbacks = style.fontFamilyFallback.value_or(std::vector<std::string>{});
  fallbacks.push_back(std::string(views::kTarvikPretendard));
  style.fontFamilyFallback = std::move(fallbacks);
  style.fontSize = kSourceFontSize;
  style.height = kSourceLineFactor;
  style.fontWeight = engine::FontWeight::w400;
  style.color = kSourceForeground;
  return style;
}

ForgeEditorLook makeSourceLook() {
  ForgeEditorLook look;
  look.textStyle = sourceCodeText();
  look.lineHeight = CustomerSourceView::kLineHeight;
  // The view paints the background itself so that the selection band can lie between.
  look.background = engine::Color(0x00000000);
  look.gutterText = engine::Color(0xFF5C626B);
  look.selection = engine::Color(0xFF2B4270);
  look.cursor = kSourceForeground;
  look.scopes = TarvikEditorTheme::toHighlightTheme(sourceScheme());
  // Colour only: every span keeps the regular weight.
  for (auto& [name, style] : look.scopes) style.fontWeight = engine::FontWeight::w400;
  for (std::size_t i = 0; i < kTarvikSyntaxRoleCount; ++i)
    look.tokenColors.push_back(sourceScheme().colorOf(static_cast<TarvikSyntaxRole>(i)));
  return look;
}

/// Made once: the view builds the control again whenever it builds.
const ForgeEditorLook& sourceLook() {
  static const ForgeEditorLook look = makeSourceLook();
  return look;
}

double sourceTextWidth(const std::string& text) {
  if (text.empty()) return 0;
  const auto layout = engine::TextLayout::layout(engine::TextSpan{.text = text, .style = sourceCodeText()},
                                                 engine::ParagraphStyle{.softWrap = false}, 0,
                                                 std::numeric_limits<double>::infinity());
  return layout->maxIntrinsicWidth();
}

std::string lastSegment(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class SourceViewState final : public engine::State<CustomerSourceView> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.source-view");
    codeListening_ = code_.addListener([this] { codeChanged(); });
    scrollListening_ = scroll_.addListener([this] {
      if (selectedLines()) queueRefresh();
    });
    keyListening_ = context().binding().focusManager().addEarlyKeyEventHandler(
        [this](const engine::KeyEvent& e) { return readOnlyKeys(e); });
    load(false);
  }

  void didUpdateWidget(const CustomerSourceView& old) override {
    const auto& p = widget().props;
    if (old.props.client != p.client || old.props.projectId != p.projectId || old.props.revisionId != p.revisionId) {
      load(true);
    }
  }

  void dispose() override {
    weak_.invalidate();
    keyListening_ = {};
    scrollListening_ = {};
    codeListening_ = {};
    highlightListening_ = {};
    highlighter_.reset();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto lines = selectedLines();
    builtWithLines_ = lines.has_value();
    engine::WidgetRef header = views::TarvikAlert(
        {.title = "코드는 보기만 할 수 있어요",
         .message = std::string("바꾸고 싶은 줄을 고른 뒤 ‘이 부분 고쳐 줘’를 누르면 고치기 대화로 옮겨 가요."),
         .tone = views::TarvikAlertTone::info,
         .action = CustomerButton({.key = engine::ValueKey(std::string("source.ask")),
                                   .label = "이 부분 고쳐 줘",
                                   .onPressed = lines ? std::function<void()>([this] { ask(); }) : std::function<void()>(),
                                   .height = 32})});
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = {engine::Padding({.padding = engine::EdgeInsets::all(12), .child = std::move(header)}),
                                        engine::Expanded({.child = body()})}});
  }

 private:
  // --- loading ---

  void load(bool rebuild) {
    const std::uint64_t generation = ++generation_;
    files_.reset();
    openPath_.reset();
    makeHighlighter();
    setCode("");
    const auto& p = widget().props;
    // Without a client there is nothing to ask: the same as a failed load.
    failed_ = p.client == nullptr;
    if (rebuild) setState();
    if (p.client) tasks_->spawn(fetch(weak_.weak(), p.client, p.projectId, p.revisionId, generation));
  }

  static awaitable<void> fetch(platform::WeakPtr<SourceViewState> self, UnconfiguredCustomerService* client,
                               std::string projectId, std::string revisionId, std::uint64_t generation) {
    std::optional<std::map<std::string, std::string>> files;
    try {
      files = co_await client->sourceFiles(std::move(projectId), std::move(revisionId));
    } catch (...) {
      files.reset();
    }
    if (!self || self->generation_ != generation) co_return;
    if (!files) {
      self->setState([&] { self->failed_ = true; });
      co_return;
    }
    self->files_ = std::move(*files);
    self->openPath_ = CustomerSourceView::firstPath(*self->files_);
    self->collapsed_.clear();
    self->nodes_ = std::make_shared<const std::vector<CoreTreeNode>>(self->treeNodes());
    self->showOpenFile();
    self->setState();
  }

  void open(const std::string& path) {
    if (!files_ || openPath_ == path) return;
    if (!files_->contains(path)) return;  // a folder
    openPath_ = path;
    showOpenFile();
    setState();
  }

  void closeFile() {
    openPath_.reset();
    showOpenFile();
    setState();
  }

  void showOpenFile() {
    const std::string text = openPath_ && files_ ? files_->at(*openPath_) : std::string();
    setCode(text);
    scroll_.jumpTo(0);
    scroll_.jumpHorizontallyTo(0);
    makeHighlighter();
  }

  void setCode(const std::string& text) {
    shown_ = text;
    restoring_ = true;
    code_.setText(text);
    code_.setSelection({0, 0});
    restoring_ = false;
    version_ = code_.editVersion();
    lastSelection_ = code_.selection();
    measuredEnd_.reset();
  }

  void makeHighlighter() {
    highlightListening_ = {};
    highlighter_.reset();
    if (!openPath_ || !mounted()) return;
    const HighlightModes modes = customerSourceSyntax(*openPath_);
    if (modes.empty()) return;
    highlighter_ = std::make_unique<ForgeSyntaxHighlighter>(modes.begin()->second, code_, context().binding().loop(),
                                                            context().binding().scheduler());
    highlightListening_ = highlighter_->addListener([this] {
      if (!mounted()) return;
      if (RenderForgeEditor* r = ForgeEditor::renderBelow(context())) r->markNeedsPaint();
    });
  }

  std::vector<CoreTreeNode> treeNodes() const {
    std::vector<std::string> paths;
    for (const auto& [path, text] : *files_) paths.push_back(path);
    auto nodes = CustomerSourceView::nodes(paths);
    std::function<void(std::vector<CoreTreeNode>&)> fold = [&](std::vector<CoreTreeNode>& list) {
      for (auto& node : list) {
        if (collapsed_.contains(node.id)) node.expanded = false;
        fold(node.children);
      }
    };
    fold(nodes);
    return nodes;
  }

  // --- read only ---

  /// Any change of the text (typed or composed text reaching the control) is taken back
  /// at once, before a frame shows it; what an input method composes is never shown.
  void codeChanged() {
    if (restoring_) return;
    if (code_.isComposing()) {
      restoring_ = true;
      code_.updateComposing("", 0);
      restoring_ = false;
    }
    if (code_.editVersion() != version_) {
      restoring_ = true;
      code_.setText(shown_);
      code_.setSelection(lastSelection_);
      restoring_ = false;
      version_ = code_.editVersion();
    }
    if (code_.selection() != lastSelection_) {
      lastSelection_ = code_.selection();
      queueRefresh();
    }
  }

  engine::KeyEventResult readOnlyKeys(const engine::KeyEvent& e) {
    using K = engine::LogicalKeyboardKey;
    using R = engine::KeyEventResult;
    if (!focus_.hasFocus() || !e.isDownOrRepeat()) return R::ignored;
    const K key = e.logicalKey;
    const bool ctrl = e.modifiers.control || e.modifiers.meta;
    if (key == K::backspace || key == K::delete_ || key == K::enter || key == K::numpadEnter) return R::handled;
    if (key == K::tab && !ctrl) return R::handled;
    if (ctrl && (key == K::keyX || key == K::keyV || key == K::keyZ || key == K::keyY)) return R::handled;
    // Moving lines up or down.
    if ((e.modifiers.alt || ctrl) && (key == K::arrowUp || key == K::arrowDown) && !e.modifiers.shift) return R::handled;
    return R::ignored;
  }

  // --- selection ---

  std::optional<CustomerSourceLines> selectedLines() const {
    if (!openPath_) return std::nullopt;
    const ForgeSelection& s = code_.selection();
    if (s.isCollapsed()) return std::nullopt;
    const ForgePosition start = code_.text().positionOf(s.start());
    const ForgePosition end = code_.text().positionOf(s.end());
    return CustomerSourceView::linesOf(start.line, start.column, end.line, end.column);
  }

  void ask() {
    const auto lines = selectedLines();
    if (!lines || !openPath_ || !widget().props.onAsk) return;
    widget().props.onAsk(*openPath_, lines->first, lines->last);
  }

  /// At most one refresh per frame for selection and scroll changes. The whole view is
  /// built again only when lines come to be chosen or stop being so (the header's button
  /// and the layers come or go); otherwise only the layers that follow the code do.
  void queueRefresh() {
    if (refreshQueued_ || !mounted()) return;
    refreshQueued_ = true;
    auto alive = weak_.weak();
    auto& scheduler = context().binding().scheduler();
    scheduler.addPostFrameCallback([this, alive] {
      if (!alive) return;
      refreshQueued_ = false;
      if (!mounted()) return;
      if (selectedLines().has_value() != builtWithLines_) {
        setState();
      } else {
        moved_.setValue(moved_.value() + 1);
      }
    });
    scheduler.scheduleFrame();
  }

  // --- drawing ---

  engine::WidgetRef body() {
    if (failed_) {
      return engine::Center({.child = engine::Column(
                                 {.mainAxisSize = engine::MainAxisSize::min,
                                  .spacing = 12,
                                  .children = {customerText("코드를 불러오지 못했어요.", {.color = kSourceGrey}),
                                               CustomerButton({.key = engine::ValueKey(std::string("source.retry")),
                                                               .label = "다시 시도",
                                                               .onPressed = [this] { load(true); },
                                                               .height = 32})}})});
    }
    if (!files_) return engine::Center({.child = kit::Loading({})});
    if (files_->empty()) return engine::Center({.child = customerText("표시할 소스 파일이 없어요.", {.color = kSourceGrey})});
    return engine::LayoutBuilder({.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) {
      const double panel = std::min(constraints.maxWidth * 0.4, kSourceFilePanelMax);
      return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                          .children = {engine::SizedBox({.width = panel, .child = filePanel()}),
                                       engine::Expanded({.child = openPath_ ? editorArea() : engine::WidgetRef(engine::SizedBox({}))})}});
    }});
  }

  engine::WidgetRef filePanel() {
    const CoreTextStyle mono{.fontSize = 12, .fontWeight = 400, .fontFamily = std::string(views::kTarvikGeistMono)};
    return engine::Container(
        {.color = kSourcePanel,
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {engine::Padding({.padding = engine::EdgeInsets::only(12, 10, 12, 6),
                                            .child = customerText("파일", {.color = kSourceGrey, .size = 12,
                                                                         .weight = engine::FontWeight::w600})}),
                           engine::Expanded({.child = engine::SingleChildScrollView({.child = kit::Tree(
                               {.nodes = nodes_,
                                .onSelect = [this](const CoreTreeNode& node) { open(node.id); },
                                .onToggle =
                                    [this](const CoreTreeNode& node) {
                                      if (!collapsed_.erase(node.id)) collapsed_.insert(node.id);
                                      nodes_ = std::make_shared<const std::vector<CoreTreeNode>>(treeNodes());
                                      setState();
                                    },
                                .expansionFromNodes = true,
                                .leadingBuilder =
                                    [](engine::BuildContext&, const CoreTreeNode& node, bool) -> engine::WidgetRef {
                                      return CustomerEditorIcon(
                                          {.name = node.children.empty() ? "code-file" : "code-folder", .size = 14});
                                    },
                                .keyPrefix = "source.file",
                                .selectedId = openPath_,
                                .style = CoreTreeStyle{.labelTextStyle = mono, .selectedLabelTextStyle = mono}})})})}})});
  }

  engine::WidgetRef editorArea() {
    engine::WidgetRef close = engine::Semantics(
        {.properties = {.label = std::string("파일 닫기"), .button = true},
         .excludeSemantics = true,
         .child = kit::Button({.key = engine::ValueKey(std::string("source.close")),
                               .child = CustomerEditorIcon({.name = "code-close", .size = 14}),
                               .onPressed = [this] { closeFile(); },
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::sm,
                               .shape = CoreButtonShape::square,
                               .style = CoreButtonStyle{.height = 20, .width = 20, .padding = CoreEdgeInsets::all(0)}})});
    engine::WidgetRef tab = engine::Container(
        {.height = 36,
         .padding = engine::EdgeInsets::only(14, 0, 8, 0),
         .decoration = engine::BoxDecoration{.color = kSourcePanel,
                                             .border = engine::Border{.bottom = engine::BorderSide{
                                                                          kSourceLine, 1, engine::BorderStyle::solid}}},
         .child = engine::Row({.spacing = 8,
                               .children = {engine::Flexible({.child = engine::Text(
                                                                  {.text = lastSegment(*openPath_),
                                                                   .style = customerTextStyle({.size = 13}),
                                                                   .softWrap = false,
                                                                   .overflow = engine::TextOverflow::ellipsis,
                                                                   .maxLines = 1})}),
                                            std::move(close)}})});
    // Keyed layers: the band and the chip come and go without the code control losing
    // its place (and with it the focus and the caret). A scroll or another selection
    // rebuilds only these layers (on `moved_`), in a layer of their own; the code control
    // and the chip's content stay the same widgets there, so they are not built again.
    engine::WidgetRef surface = engine::Positioned::fill(
        engine::KeyedSubtree({.key = engine::ValueKey(std::string("source.surface")),
                              .child = ForgeEditor({.key = engine::ValueKey(std::string("source.editor")),
                                                    .controller = &code_,
                                                    .scrollController = &scroll_,
                                                    .focusNode = &focus_,
                                                    .look = sourceLook(),
                                                    .highlighter = highlighter_.get()})}),
        engine::ValueKey(std::string("source.layer.surface")));
    engine::WidgetRef area = engine::LayoutBuilder(
        {.builder = [this, surface](engine::BuildContext&, const engine::BoxConstraints& constraints) {
          const engine::Size size{constraints.maxWidth, constraints.maxHeight};
          return engine::RepaintBoundary({.child = engine::ListenableBuilder(
              {.listenable = &moved_,
               .builder = [this, surface, size](engine::BuildContext& context, const engine::WidgetRef&) {
                 return layers(context, surface, size);
               }})});
        }});
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = {std::move(tab), engine::Expanded({.child = std::move(area)})}});
  }

  /// The code's background, the band behind the chosen lines, the code control and the
  /// chip beside them, placed for the current scroll offsets.
  engine::WidgetRef layers(engine::BuildContext& context, const engine::WidgetRef& surface, engine::Size area) {
    const auto lines = selectedLines();
    const double top = scroll_.offset();
    // Each in a layer of its own: moving the band or the chip redraws only where they were
    // and where they are.
    engine::WidgetList stack{
        engine::Positioned::fill(engine::RepaintBoundary({.child = engine::ColoredBox({.color = kSourceBackground})}),
                                 engine::ValueKey(std::string("source.layer.background")))};
    if (lines) {
      stack.push_back(engine::Positioned(
          {.key = engine::ValueKey(std::string("source.layer.band")),
           .left = 0,
           .top = (lines->first - 1) * CustomerSourceView::kLineHeight - top,
           .right = 0,
           .height = (lines->last - lines->first + 1) * CustomerSourceView::kLineHeight,
           .child = engine::IgnorePointer({.child = engine::RepaintBoundary({.child = engine::ColoredBox(
               {.key = engine::ValueKey(std::string("source.band")), .color = kSourceSelection})})})}));
    }
    stack.push_back(surface);
    if (lines) {
      const engine::Offset at = chipOrigin(context, *lines, area);
      stack.push_back(engine::Positioned(
          {.key = engine::ValueKey(std::string("source.layer.chip")), .left = at.dx, .top = at.dy, .child = chip(*lines)}));
    }
    return engine::Stack({.fit = engine::StackFit::expand, .children = std::move(stack)});
  }

  /// Beside the end of the last chosen line, kept inside the editor area.
  engine::Offset chipOrigin(engine::BuildContext& context, const CustomerSourceLines& lines, engine::Size area) {
    const ForgeSelection& s = code_.selection();
    if (!measuredEnd_ || !(measuredSelection_ == s)) {
      const ForgePosition end = code_.text().positionOf(s.end());
      std::string text = code_.text().line(lines.last - 1);
      if (end.column != 0) text = text.substr(0, platform::byteOffsetOfCodePoint(text, static_cast<std::size_t>(end.column)));
      measuredSelection_ = s;
      measuredEnd_ = sourceTextWidth(text);
    }
    double gutter = 0;
    const RenderForgeEditor* r = ForgeEditor::renderBelow(context);
    if (!r && mounted()) r = ForgeEditor::renderBelow(this->context());
    if (r) gutter = r->gutterWidth();
    const double x = std::clamp(gutter + *measuredEnd_ + 12 - scroll_.horizontalOffset(), 0.0,
                                std::max(0.0, area.width - kSourceChipWidth));
    const double y = std::clamp(lines.last * CustomerSourceView::kLineHeight - 20 - scroll_.offset(), 0.0,
                                std::max(0.0, area.height - kSourceChipHeight));
    return {x, y};
  }

  /// Made once for each count of chosen lines, in a layer of its own: a scroll moves the
  /// chip without building or painting it again.
  const engine::WidgetRef& chip(const CustomerSourceLines& lines) {
    const int count = lines.last - lines.first + 1;
    if (!chip_ || chipCount_ != count) {
      chipCount_ = count;
      chip_ = engine::RepaintBoundary({.child = chipContent(count)});
    }
    return chip_;
  }

  engine::WidgetRef chipContent(int count) {
    return engine::Container(
        {.key = engine::ValueKey(std::string("source.chip")),
         .padding = engine::EdgeInsets::only(12, 4, 4, 4),
         .decoration = engine::BoxDecoration{.color = engine::Color(0xFF1D2025),
                                             .border = engine::Border::all(kSourceLine),
                                             .borderRadius = engine::BorderRadius::circular(10),
                                             .boxShadow = {engine::BoxShadow{.color = engine::Color(0x73000000),
                                                                             .offset = {0, 4},
                                                                             .blurRadius = 16}}},
         .child = engine::Row(
             {.mainAxisSize = engine::MainAxisSize::min,
              .spacing = 10,
              .children = {customerText(std::to_string(count) + "줄 선택",
                                        {.color = engine::Color(0xFFB1B5BA), .size = 12}),
                           CustomerButton({.key = engine::ValueKey(std::string("source.selection.ask")),
                                           .label = "이 부분 고쳐 줘",
                                           .onPressed = [this] { ask(); },
                                           .primary = true,
                                           .height = 32,
                                           .leading = kit::Icon({.name = IconName{"lucide", "sparkles"},
                                                                 .style = CoreIconStyle{.size = 14}})})}})});
  }

  engine::FocusNode focus_;
  ForgeController code_;
  ForgeScrollController scroll_;
  std::unique_ptr<ForgeSyntaxHighlighter> highlighter_;
  engine::Subscription codeListening_;
  engine::Subscription scrollListening_;
  engine::Subscription highlightListening_;
  platform::Subscription keyListening_;
  std::optional<std::map<std::string, std::string>> files_;
  std::shared_ptr<const std::vector<CoreTreeNode>> nodes_;
  std::set<std::string> collapsed_;
  std::optional<std::string> openPath_;
  bool failed_ = false;
  std::uint64_t generation_ = 0;
  std::string shown_;
  int version_ = 0;
  ForgeSelection lastSelection_{};
  bool restoring_ = false;
  bool refreshQueued_ = false;
  bool builtWithLines_ = false;
  /// Raised once per frame at most while the band and the chip follow the code.
  engine::ValueNotifier<std::uint64_t> moved_{0};
  engine::WidgetRef chip_;
  int chipCount_ = 0;
  /// The width of the last chosen line up to the selection's end, for `measuredSelection_`.
  std::optional<double> measuredEnd_;
  ForgeSelection measuredSelection_{};
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<SourceViewState> weak_{this};
};

}  // namespace

std::vector<CoreTreeNode> CustomerSourceView::nodes(const std::vector<std::string>& paths, const std::string& prefix) {
  struct Segment {
    std::string name;
    std::vector<std::string> paths;
    bool folder = false;
  };
  std::vector<Segment> segments;
  for (const std::string& path : paths) {
    if (!path.starts_with(prefix)) continue;
    const std::string rest = path.substr(prefix.size());
    const auto slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    auto it = std::find_if(segments.begin(), segments.end(), [&](const Segment& s) { return s.name == name; });
    if (it == segments.end()) {
      segments.push_back({.name = name, .paths = {}, .folder = false});
      it = std::prev(segments.end());
    }
    it->paths.push_back(path);
    if (slash != std::string::npos) it->folder = true;
  }
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
    if (a.folder != b.folder) return a.folder;
    return utf16Before(a.name, b.name);
  });
  std::vector<CoreTreeNode> out;
  for (const Segment& s : segments) {
    CoreTreeNode node{.label = s.name, .expanded = true, .id = prefix + s.name, .isFolder = s.folder};
    if (s.folder) node.children = nodes(s.paths, prefix + s.name + "/");
    out.push_back(std::move(node));
  }
  return out;
}

std::optional<std::string> CustomerSourceView::firstPath(const std::map<std::string, std::string>& files) {
  std::optional<std::string> first;
  for (const auto& [path, text] : files) {
    if (!first || utf16Before(path, *first)) first = path;
  }
  return first;
}

std::optional<CustomerSourceLines> CustomerSourceView::linesOf(int startLine, int startColumn, int endLine,
                                                               int endColumn) {
  if (startLine == endLine && startColumn == endColumn) return std::nullopt;
  const int first = startLine + 1;
  int last = endLine + 1;
  if (endColumn == 0 && startLine < endLine) last = endLine;
  return CustomerSourceLines{first, last};
}

std::unique_ptr<engine::StateBase> CustomerSourceView::createState() const {
  return std::make_unique<SourceViewState>();
}

}  // namespace tarvik
