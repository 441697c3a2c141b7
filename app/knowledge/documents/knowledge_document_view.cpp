#include "app/knowledge/documents/knowledge_document_view.hpp"

#include "app/design/components/theme/selectable_text.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/knowledge/documents/knowledge_markdown_view.hpp"
#include "app/knowledge/knowledge_document_changes.hpp"
#include "app/knowledge/knowledge_open_question.hpp"
#include "app/knowledge/knowledge_pattern.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_fonts.hpp"
// The tracker's header names its watcher only by declaration.
#include "app/workspace/directory_watcher.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kMetaText{0xFFB1B5BA};
constexpr engine::Color kAccent{0xFF3182F6};

const KnowledgePattern& titleLine() {
  static const KnowledgePattern pattern(R"(^#\s+[^\r\n]*(?:\r?\n|$))");
  return pattern;
}

std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string joinLines(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

engine::TextStyle pretendard(double size, engine::FontWeight weight, double letterSpacing, double height,
                             std::optional<engine::Color> color) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.fontSize = size;
  style.fontWeight = weight;
  style.letterSpacing = letterSpacing;
  style.height = height;
  style.color = color;
  return style;
}

std::string metaLine(const KnowledgeDocumentView::Props& p, const std::optional<KnowledgeRuleSummary>& summary) {
  if (p.highlight) {
    std::string out = p.document.path + " · " + std::to_string(p.highlight->start);
    if (p.highlight->start < p.highlight->end) out += "–" + std::to_string(p.highlight->end);
    return out + "행";
  }
  if (!p.reading || !summary) return p.document.path;
  std::string out = "규칙 " + std::to_string(summary->rules) + "개 · 강제 " + std::to_string(summary->enforced) +
                    " · 확인 필요 " + std::to_string(summary->needsConfirmation);
  if (p.organizedAt) {
    out += " · 마지막 정리 " +
           knowledgeOrganizedAgo(*p.organizedAt, p.now.value_or(std::chrono::system_clock::now()));
  }
  return out;
}

std::string changedMessage(const std::vector<std::string>& sources) {
  std::string phrase = sources.size() < 2 ? std::string(" 파일이")
                                          : " 외 " + std::to_string(sources.size() - 1) + "개 파일이";
  return std::string(fileNameOf(sources.front())) + phrase + " 변경됐어요. 문서의 내용을 확인해 주세요.";
}

class KnowledgeDocumentViewState final : public engine::State<KnowledgeDocumentView> {
 public:
  void initState() override {
    summary_ = KnowledgeRuleSummary::parse(widget().props.document.content);
    renewSplit();
  }

