#include "app/agent/views/managed_file_review_page.hpp"

#include "app/agent/managed_proposal_diff.hpp"
#include "app/agent/views/managed_text.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/views/diff_view.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <map>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kReviewDivider = engine::Color(0xFF2A2D33);
constexpr engine::Color kReviewRaised = engine::Color(0xFF272A30);
constexpr engine::Color kReviewFocusBorder = engine::Color(0xFF6EA8FE);
constexpr engine::Color kReviewAdded = engine::Color(0xFF14C37E);
constexpr engine::Color kReviewAmber = engine::Color(0xFFF5A524);
constexpr double kReviewWideHeader = 700;
constexpr double kReviewWideContent = 640;
constexpr std::string_view kUnreadableDiffMessage =
    "이 변경의 차이를 읽지 못해 보여 드릴 수 없어요. 내용을 확인할 수 없으니 거절해 주세요.";

engine::Key reviewKey(const std::string& suffix) { return engine::ValueKey("managed.review." + suffix); }

WidgetRef reviewDivider(bool vertical) {
  return engine::SizedBox({.width = vertical ? std::optional<double>(1) : std::nullopt,
                           .height = vertical ? std::nullopt : std::optional<double>(1),
                           .child = engine::ColoredBox({.color = kReviewDivider})});
}

engine::TextStyle reviewMono(engine::Color color, double size = 12) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikGeistMono);
  style.color = color;
  style.fontSize = size;
  return style;
}

std::string reviewFileName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct ReviewEntry {
  const ManagedFileProposal* proposal;
  ManagedProposalDiff diff;
};

class ManagedFileReviewPageState final : public engine::State<ManagedFileReviewPage> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const ManagedFileReviewPage& old) override {
    if (old.props.bridge != widget().props.bridge) listen();
  }
  void dispose() override { listening_ = {}; }
  WidgetRef build(engine::BuildContext& context) override;

 private:
  void listen() {
    listening_ = {};
    if (widget().props.bridge) {
      listening_ = widget().props.bridge->addListener([alive = weak_.weak()] {
        if (alive && alive->mounted()) alive->setState();
      });
    }
  }
  void reportPresented(const std::vector<ReviewEntry>& entries);
  void decideAll(const std::vector<std::string>& ids, bool allow) {
    for (const auto& id : ids) widget().props.bridge->decide(id, allow);
  }
  WidgetRef header(double width, const std::vector<ReviewEntry>& entries, const std::vector<std::string>& pending);
  WidgetRef fileList(const std::vector<ReviewEntry>& entries, const ReviewEntry* shown);
  WidgetRef fileRow(const ReviewEntry& entry, bool shown);
  WidgetRef detail(const ReviewEntry* shown);

  std::optional<std::string> selected_;
  std::optional<std::string> focused_;
  std::set<std::string> presented_;
  platform::Subscription listening_;
  std::vector<ManagedFileProposal> proposals_;
  platform::WeakPtrFactory<ManagedFileReviewPageState> weak_{this};
};

void ManagedFileReviewPageState::reportPresented(const std::vector<ReviewEntry>& entries) {
  // A change whose diff could not be read was not shown, so it does not count as opened.
  std::set<std::string> ids;
  for (const auto& e : entries) {
    if (e.diff.readable) ids.insert(e.proposal->id);
  }
  if (ids == presented_) return;
  presented_ = ids;
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak(), ids] {
    if (alive && alive->mounted() && alive->widget().props.onPresented) alive->widget().props.onPresented(ids);
  });
}

