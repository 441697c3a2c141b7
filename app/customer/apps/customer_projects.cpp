#include "app/customer/apps/customer_projects.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/customer_apps_look.hpp"
#include "app/customer/apps/customer_projects_icons.hpp"
#include "app/customer/preview/customer_preview_rules.hpp"
#include "app/views/preview/tarvik_preview_device.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/painting/path.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kProjectsGrey{0xFF90959B};
constexpr engine::Color kProjectsLightGrey{0xFFB1B5BA};
constexpr engine::Color kProjectsLine{0xFF31353C};
constexpr engine::Color kProjectsPillFill{0xFF272B31};
constexpr engine::Color kProjectsAmber{0xFFE7A719};
constexpr engine::Color kProjectsBlue{0xFF3182F6};
constexpr engine::Color kProjectsBlueFill{0xFF1B2A44};
constexpr engine::Color kProjectsGreen{0xFF14C37E};
constexpr engine::Color kProjectsGreenFill{0xFF173327};

constexpr double kProjectsGap = 16;
constexpr double kProjectsPreviewHeight = 170;
constexpr double kProjectsNewCardHeight = 314;

engine::Key projectsKey(std::string name) { return engine::ValueKey(std::move(name)); }

bool projectHasPreview(const CustomerProject& project) {
  return project.previewUrl && customerPreviewAddressAllowed(*project.previewUrl);
}

/// A pill with an optional dot: the status of a card or a revision.
WidgetRef projectPill(const std::string& label, engine::Color ink, engine::Color fill, const char* icon = nullptr) {
  WidgetList children;
  if (icon) children.push_back(CustomerProjectsIcon({.name = icon, .size = 6}));
  children.push_back(customerText(label, {.color = ink, .height = 1.3, .size = 12, .weight = engine::FontWeight::w600}));
  return engine::Container(
      {.padding = engine::EdgeInsets::symmetric(8, 3),
       .decoration = engine::BoxDecoration{.color = fill, .borderRadius = engine::BorderRadius::circular(6)},
       .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                             .crossAxisAlignment = engine::CrossAxisAlignment::center,
                             .spacing = 5,
                             .children = std::move(children)})});
}

/// The new-app card's outline: dashes of 4 with gaps of 4 along every contour.
class ProjectDashedOutline final : public engine::CustomPainter {
 public:
  void paint(engine::Canvas& canvas, engine::Size size) const override {
    engine::Path outline;
    outline.addRRect(engine::RRect::fromRectAndRadius(engine::Rect::fromLTWH(0, 0, size.width, size.height).deflate(0.5),
                                                      engine::Radius::circular(16)));
    engine::Paint paint;
    paint.color = kProjectsLine;
    paint.style = engine::PaintingStyle::stroke;
    paint.strokeWidth = 1;
    for (const engine::PathMetric& contour : engine::PathMetrics(outline)) {
      for (double at = 0; at < contour.length(); at += 8) {
        canvas.drawPath(contour.extractPath(at, std::min(at + 4, contour.length())), paint);
      }
    }
  }
  bool shouldRepaint(const engine::CustomPainter&) const override { return false; }
};