  void didUpdateWidget(const KnowledgeDocumentView& old) override {
    const auto& p = widget().props;
    const bool documentChanged = !(old.props.document == p.document);
    if (documentChanged) summary_ = KnowledgeRuleSummary::parse(p.document.content);
    if (documentChanged || old.props.highlight != p.highlight) renewSplit();
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const double s = engine::MediaQuery::textScaleFactorOf(context);
    const engine::Size window = engine::MediaQuery::sizeOf(context);
    const bool reading = p.reading;
    const bool scrollWhole = reading && (14 * s > 21 || window.height < 500);
    const kit::ThemeData& theme = kit::Theme::of(context);
    const engine::Color onSurface =
        kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::onSurface)));

    WidgetList children;
    if (reading && !p.changedSources.empty()) {
      children.push_back(views::TarvikAlert(
          {.key = engine::ValueKey(std::string("knowledge.document.code-changed")),
           .title = "프로젝트 코드가 바뀌어 문서 확인이 필요해요",
           .message = changedMessage(p.changedSources),
           .tone = views::TarvikAlertTone::warning,
           .action = renewalButton("다시 정리", p.onReorganize,
                                   {.height = 32, .key = engine::ValueKey(std::string("knowledge.document.reorganize"))})}));
      children.push_back(engine::SizedBox({.height = 18}));
    }
    if (reading) {
      children.push_back(engine::Text(
          {.text = p.document.title, .style = pretendard(28, engine::FontWeight::w700, -0.56, 1.45, onSurface)}));
    } else {
      children.push_back(engine::Row(
          {.spacing = 8,
           .children = {engine::Expanded({.child = renewalText(p.document.title, {.size = 16, .weight = engine::FontWeight::w700})}),
                        renewalButton("닫기", p.onClose, {.height = 32, .quiet = true})}}));
    }
    children.push_back(engine::SizedBox({.height = reading ? 18.0 : 8.0}));
    children.push_back(engine::Text(
        {.key = engine::ValueKey(std::string("knowledge.document.meta")),
         .text = metaLine(p, summary_),
         .style = reading ? pretendard(14, engine::FontWeight::w400, -0.14, 1.45, kMetaText)
                          : pretendard(12, engine::FontWeight::w400, -0.12, 1.5, kMetaText)}));
    children.push_back(engine::SizedBox({.height = reading ? 18.0 : 16.0}));

    WidgetRef body = bodyView();
    WidgetRef content;
    if (scrollWhole) {
      children.push_back(std::move(body));
      content = engine::SingleChildScrollView(
          {.key = engine::ValueKey(std::string("knowledge.document.scroll")),
           .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                    .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                    .children = std::move(children)})});
    } else {
      children.push_back(engine::Expanded(
          {.child = engine::SingleChildScrollView({.key = engine::ValueKey(std::string("knowledge.document.body")),
                                                   .child = std::move(body)})}));
      content = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(children)});
    }

    scheduleReveal(context);
    if (!reading) return content;
    return engine::LayoutBuilder(
        {.builder = [content](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
          const double side = constraints.maxWidth >= 600 ? 48 : 24;
          return engine::Padding({.padding = engine::EdgeInsets::only(side, 30, side, 24), .child = content});
        }});
  }

 private:
  void renewSplit() {
    const auto& p = widget().props;
    split_ = KnowledgeDocumentView::split(p.document.content, p.highlight);
    highlightKey_ = engine::GlobalKey("knowledge.document.cited");
    revealPending_ = true;
  }

  WidgetRef bodyView() const {
    const auto& p = widget().props;
    if (!split_) return KnowledgeMarkdownView({.markdown = KnowledgeDocumentView::bodyOf(p.document.content)});
    WidgetList parts;
    if (!split_->before.empty()) parts.push_back(kit::SelectableText({.text = split_->before}));
    parts.push_back(engine::Container(
        {.key = highlightKey_,
         .padding = engine::EdgeInsets::only(8, 0, 0, 0),
         .decoration = engine::BoxDecoration{.color = kAccent.withAlpha(46),
                                             .border = engine::Border{.left = engine::BorderSide{kAccent, 2}}},
         .child = kit::SelectableText({.text = split_->cited})}));
    if (!split_->after.empty()) parts.push_back(kit::SelectableText({.text = split_->after}));
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = std::move(parts)});
  }

  // Once per new cited range, after the frame is laid out, bring the cited block 5 % below
  // the top of its scrolling area.
  void scheduleReveal(engine::BuildContext& context) {
    if (!revealPending_) return;
    revealPending_ = false;
    if (!widget().props.highlight || !split_) return;
    context.binding().scheduler().addPostFrameCallback(
        [weak = weak_.weak(), key = highlightKey_] {
          if (weak.get() == nullptr) return;
          if (engine::Element* cited = key.currentContext()) engine::Scrollable::ensureVisible(*cited, 0.05);
        });
  }

  std::optional<KnowledgeRuleSummary> summary_;
  std::optional<KnowledgeDocumentView::Split> split_;
  engine::GlobalKey highlightKey_{"knowledge.document.cited"};
  bool revealPending_ = false;
  platform::WeakPtrFactory<KnowledgeDocumentViewState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> KnowledgeDocumentView::createState() const {
  return std::make_unique<KnowledgeDocumentViewState>();
}

std::optional<KnowledgeDocumentView::Split> KnowledgeDocumentView::split(std::string_view content,
                                                                        const std::optional<KnowledgeLineRange>& range) {
  if (!range) return std::nullopt;
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  while (true) {
    const std::size_t newline = content.find('\n', from);
    if (newline == std::string_view::npos) {
      lines.push_back(content.substr(from));
      break;
    }
    lines.push_back(content.substr(from, newline - from));
    from = newline + 1;
  }
  const int count = static_cast<int>(lines.size());
  const int start = range->start;
  if (start < 1 || start > count) return std::nullopt;
  const int end = std::clamp(range->end, start, count);
  return Split{.before = joinLines(lines, 0, static_cast<std::size_t>(start - 1)),
               .cited = joinLines(lines, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end)),
               .after = joinLines(lines, static_cast<std::size_t>(end), lines.size())};
}

std::string KnowledgeDocumentView::bodyOf(std::string_view content) {
  const auto match = titleLine().find(content);
  if (!match || match->start != 0) return std::string(content);
  return std::string(content.substr(match->end));
}

}  // namespace tarvik
