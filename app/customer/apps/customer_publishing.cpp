#include "app/customer/apps/customer_publishing.hpp"

#include "app/cloud/workspace/customer_artwork.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/apps/customer_apps_look.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/layout/card.hpp"

#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <cmath>
#include <utility>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

engine::Key publishingKey(std::string name) { return engine::ValueKey(std::move(name)); }

struct PublishingTitleOptions {
  bool active = false;
  bool progress = false;
  bool danger = false;
  double size = 18;
};

WidgetRef publishingTitleLine(std::string title, std::string badge, const PublishingTitleOptions& options = {}) {
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .spacing = 10,
       .children = {engine::Expanded({.child = publicationText(std::move(title), {.size = options.size,
                                                                                   .weight = engine::FontWeight::w700})}),
                    PublicationBadge({.text = std::move(badge),
                                      .active = options.active,
                                      .progress = options.progress,
                                      .danger = options.danger})}});
}

/// One column of full-width children when narrow, else one row of equal shares.
WidgetRef publishingRow(bool narrow, double spacing, WidgetList children) {
  if (narrow) {
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = spacing,
                           .children = std::move(children)});
  }
  WidgetList shares;
  for (auto& child : children) shares.push_back(engine::Expanded({.child = std::move(child)}));
  return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                      .spacing = spacing,
                      .children = std::move(shares)});
}

struct PublishingTile {
  engine::Key key{};
  std::string title;
  std::string description;
  std::string value;
  std::string badge;
  bool active = false;
  bool progress = false;
  bool danger = false;
  bool mono = true;
  std::function<void()> onTap{};
};

WidgetRef publishingTile(PublishingTile tile) {
  WidgetRef value = engine::Container(
      {.padding = engine::EdgeInsets::symmetric(12, 9),
       .decoration = engine::BoxDecoration{.color = kAppsInset, .borderRadius = engine::BorderRadius::circular(8)},
       .child = engine::Text({.text = std::move(tile.value),
                              .style = publicationTextStyle({.size = 13,
                                                             .weight = tile.mono ? engine::FontWeight::w400
                                                                                 : engine::FontWeight::w600,
                                                             .mono = tile.mono}),
                              .overflow = engine::TextOverflow::ellipsis,
                              .maxLines = 1})});
  WidgetRef card = kit::Card(
      {.variant = CoreCardVariant::filled,
       .style = CoreCardStyle{.padding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 22},
                              .borderRadius = CoreBorderRadius::circular(16),
                              .borderWidth = tile.progress ? 1.5 : 0.0,
                              .backgroundColor = CoreColor(kAppsPanel.value),
                              .borderColor = CoreColor(kAppsBlue.value),
                              .sizing = CoreCardSizing::expand},
       .child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
            .spacing = 10,
            .children = {publishingTitleLine(std::move(tile.title), std::move(tile.badge),
                                             {.active = tile.active, .progress = tile.progress, .danger = tile.danger,
                                              .size = 16}),
                         publicationText(std::move(tile.description), {.color = kAppsMuted, .size = 13}),
                         std::move(value)}})});
  if (!tile.onTap) return engine::KeyedSubtree({.key = std::move(tile.key), .child = std::move(card)});
  return kit::Clickable({.key = std::move(tile.key),
                         .child = engine::Semantics({.properties = {.label = std::string("미리보기 링크 관리")},
                                                     .mergeOnly = true,
                                                     .child = engine::ExcludeSemantics({.child = std::move(card)})}),
                         .onPressed = std::move(tile.onTap)});
}