class CustomerProjectsState final : public engine::State<CustomerProjects> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.projects");
    listener_ = controller().addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->setState();
    });
  }

  void dispose() override {
    listener_ = {};
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    scheduleVisibilityCheck();
    return engine::NotificationListener<engine::ScrollNotification>(
        {.onNotification =
             [weak = weak_.weak()](const engine::ScrollNotification&) {
               if (weak) weak->scheduleVisibilityCheck();
               return false;
             },
         .child = engine::LayoutBuilder(
             {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
               const double width = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 0.0;
               const double height = std::isfinite(constraints.maxHeight) ? constraints.maxHeight : 0.0;
               // A new size can bring cards on screen or take them off.
               scheduleVisibilityCheck();
               return page(width, height);
             }})});
  }

 private:
  CustomerController& controller() const { return *widget().props.controller; }
  platform::WallTime now() const { return context().binding().scheduler().clock().wallNow(); }
  bool home() const { return widget().props.home; }

  bool canDelete() const {
    const CustomerSnapshot* snapshot = controller().snapshot();
    return !controller().busy() && !controller().building() && !controller().browsing() && snapshot && !snapshot->offline;
  }

  // --- live previews ---

  void scheduleVisibilityCheck() {
    if (checkScheduled_) return;
    checkScheduled_ = true;
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (!weak) return;
      weak->checkScheduled_ = false;
      if (weak->mounted()) weak->checkVisibility();
    });
  }

  /// Gives a live page to the preview areas on screen; an area that left the screen keeps
  /// the last frame its page drew.
  void checkVisibility() {
    auto* pageBox = dynamic_cast<engine::RenderBox*>(context().findRenderObject());
    if (!pageBox || !pageBox->hasSize()) return;
    const engine::Offset origin = pageBox->localToGlobal({0, 0});
    const engine::Rect viewport =
        engine::Rect::fromLTWH(origin.dx, origin.dy, pageBox->size().width, pageBox->size().height);
    std::vector<std::pair<std::string, engine::Rect>> areas;
    for (const auto& [id, key] : areaKeys_) {
      engine::Element* element = key.currentContext();
      auto* box = element ? dynamic_cast<engine::RenderBox*>(element->findRenderObject()) : nullptr;
      if (!box || !box->hasSize()) continue;
      const engine::Offset at = box->localToGlobal({0, 0});
      areas.emplace_back(id, engine::Rect::fromLTWH(at.dx, at.dy, box->size().width, box->size().height));
    }
    std::set<std::string> visible = customerLivePreviews(areas, viewport);
    if (measured_ && visible == live_) return;
    for (const std::string& id : live_) {
      if (visible.count(id)) continue;
      const auto frame = frameKeys_.find(id);
      engine::Element* element = frame == frameKeys_.end() ? nullptr : frame->second.currentContext();
      engine::RenderObject* boundary = element ? element->findRenderObject() : nullptr;
      if (boundary && boundary->layer()) lastFrames_[id] = boundary->toImage(engine::MediaQuery::of(context()).devicePixelRatio);
    }
    setState([&] {
      measured_ = true;
      live_ = std::move(visible);
    });
  }

  engine::GlobalKey& keyIn(std::map<std::string, engine::GlobalKey>& keys, const std::string& id, const char* label) {
    auto it = keys.find(id);
    if (it == keys.end()) it = keys.emplace(id, engine::GlobalKey(std::string(label) + id)).first;
    return it->second;
  }

  /// Forgets the keys and frames of apps that left the snapshot.
  void dropGone(const std::vector<CustomerProject>& projects) {
    auto gone = [&](const std::string& id) {
      return std::none_of(projects.begin(), projects.end(), [&](const CustomerProject& p) { return p.id == id; });
    };
    std::erase_if(areaKeys_, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(frameKeys_, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(lastFrames_, [&](const auto& entry) { return gone(entry.first); });
  }

  // --- layout ---

  WidgetRef page(double width, double height) {
    const CustomerSnapshot* snapshot = controller().snapshot();
    static const std::vector<CustomerProject> kNoProjects;
    const std::vector<CustomerProject>& projects = snapshot ? snapshot->projects : kNoProjects;
    dropGone(projects);
    const double side = width >= 600 ? 36 : 24;
    const double content = std::max(0.0, width - 2 * side);

    WidgetList sections;
    sections.push_back(header(snapshot, projects.size()));
    if (home()) {
      sections.push_back(CustomerProjectSummary({.controller = &controller()}));
      if (content >= kCustomerProjectsSideBySideFrom) {
        const double minimum = customerProjectsPanelMinHeight(height);
        sections.push_back(engine::Row(
            {.crossAxisAlignment = engine::CrossAxisAlignment::start,
             .spacing = 16,
             .children = {engine::Expanded({.child = appsPanel(projects, minimum)}),
                          engine::SizedBox({.width = 380, .child = revisionsPanel(projects, minimum)})}}));
      } else {
        sections.push_back(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                           .spacing = 16,
                                           .children = {appsPanel(projects, 0), revisionsPanel(projects, 0)}}));
      }
    } else {
      sections.push_back(grid(projects, content));
      if (widget().props.remoteSection) sections.push_back(widget().props.remoteSection);
    }
    // The content in a layer of its own: a scroll step moves it instead of painting every
    // card again (a live preview repaints only itself).
    return engine::SingleChildScrollView({.child = engine::RepaintBoundary(
        {.child = engine::Padding({.padding = engine::EdgeInsets::fromLTRB(side, 30, side, 30),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 20,
                                                            .children = std::move(sections)})})})});
  }

  WidgetRef header(const CustomerSnapshot* snapshot, std::size_t apps) {
    const std::string small = home() ? (snapshot ? snapshot->account.displayName : std::string()) + "님, 앱이 잘 돌아가고 있어요"
                                     : std::to_string(apps) + "개";
    return engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::end,
         .spacing = 8,
         .children = {engine::Expanded({.child = engine::Column(
                                            {.mainAxisSize = engine::MainAxisSize::min,
                                             .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                             .spacing = 4,
                                             .children = {customerText(small, {.color = kProjectsGrey,
                                                                               .size = 15,
                                                                               .weight = engine::FontWeight::w500}),
                                                          customerText(home() ? "홈" : "내 앱",
                                                                       {.height = 1.3,
                                                                        .size = 20,
                                                                        .weight = engine::FontWeight::w700})}})}),
                      CustomerButton({.key = projectsKey("customer.projects.new"),
                                      .label = "새 앱 만들기",
                                      .onPressed = widget().props.onNewApp,
                                      .primary = true,
                                      .height = 40})}});
  }

  WidgetRef panel(const char* key, WidgetRef child, double minimum) {
    const double inner = std::clamp(minimum - 44, 0.0, 900.0);
    return CustomerPanel({.key = projectsKey(key),
                          .child = engine::ConstrainedBox({.constraints = engine::BoxConstraints{.minHeight = inner},
                                                           .child = std::move(child)}),
                          .contentInset = engine::EdgeInsets::symmetric(24, 22),
                          .color = kAppsPanel,
                          .radius = 16});
  }

  WidgetRef appsPanel(const std::vector<CustomerProject>& projects, double minimum) {
    return panel("customer.projects-panel",
                 engine::LayoutBuilder(
                     {.builder = [this, projects](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
                       return engine::Column(
                           {.mainAxisSize = engine::MainAxisSize::min,
                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                            .spacing = 14,
                            .children = {customerText("내 앱", {.size = 18, .weight = engine::FontWeight::w700}),
                                         grid(projects, std::isfinite(c.maxWidth) ? c.maxWidth : 0.0)}});
                     }}),
                 minimum);
  }

  WidgetRef grid(const std::vector<CustomerProject>& projects, double width) {
    const CustomerProjectGrid g = customerProjectGrid(width, home(), projects.size());
    const platform::WallTime at = now();
    WidgetList cards;
    for (const CustomerProject& project : projects) {
      const double cardWidth = g.cardWidth + (g.widened > 0 ? g.extra : 0.0);
      cards.push_back(engine::SizedBox({.width = cardWidth, .child = card(project, at)}));
    }
    if (!home()) cards.push_back(engine::SizedBox({.width = g.cardWidth, .height = kProjectsNewCardHeight, .child = newCard()}));
    // Rows of `columns` cards; with widened cards every card fits the first row.
    WidgetList rows;
    for (std::size_t i = 0; i < cards.size(); i += static_cast<std::size_t>(g.columns)) {
      WidgetList row(cards.begin() + static_cast<std::ptrdiff_t>(i),
                     cards.begin() + static_cast<std::ptrdiff_t>(std::min(cards.size(), i + static_cast<std::size_t>(g.columns))));
      rows.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = kProjectsGap,
                                  .children = std::move(row)}));
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                           .spacing = kProjectsGap,
                           .children = std::move(rows)});
  }

  std::string openLabel(bool fixing) const {
    if (fixing) return "채팅으로 이동";
    return controller().canEdit() ? "고치기" : "앱 보기";
  }

  WidgetRef card(const CustomerProject& project, platform::WallTime at) {
    const bool fixing = controller().isEditing(project.id);
    const bool preview = projectHasPreview(project);
    const auto& props = widget().props;
    std::function<void()> open = [onOpen = props.onOpen, project] {
      if (onOpen) onOpen(project);
    };
    std::function<void()> share = [onShare = props.onShare, project] {
      if (onShare) onShare(project);
    };

    WidgetList nameRow{engine::Expanded({.child = engine::Text({.text = project.name,
                                                                .style = customerTextStyle({.height = 1.3,
                                                                                            .size = 16,
                                                                                            .weight = engine::FontWeight::w700}),
                                                                .overflow = engine::TextOverflow::ellipsis,
                                                                .maxLines = 1})})};
    if (fixing) {
      nameRow.push_back(projectPill("고치는 중", kProjectsAmber, kProjectsPillFill));
    } else if (!preview) {
      nameRow.push_back(projectPill("준비 중", kProjectsGrey, kProjectsPillFill));
    } else {
      nameRow.push_back(projectPill("미리보기 중", kProjectsBlue, kProjectsBlueFill, "browse-preview-dot"));
    }
    if (!home()) nameRow.push_back(menu(project, fixing, open, share));

    WidgetList line;
    if (fixing) {
      line.push_back(customerText("고치는 중이에요 · 다른 화면으로 가도 계속돼요", {.color = kProjectsGrey, .size = 13}));
      line.push_back(kit::Progress({.label = std::string("고치는 중")}));
    } else if (customerProjectLinkOpen(project, at)) {
      line.push_back(customerText("미리보기 링크 · " + customerProjectDay(*project.shareExpiresAt, at) + "까지 열림",
                                  {.color = kProjectsGrey, .size = 13}));
    } else {
      line.push_back(customerText("공유하면 미리보기 링크가 열려요", {.color = kProjectsGrey, .size = 13}));
    }

    WidgetRef buttons = engine::Row(
        {.spacing = 8,
         .children = {engine::Expanded({.child = CustomerButton({.key = projectsKey("customer.project.open." + project.id),
                                                                 .label = openLabel(fixing),
                                                                 .onPressed = open,
                                                                 .primary = fixing,
                                                                 .height = 32,
                                                                 .expand = true,
                                                                 .leading = fixing ? WidgetRef{}
                                                                                   : CustomerProjectsIcon({.name = "project-edit", .size = 14})})}),
                      engine::Expanded({.child = CustomerButton({.key = projectsKey("customer.project.share." + project.id),
                                                                 .label = "공유",
                                                                 .onPressed = share,
                                                                 .height = 32,
                                                                 .expand = true,
                                                                 .leading = CustomerProjectsIcon({.name = "project-share", .size = 14})})})}});

    return CustomerPanel(
        {.key = projectsKey("customer.project." + project.id),
         .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .spacing = 12,
                                  .children = {previewArea(project, preview, open),
                                               engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                            .spacing = 8,
                                                            .children = std::move(nameRow)}),
                                               engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                               .spacing = 8,
                                                               .children = std::move(line)}),
                                               std::move(buttons)}}),
         .contentInset = engine::EdgeInsets::all(16),
         .color = kAppsPanel,
         .radius = 16,
         // Inside the home panel, which has the same fill.
         .bordered = home()});
  }

  WidgetRef previewArea(const CustomerProject& project, bool preview, const std::function<void()>& open) {
    WidgetRef inside;
    if (preview) {
      inside = engine::Padding(
          {.padding = engine::EdgeInsets{.top = 14},
           .child = engine::Align(
               {.alignment = engine::Alignment::topCenter(),
                .child = engine::SizedBox(
                    {.width = 92.256,
                     .height = 189.1248,
                     .child = engine::FittedBox(
                         {.fit = engine::BoxFit::contain,
                          .alignment = engine::Alignment::topCenter(),
                          .child = engine::SizedBox(
                              {.width = 160,
                               .height = 328,
                               .child = kit::MockupDevice({.child = screen(project),
                                                           .device = CoreMockupDevice::phone,
                                                           .orientation = CoreMockupOrientation::portrait,
                                                           .width = 160,
                                                           .finish = CoreMockupDeviceFinish::realistic,
                                                           .brightness = CoreBrightness::light})})})})})});
    } else {
      inside = engine::Center({.child = customerText("미리보기를 준비하고 있어요", {.color = kProjectsGrey, .size = 13})});
    }
    return engine::Semantics(
        {.properties = {.label = project.name + " 열기", .button = true},
         .child = engine::GestureDetector(
             {.onTap = open,
              .behavior = engine::HitTestBehavior::opaque,
              .child = engine::KeyedSubtree(
                  {.key = keyIn(areaKeys_, project.id, "customer.preview-area."),
                   .child = engine::ClipRRect(
                       {.key = projectsKey("customer.preview." + project.id),
                        .borderRadius = engine::BorderRadius::circular(12),
                        .child = engine::Container({.height = kProjectsPreviewHeight, .color = kAppsInset, .child = std::move(inside)})})})})});
  }

  /// The phone's screen: the live page while the card is on screen, else its last frame.
  WidgetRef screen(const CustomerProject& project) {
    const auto& builder = widget().props.previewBuilder;
    if (live_.count(project.id) && builder) {
      const std::string url = *project.previewUrl;
      const int reload = customerPreviewReloadToken(project.currentRevisionId);
      return engine::RepaintBoundary(
          {.key = keyIn(frameKeys_, project.id, "customer.preview-live."),
           .child = engine::LayoutBuilder(
               {.builder = [builder, url, reload](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
                 const views::TarvikPreviewDevice& phone = views::TarvikPreviewDevice::presets().front();
                 const double w = std::isfinite(c.maxWidth) && c.maxWidth > 0 ? c.maxWidth : phone.width;
                 const double h = std::isfinite(c.maxHeight) && c.maxHeight > 0 ? c.maxHeight : phone.height;
                 return engine::FittedBox(
                     {.fit = engine::BoxFit::fill,
                      .child = engine::SizedBox(
                          {.width = phone.width,
                           .height = h * phone.width / w,
                           .child = engine::IgnorePointer(
                               {.child = engine::ExcludeSemantics(
                                    {.child = views::TarvikPreviewViewport({.device = phone, .child = builder(url, reload)})})})})});
               }})});
    }
    if (const auto frame = lastFrames_.find(project.id); frame != lastFrames_.end()) {
      return engine::RawImage({.key = projectsKey("customer.preview-frame." + project.id),
                               .config = {.image = frame->second, .fit = engine::BoxFit::fill}});
    }
    return engine::ColoredBox({.color = engine::Color(0xFFFFFFFF), .child = engine::SizedBox::expand()});
  }

  WidgetRef menu(const CustomerProject& project, bool fixing, const std::function<void()>& open,
                 const std::function<void()>& share) {
    auto entry = [](std::string label, std::function<void()> action, bool disabled) {
      return kit::MenuEntry{.label = std::move(label),
                            .kind = CoreMenuItemKind::action,
                            .onSelected = std::make_shared<const std::function<void()>>(std::move(action)),
                            .disabled = disabled};
    };
    std::vector<kit::MenuEntry> items;
    items.push_back(entry(openLabel(fixing), open, false));
    items.push_back(entry("공유", share, false));
    items.push_back(entry("앱 삭제",
                          [weak = weak_.weak(), project] {
                            if (weak && weak->mounted()) weak->askToDelete(project);
                          },
                          !canDelete()));
    WidgetRef trigger = kit::Tooltip(
        {.message = project.name + " 메뉴",
         .child = engine::SizedBox({.width = 24,
                                    .height = 24,
                                    .child = kit::Button({.key = projectsKey("customer.project.menu." + project.id),
                                                          .child = CustomerProjectsIcon({.name = "project-menu", .size = 16}),
                                                          .onPressed = [] {},
                                                          .variant = CoreButtonVariant::ghost,
                                                          .size = CoreComponentSize::sm,
                                                          .shape = CoreButtonShape::rectangle,
                                                          .style = CoreButtonStyle{.height = 24, .padding = CoreEdgeInsets::all(0)}})})});
    return kit::DropdownMenu({.key = projectsKey("customer.project.menu-items." + project.id),
                              .child = std::move(trigger),
                              .items = std::move(items)});
  }

  void askToDelete(const CustomerProject& project) {
    if (!canDelete()) return;
    start(showCustomerProjectDeleteDialog(context(), controller(), project));
  }

  WidgetRef newCard() {
    const auto& onNewApp = widget().props.onNewApp;
    WidgetList items{CustomerProjectsIcon({.name = "project-plus", .size = 22}),
                     customerText("새 앱 만들기", {.color = kProjectsGrey, .weight = engine::FontWeight::w500})};
    if (!onNewApp) {
      items.push_back(engine::Container(
          {.padding = engine::EdgeInsets::symmetric(10, 4),
           .decoration = engine::BoxDecoration{.color = kProjectsPillFill, .borderRadius = engine::BorderRadius::circular(999)},
           .child = engine::Text({.text = "지금 만드는 앱이 끝나면 새로 만들 수 있어요",
                                  .style = customerTextStyle({.color = kProjectsGrey, .height = 1.4, .size = 12}),
                                  .textAlign = engine::TextAlign::center})}));
    }
    WidgetRef body = engine::CustomPaint(
        {.painter = std::make_shared<ProjectDashedOutline>(),
         .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                   .child = engine::Center({.child = engine::Column(
                                                                {.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                                 .spacing = 8,
                                                                 .children = std::move(items)})})})});
    return engine::Semantics({.key = projectsKey("customer.projects.new-card"),
                              .properties = {.label = std::string("새 앱 만들기"), .enabled = bool(onNewApp), .button = true},
                              .excludeSemantics = true,
                              .child = engine::GestureDetector({.onTap = onNewApp,
                                                                .behavior = engine::HitTestBehavior::opaque,
                                                                .child = std::move(body)})});
  }

  WidgetRef revisionsPanel(const std::vector<CustomerProject>& projects, double minimum) {
    WidgetList rows{engine::Padding({.padding = engine::EdgeInsets{.bottom = 8},
                                     .child = customerText("요청한 수정", {.size = 18, .weight = engine::FontWeight::w700})})};
    const auto recent = customerRecentRevisions(projects);
    if (recent.empty()) {
      rows.push_back(engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 16),
                                      .child = customerText("앱을 고치면 수정 내역이 여기에 보여요.", {.color = kProjectsGrey})}));
    }
    const platform::WallTime at = now();
    for (const auto& [project, revision] : recent) {
      const bool current = revision->id == project->currentRevisionId;
      rows.push_back(engine::Container(
          {.key = projectsKey("customer.revision." + revision->id),
           .padding = engine::EdgeInsets::symmetric(0, 12),
           .decoration = engine::BoxDecoration{.border = engine::Border{.top = engine::BorderSide{.color = kProjectsLine, .width = 1}}},
           .child = engine::Row(
               {.crossAxisAlignment = engine::CrossAxisAlignment::center,
                .spacing = 12,
                .children = {current ? projectPill("반영됨", kProjectsGreen, kProjectsGreenFill, "revision-dot")
                                     : projectPill("이전 버전", kProjectsGrey, kProjectsPillFill),
                             engine::Expanded({.child = engine::Column(
                                                   {.mainAxisSize = engine::MainAxisSize::min,
                                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                    .spacing = 3,
                                                    .children = {engine::Text({.text = revision->label,
                                                                               .style = customerTextStyle(
                                                                                   {.height = 1.4, .size = 15, .weight = engine::FontWeight::w600}),
                                                                               .overflow = engine::TextOverflow::ellipsis,
                                                                               .maxLines = 1}),
                                                                 customerText(customerProjectDay(revision->createdAt, at),
                                                                              {.color = kProjectsGrey, .size = 13})}})}),
                             CustomerButton({.label = "열기",
                                             .onPressed = [onOpen = widget().props.onOpen, p = *project] {
                                               if (onOpen) onOpen(p);
                                             },
                                             .height = 32})}})}));
    }
    return panel("customer.revisions-panel",
                 engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                 .children = std::move(rows)}),
                 minimum);
  }

  platform::Subscription listener_;
  std::map<std::string, engine::GlobalKey> areaKeys_;
  std::map<std::string, engine::GlobalKey> frameKeys_;
  std::map<std::string, engine::Image> lastFrames_;
  std::set<std::string> live_;
  bool measured_ = false;
  bool checkScheduled_ = false;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerProjectsState> weak_{this};
};

}  // namespace