WidgetRef ManagedFileReviewPageState::header(double width, const std::vector<ReviewEntry>& entries,
                                             const std::vector<std::string>& pending) {
  const auto& props = widget().props;
  WidgetList title;
  if (props.onReturn) {
    title.push_back(views::TarvikButton({.key = reviewKey("return"),
                                         .label = "편집기로 돌아가기",
                                         .onPressed = props.onReturn,
                                         .quiet = true,
                                         .height = 32}));
  }
  title.push_back(managedText(props.title + " · 파일 변경 " + std::to_string(entries.size()) + "건",
                              {.size = 15, .weight = engine::FontWeight::w600}));
  if (!pending.empty()) {
    title.push_back(kit::Badge({.key = reviewKey("pending-badge"),
                                .tone = CoreBadgeTone::warning,
                                .size = CoreComponentSize::sm,
                                .label = engine::Text("● 승인 필요")}));
  }
  WidgetRef titleGroup = engine::Wrap({.spacing = 10,
                                       .runSpacing = 6,
                                       .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                       .children = std::move(title)});
  // "모두 허용" would approve a change the person could not see.
  const bool any = !pending.empty();
  const bool allReadable = std::all_of(entries.begin(), entries.end(),
                                       [](const ReviewEntry& e) { return !e.proposal->pending() || e.diff.readable; });
  WidgetRef actions = engine::Row(
      {.mainAxisSize = engine::MainAxisSize::min,
       .spacing = 8,
       .children = {views::TarvikButton({.key = reviewKey("reject-all"),
                                         .label = "거절",
                                         .onPressed = any ? std::function<void()>([this, pending] { decideAll(pending, false); })
                                                          : nullptr,
                                         .quiet = true,
                                         .height = 32}),
                    views::TarvikButton({.key = reviewKey("approve-all"),
                                         .label = "모두 허용",
                                         .onPressed = any && allReadable
                                                          ? std::function<void()>([this, pending] { decideAll(pending, true); })
                                                          : nullptr,
                                         .primary = true,
                                         .height = 32})}});
  WidgetRef band;
  if (width >= kReviewWideHeader) {
    band = engine::Row({.children = {engine::Expanded({.child = std::move(titleGroup)}), engine::SizedBox({.width = 12}),
                                     std::move(actions)}});
  } else {
    band = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                           .spacing = 10,
                           .children = {std::move(titleGroup), std::move(actions)}});
  }
  return engine::ConstrainedBox(
      {.constraints = engine::BoxConstraints{.minHeight = 60},
       .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(16, 12),
                                 .child = engine::Align({.alignment = engine::Alignment::centerLeft(), .child = std::move(band)})})});
}

WidgetRef ManagedFileReviewPageState::fileRow(const ReviewEntry& entry, bool shown) {
  const auto& p = *entry.proposal;
  const auto& diff = entry.diff;
  const auto label = std::string(managedEditPhaseLabel(p.phase));
  const bool focused = focused_ == p.id;
  WidgetRef trailing = p.pending() ? managedText("+" + std::to_string(diff.added()) + " −" + std::to_string(diff.removed()),
                                                 {.color = kManagedSecondaryColor, .size = 12})
                                   : managedText(label, {.color = kManagedSecondaryColor, .size = 12});
  engine::Text name({.text = reviewFileName(diff.path),
                     .style = reviewMono(kManagedTextColor),
                     .overflow = engine::TextOverflow::ellipsis,
                     .maxLines = 2});
  WidgetRef row = engine::Container(
      {.padding = engine::EdgeInsets::symmetric(10, 8),
       .decoration = engine::BoxDecoration{.color = shown ? kReviewRaised : engine::Color(0x00000000),
                                           .border = focused ? std::optional<engine::Border>(engine::Border::all(kReviewFocusBorder))
                                                             : std::nullopt,
                                           .borderRadius = engine::BorderRadius::circular(6)},
       .child = engine::Row(
           {.spacing = 8,
            .children = {engine::SizedBox({.width = 14,
                                           .child = engine::Text({.text = diff.status,
                                                                  .style = reviewMono(diff.status == "A" ? kReviewAdded : kReviewAmber)})}),
                         engine::Expanded({.child = kit::Tooltip({.message = diff.path, .child = std::move(name)})}),
                         std::move(trailing)}})});
  const auto id = p.id;
  return engine::Semantics(
      {.key = reviewKey("file." + id),
       .properties = {.label = diff.path + ", " + label, .selected = shown, .button = true},
       .child = kit::Clickable({.child = std::move(row),
                                .onPressed = [this, id] { setState([&] { selected_ = id; }); },
                                .onFocus = [this, id](bool on) {
                                  setState([&] {
                                    if (on) {
                                      focused_ = id;
                                    } else if (focused_ == id) {
                                      focused_.reset();
                                    }
                                  });
                                },
                                .focusOutline = false,
                                .selected = shown})});
}

WidgetRef ManagedFileReviewPageState::fileList(const std::vector<ReviewEntry>& entries, const ReviewEntry* shown) {
  std::size_t added = 0;
  std::size_t removed = 0;
  for (const auto& e : entries) {
    added += e.diff.added();
    removed += e.diff.removed();
  }
  WidgetList rows;
  for (const auto& e : entries) rows.push_back(fileRow(e, shown == &e));
  return engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .children = {engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 10),
                                     .child = managedText("파일 " + std::to_string(entries.size()) + " · +" +
                                                              std::to_string(added) + " −" + std::to_string(removed),
                                                          {.color = kManagedSecondaryColor, .size = 12})}),
                    engine::Expanded({.child = engine::SingleChildScrollView(
                                          {.child = engine::Padding({.padding = engine::EdgeInsets::symmetric(6, 0),
                                                                     .child = engine::Column(
                                                                         {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                          .spacing = 2,
                                                                          .children = std::move(rows)})})})})}});
}