class CustomerPublishingState final : public engine::State<CustomerPublishing> {
 public:
  void initState() override {
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (weak) weak->load();
    });
  }

  void didUpdateWidget(const CustomerPublishing& old) override {
    if (old.props.projectId == widget().props.projectId) return;
    page_ = CustomerPublishingPage::overview;
    load();
  }

  WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder(
        {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
          const double width = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 0.0;
          return overview(width);
        }});
  }

 private:
  void load() { announce(); }

  void announce(std::optional<CustomerPublishingPage> page = std::nullopt) {
    if (!mounted()) return;
    const CustomerPublishingPage where = page.value_or(page_);
    CustomerPublishingLocation location{.projectId = widget().props.projectId, .page = where};
    if (where != CustomerPublishingPage::overview) {
      location.back = [weak = weak_.weak()] {
        if (weak) weak->navigate(CustomerPublishingPage::overview);
      };
    }
    context().dispatchNotification(CustomerPublishingLocationNotification(std::move(location)));
  }

  void navigate(CustomerPublishingPage page) {
    if (!mounted()) return;
    setState([&] { page_ = page; });
    announce();
  }

  WidgetRef overview(double width) {
    const CustomerPublishing::Props& p = widget().props;
    const bool narrow = width < CustomerPublishing::kNarrowBelow;
    const double side = width >= 600 ? 36 : 20;

    WidgetList children;
    children.push_back(engine::Wrap(
        {.alignment = engine::WrapAlignment::spaceBetween,
         .spacing = 16,
         .runSpacing = 12,
         .crossAxisAlignment = engine::WrapCrossAlignment::end,
         .children = {PublicationHeading({.name = p.projectName, .title = "공유 · 출시"}),
                      CustomerButton({.key = publishingKey("publication.copy"),
                                      .label = "미리보기 링크 복사",
                                      .onPressed = p.onCopy,
                                      .height = 40})}}));

    std::function<void()> openLink;
    if (p.onOpenLink) {
      openLink = [weak = weak_.weak()] {
        if (!weak) return;
        weak->announce(CustomerPublishingPage::overview);
        // The announcement may have rebuilt the shell around this view.
        if (weak && weak->widget().props.onOpenLink) weak->widget().props.onOpenLink();
      };
    }
    children.push_back(publishingRow(
        narrow, 12,
        {publishingTile({.key = publishingKey("publication.link-card"),
                         .title = "미리보기 링크",
                         .description = "받은 사람이 바로 열어 봐요",
                         .value = p.activeLink ? publicationUrlLabel(*p.activeLink) : std::string("링크를 만들어 주세요"),
                         .badge = p.activeLink ? "완료" : "닫힘",
                         .active = p.activeLink.has_value(),
                         .onTap = std::move(openLink)}),
         publishingTile({.key = publishingKey("publication.domain-card"),
                         .title = "내 주소로 공개",
                         .description = "손님이 언제든 들어오는 주소",
                         .value = "아직 연결된 주소가 없어요",
                         .badge = "준비 중"}),
         publishingTile({.key = publishingKey("publication.store-card"),
                         .title = "앱스토어 · 구글플레이",
                         .description = "심사를 거쳐 스토어에 올려요",
                         .value = "출시 서비스를 준비하고 있어요",
                         .badge = "준비 중",
                         .mono = false})}));

    WidgetRef domain = CustomerPanel(
        {.child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::start,
              .spacing = 12,
              .children = {publishingTitleLine("내 주소", "미연결"), publicationText("연결된 주소가 없어요"),
                           publicationText("내 도메인(예: shop.example.com)도 연결할 수 있어요",
                                           {.color = kAppsMuted, .size = 13}),
                           CustomerButton({.key = publishingKey("publication.domain"),
                                           .label = "내 도메인 연결",
                                           .height = 40,
                                           .leading = CustomerWorkspaceIcon({.name = "share-globe", .size = 16})})}}),
         .contentInset = engine::EdgeInsets::all(24),
         .color = kAppsPanel,
         .radius = 16});
    WidgetRef store = CustomerPanel(
        {.child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .spacing = 12,
              .children = {publishingTitleLine("스토어 출시", "준비 중"), appsThinBar(0),
                           publicationText("스토어 출시 서비스를 준비하고 있어요"),
                           engine::Align({.alignment = engine::Alignment::centerLeft(),
                                          .child = CustomerButton({.key = publishingKey("publication.store"),
                                                                   .label = "이어서 준비하기",
                                                                   .primary = true,
                                                                   .height = 40})})}}),
         .contentInset = engine::EdgeInsets::all(24),
         .color = kAppsPanel,
         .radius = 16});
    children.push_back(publishingRow(narrow, 16, {std::move(domain), std::move(store)}));
    children.push_back(appsComingSoonLine());
    if (p.message) children.push_back(appsLiveMessage(*p.message));

    return engine::SingleChildScrollView(
        {.child = engine::Padding({.padding = engine::EdgeInsets::fromLTRB(side, 30, side, 30),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 20,
                                                            .children = std::move(children)})})});
  }

  CustomerPublishingPage page_ = CustomerPublishingPage::overview;
  platform::WeakPtrFactory<CustomerPublishingState> weak_{this};
};

}  // namespace

std::string publicationUrlLabel(std::string_view url) {
  if (url.starts_with("https://")) return std::string(url.substr(8));
  return std::string(url);
}

engine::WidgetRef publicationText(std::string text, const PublicationTextOptions& options) {
  return engine::Text({.key = options.key, .text = std::move(text), .style = publicationTextStyle(options)});
}

engine::WidgetRef PublicationBadge::build(engine::BuildContext&) const {
  const AppsTone tone = props.danger     ? AppsTone::danger
                        : props.active   ? AppsTone::active
                        : props.progress ? AppsTone::progress
                                         : AppsTone::neutral;
  const AppsToneColours colours = appsToneColours(tone);
  return engine::ConstrainedBox(
      {.constraints = engine::BoxConstraints{.minHeight = 24},
       .child = engine::Container(
           {.padding = engine::EdgeInsets::symmetric(8, 3),
            .decoration = engine::BoxDecoration{.color = colours.fill, .borderRadius = engine::BorderRadius::circular(6)},
            .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                  .spacing = 6,
                                  .children = {engine::Container({.width = 6,
                                                                  .height = 6,
                                                                  .decoration = engine::BoxDecoration{
                                                                      .color = colours.ink,
                                                                      .shape = engine::BoxShape::circle}}),
                                               publicationText(props.text, {.color = colours.ink,
                                                                            .height = 1.3,
                                                                            .size = 12,
                                                                            .weight = engine::FontWeight::w500})}})})});
}

engine::WidgetRef PublicationHeading::build(engine::BuildContext&) const {
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                         .spacing = 4,
                         .children = {publicationText(props.name, {.color = kAppsMuted,
                                                                   .size = 15,
                                                                   .weight = engine::FontWeight::w500}),
                                      publicationText(props.title, {.height = 1.3,
                                                                    .size = 20,
                                                                    .weight = engine::FontWeight::w700})}});
}

std::unique_ptr<engine::StateBase> CustomerPublishing::createState() const {
  return std::make_unique<CustomerPublishingState>();
}

}  // namespace tarvik