CustomerProjectGrid customerProjectGrid(double width, bool home, std::size_t apps) {
  CustomerProjectGrid g;
  if (home) {
    g.columns = width >= 620 ? 2 : 1;
  } else {
    g.columns = width >= 1000 ? 3 : width >= 620 ? 2 : 1;
  }
  if (!home && apps >= 1 && apps < static_cast<std::size_t>(g.columns)) g.widened = static_cast<int>(apps);
  g.extra = g.widened >= 1 ? 30 : 0;
  g.cardWidth = (width - (g.columns - 1) * kProjectsGap - g.widened * g.extra) / g.columns;
  return g;
}

int customerProjectSummaryColumns(double width) { return width >= 900 ? 4 : width >= 440 ? 2 : 1; }

double customerProjectsPanelMinHeight(double pageHeight) { return std::clamp(pageHeight - 288, 400.0, 900.0); }

std::string customerProjectDay(platform::WallTime time, platform::WallTime now) {
  auto local = [](platform::WallTime t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(t));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
  };
  const std::tm when = local(time);
  const std::tm today = local(now);
  const auto sameDay = [](const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
  };
  if (sameDay(when, today)) return "오늘";
  std::tm yesterday = today;
  yesterday.tm_mday -= 1;
  yesterday.tm_hour = 12;
  yesterday.tm_isdst = -1;
  std::mktime(&yesterday);  // normalises the first of a month to the last of the one before
  if (sameDay(when, yesterday)) return "어제";
  return std::to_string(when.tm_mon + 1) + "월 " + std::to_string(when.tm_mday) + "일";
}