WidgetRef ManagedFileReviewPageState::detail(const ReviewEntry* shown) {
  if (!shown) {
    return engine::Center({.child = managedText("검토할 파일 변경이 없어요.", {.color = kManagedSecondaryColor})});
  }
  const auto& p = *shown->proposal;
  const auto id = p.id;
  WidgetList column{engine::Row(
      {.spacing = 12,
       .children = {engine::Expanded({.child = engine::Text({.text = shown->diff.path,
                                                             .style = reviewMono(kManagedTextColor, 13),
                                                             .overflow = engine::TextOverflow::ellipsis,
                                                             .maxLines = 1})}),
                    views::TarvikButton({.key = reviewKey("approve-file"),
                                         .label = "이 파일만 허용",
                                         .onPressed = p.pending() && shown->diff.readable ? std::function<void()>([this, id] {
                                           widget().props.bridge->decide(id, true);
                                         })
                                                                  : nullptr,
                                         .primary = true,
                                         .height = 32})}})};
  if (p.message) {
    column.push_back(engine::KeyedSubtree(
        {.key = reviewKey("error"), .child = managedText(*p.message, {.color = kManagedFailureColor, .size = 13})}));
  } else if (p.phase != ManagedEditPhase::pending) {
    column.push_back(managedText(std::string(managedEditPhaseLabel(p.phase)), {.color = kManagedSecondaryColor, .size = 13}));
  }
  if (!shown->diff.readable) {
    column.push_back(engine::KeyedSubtree(
        {.key = reviewKey("unreadable"), .child = managedText(std::string(kUnreadableDiffMessage), {.color = kManagedFailureColor, .size = 13})}));
  } else {
    column.push_back(engine::Expanded({.child = views::TarvikDiffView({.document = shown->diff.document})}));
  }
  return engine::Padding({.padding = engine::EdgeInsets::all(12),
                          .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                   .spacing = 10,
                                                   .children = std::move(column)})});
}

WidgetRef ManagedFileReviewPageState::build(engine::BuildContext&) {
  const auto& props = widget().props;
  proposals_ = props.bridge ? props.bridge->proposals() : std::vector<ManagedFileProposal>{};
  std::vector<ReviewEntry> entries;
  std::vector<std::string> pending;
  for (const auto& p : proposals_) {
    if (p.context.sessionId != props.sessionId) continue;
    entries.push_back({&p, ManagedProposalDiff::of(p)});
    if (p.pending()) pending.push_back(p.id);
  }
  const ReviewEntry* shown = nullptr;
  for (const auto& e : entries) {
    if (selected_ && e.proposal->id == *selected_) shown = &e;
  }
  if (!shown && !entries.empty()) shown = &entries.front();
  reportPresented(entries);

  auto bandOf = [this, entries, pending](engine::BuildContext&, const engine::BoxConstraints& c) mutable -> WidgetRef {
    const double width = c.maxWidth;
    const ReviewEntry* shownHere = nullptr;
    for (const auto& e : entries) {
      if (selected_ && e.proposal->id == *selected_) shownHere = &e;
    }
    if (!shownHere && !entries.empty()) shownHere = &entries.front();
    WidgetRef content;
    if (width >= kReviewWideContent) {
      content = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                             .children = {engine::SizedBox({.width = 280, .child = fileList(entries, shownHere)}),
                                          reviewDivider(true), engine::Expanded({.child = detail(shownHere)})}});
    } else {
      content = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = {engine::SizedBox({.height = 160, .child = fileList(entries, shownHere)}),
                                             reviewDivider(false), engine::Expanded({.child = detail(shownHere)})}});
    }
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = {header(width, entries, pending), reviewDivider(false),
                                        engine::Expanded({.child = std::move(content)})}});
  };
  (void)shown;
  return engine::LayoutBuilder({.builder = std::move(bandOf)});
}

}  // namespace

std::string_view managedEditPhaseLabel(ManagedEditPhase phase) {
  switch (phase) {
    case ManagedEditPhase::pending:
      return "승인 필요";
    case ManagedEditPhase::applying:
      return "적용 중";
    case ManagedEditPhase::applied:
      return "적용됨";
    case ManagedEditPhase::rejected:
      return "거절됨";
    case ManagedEditPhase::held:
      return "추가 승인 필요";
    case ManagedEditPhase::failed:
      return "적용 안 됨";
  }
  return "";
}

std::unique_ptr<engine::StateBase> ManagedFileReviewPage::createState() const {
  return std::make_unique<ManagedFileReviewPageState>();
}

}  // namespace tarvik