bool customerProjectLinkOpen(const CustomerProject& project, platform::WallTime now) {
  return project.shareUrl && project.shareExpiresAt && *project.shareExpiresAt > now;
}

std::vector<std::pair<const CustomerProject*, const CustomerRevision*>> customerRecentRevisions(
    const std::vector<CustomerProject>& projects, std::size_t limit) {
  std::vector<std::pair<const CustomerProject*, const CustomerRevision*>> pairs;
  for (const CustomerProject& project : projects) {
    for (const CustomerRevision& revision : project.revisions) pairs.emplace_back(&project, &revision);
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.second->createdAt > b.second->createdAt; });
  if (pairs.size() > limit) pairs.resize(limit);
  return pairs;
}

std::set<std::string> customerLivePreviews(const std::vector<std::pair<std::string, engine::Rect>>& areas,
                                           const engine::Rect& viewport) {
  std::set<std::string> live;
  for (const auto& [id, area] : areas) {
    // Touching edges do not count: nothing of the area shows.
    if (area.left < viewport.right && area.right > viewport.left && area.top < viewport.bottom && area.bottom > viewport.top) {
      live.insert(id);
    }
  }
  return live;
}

std::unique_ptr<engine::StateBase> CustomerProjects::createState() const {
  return std::make_unique<CustomerProjectsState>();
}

WidgetRef CustomerProjectSummary::build(engine::BuildContext& context) const {
  const CustomerSnapshot* snapshot = props.controller ? props.controller->snapshot() : nullptr;
  const platform::WallTime now = context.binding().scheduler().clock().wallNow();
  std::size_t apps = 0, revisions = 0, previews = 0, open = 0;
  if (snapshot) {
    for (const CustomerProject& project : snapshot->projects) {
      ++apps;
      revisions += project.revisions.size();
      if (projectHasPreview(project)) ++previews;
      if (customerProjectLinkOpen(project, now)) ++open;
    }
  }
  struct Tile {
    const char* caption;
    std::size_t number;
    const char* note;
  };
  const std::array<Tile, 4> tiles{{{"내 앱", apps, "만든 앱을 한눈에 확인해요"},
                                   {"수정 내역", revisions, "저장된 버전"},
                                   {"미리보기", previews, "열어 볼 수 있는 앱"},
                                   {"공유 중", open, "현재 열려 있는 링크"}}};
  return engine::LayoutBuilder({.builder = [tiles](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
    const double width = std::isfinite(c.maxWidth) ? c.maxWidth : 0.0;
    const int columns = customerProjectSummaryColumns(width);
    const double tileWidth = (width - (columns - 1) * kProjectsGap) / columns;
    WidgetList rows;
    for (std::size_t i = 0; i < tiles.size(); i += static_cast<std::size_t>(columns)) {
      WidgetList row;
      for (std::size_t j = i; j < std::min(tiles.size(), i + static_cast<std::size_t>(columns)); ++j) {
        const Tile& t = tiles[j];
        row.push_back(engine::SizedBox(
            {.width = tileWidth,
             .child = CustomerPanel(
                 {.key = projectsKey(std::string("customer.summary.") + std::to_string(j)),
                  .child = engine::Column(
                      {.mainAxisSize = engine::MainAxisSize::min,
                       .crossAxisAlignment = engine::CrossAxisAlignment::start,
                       .spacing = 10,
                       .children = {customerText(t.caption, {.color = kProjectsLightGrey, .size = 13}),
                                    customerText(std::to_string(t.number), {.height = 1.2, .size = 28, .weight = engine::FontWeight::w700}),
                                    customerText(t.note, {.color = kProjectsGrey, .size = 13})}}),
                  .contentInset = engine::EdgeInsets::symmetric(24, 20),
                  .color = kAppsPanel,
                  .radius = 16})}));
      }
      rows.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start, .spacing = kProjectsGap, .children = std::move(row)}));
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                           .spacing = kProjectsGap,
                           .children = std::move(rows)});
  }});
}

CustomerWorkspacePages::Builder<CustomerProjectsArgs> customerProjectsPage() {
  return [](engine::BuildContext&, const CustomerProjectsArgs& args) -> WidgetRef {
    return CustomerProjects({.controller = args.controller,
                             .home = args.home,
                             .onNewApp = args.onNewApp,
                             .onOpen = args.onOpen,
                             .onShare = args.onShare,
                             .previewBuilder = args.previewBuilder,
                             .remoteSection = args.remoteSection});
  };
}

}  // namespace tarvik
