#include "app/projects/views/project_screen_gallery.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/views/zoom_pan_view.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/painting/image_loading.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/task_set.hpp"

#include <algorithm>
#include <any>
#include <cmath>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr double kTileFrameHeight = 320;
constexpr double kTileFrameMaxWidth = 160;
constexpr double kDeviceBoxWidth = 106.666667;
constexpr double kPhoneBoxHeight = 218.666667;
constexpr double kOtherBoxHeight = 160;

engine::Key galleryKey(const std::string& suffix) { return engine::ValueKey("project.screen" + suffix); }

engine::TextStyle galleryText(engine::BuildContext& context, const CoreTextStyle& style, bool subtle) {
  const auto& theme = kit::Theme::of(context);
  const auto& scheme = theme.colorScheme();
  return kit::CoreTextStyleToToolkit::toValue(
      style, theme,
      kit::CoreColorToToolkit::toValue(scheme.resolve(subtle ? scheme.onSurfaceSubtle() : scheme.onSurface())));
}

class ScreenImageState final : public engine::State<ProjectScreenImage> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.projects.gallery");
    decode();
  }
  void didUpdateWidget(const ProjectScreenImage& old) override {
    if (old.props.capture != widget().props.capture || old.props.thumbnail != widget().props.thumbnail) decode();
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& capture = widget().props.capture;
    WidgetRef picture;
    if (failed_) {
      picture = engine::Center({.child = engine::Text({.text = "PNG를 열 수 없습니다", .textAlign = engine::TextAlign::center})});
    } else {
      picture = engine::SizedBox::expand(engine::RawImage(
          {.config = {.image = image_, .fit = engine::BoxFit::contain, .filterQuality = engine::FilterQuality::medium}}));
    }
    return engine::Semantics({.properties = {.label = capture ? capture->title : std::string()}, .child = std::move(picture)});
  }

 private:
  void decode() {
    const std::uint64_t generation = generation_.next();
    image_ = engine::Image();
    failed_ = false;
    const auto& capture = widget().props.capture;
    if (!capture) return;
    std::optional<engine::Size> requested;
    if (widget().props.thumbnail) requested = engine::Size{ProjectScreenImage::kThumbnailWidth, 1e6};
    std::vector<std::uint8_t> bytes(capture->bytes.begin(), capture->bytes.end());
    start(run(weak_.weak(), std::move(bytes), requested, generation));
  }

  static awaitable<void> run(platform::WeakPtr<ScreenImageState> alive, std::vector<std::uint8_t> bytes,
                             std::optional<engine::Size> requested, std::uint64_t generation) {
    engine::Image image;
    bool failed = false;
    try {
      image = co_await engine::decodeImage(std::move(bytes), requested);
    } catch (const std::exception&) {
      failed = true;
    }
    auto* self = alive.get();
    if (self == nullptr || !self->mounted() || !self->generation_.isCurrent(generation)) co_return;
    self->setState([&] {
      self->image_ = std::move(image);
      self->failed_ = failed;
    });
  }

  engine::Image image_;
  bool failed_ = false;
  platform::Generation generation_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ScreenImageState> weak_{this};
};

/// The thumbnail in its device frame: a tablet for tablet captures, else a phone; turned
/// sideways for landscape captures.
WidgetRef framedThumbnail(const std::shared_ptr<const ProjectScreenCapture>& capture) {
  const auto kind = capture->kind();
  return engine::SizedBox(
      {.width = kDeviceBoxWidth,
       .height = kind == ProjectScreenKind::phone ? kPhoneBoxHeight : kOtherBoxHeight,
       .child = engine::FittedBox(
           {.fit = engine::BoxFit::contain,
            .child = kit::MockupDevice(
                {.child = ProjectScreenImage({.capture = capture, .thumbnail = true}),
                 .device = kind == ProjectScreenKind::tablet ? CoreMockupDevice::tablet : CoreMockupDevice::phone,
                 .orientation = kind == ProjectScreenKind::landscape ? CoreMockupOrientation::landscape
                                                                     : CoreMockupOrientation::portrait,
                 .width = kDeviceBoxWidth,
                 .finish = CoreMockupDeviceFinish::realistic,
                 .brightness = CoreBrightness::light,
                 .contentFit = MockupContentFit::fullScreen})})});
}

}  // namespace

std::unique_ptr<engine::StateBase> ProjectScreenImage::createState() const { return std::make_unique<ScreenImageState>(); }

std::unique_ptr<engine::StateBase> ProjectScreenGallery::createState() const {
  return std::make_unique<ProjectScreenGalleryState>();
}

int ProjectScreenGallery::columnsFor(double width) {
  const double columns = std::floor((width + kGap) / 216);
  return static_cast<int>(std::clamp(columns, 1.0, 5.0));
}

double ProjectScreenGallery::tileWidthFor(double width) {
  const int columns = columnsFor(width);
  return (width - kGap * (columns - 1)) / columns;
}

ProjectScreenGalleryState::ProjectScreenGalleryState() = default;
ProjectScreenGalleryState::~ProjectScreenGalleryState() = default;

void ProjectScreenGalleryState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.projects.gallery");
  load();
}

void ProjectScreenGalleryState::didUpdateWidget(const ProjectScreenGallery& old) {
  if (old.props.directory != widget().props.directory || old.props.folder != widget().props.folder) load();
}

void ProjectScreenGalleryState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

const ProjectScreenGalleryState::Captures& ProjectScreenGalleryState::captures() const {
  static const Captures none;
  return outcome_ && outcome_->captures ? *outcome_->captures : none;
}

void ProjectScreenGalleryState::reload() {
  ++reloads_;
  setState([this] { load(); });
}

void ProjectScreenGalleryState::load() {
  // Only the newest load's outcome is shown.
  const int generation = ++generation_;
  outcome_.reset();
  tasks_->spawn(runLoad(weak_.weak(), ProjectScreenCatalog(widget().props.directory, widget().props.folder),
                        generation));
}

awaitable<void> ProjectScreenGalleryState::runLoad(platform::WeakPtr<ProjectScreenGalleryState> alive,
                                                   ProjectScreenCatalog catalog, int generation) {
  std::optional<Captures> captures;
  try {
    auto loaded = co_await catalog.load();
    captures.emplace();
    for (auto& capture : loaded) {
      captures->push_back(std::make_shared<const ProjectScreenCapture>(std::move(capture)));
    }
  } catch (...) {
    captures.reset();
  }
  auto* self = alive.get();
  if (self == nullptr || !self->mounted() || self->generation_ != generation) co_return;
  self->setState([&] { self->outcome_ = Outcome{std::move(captures)}; });
}

void ProjectScreenGalleryState::open(engine::BuildContext& context, std::shared_ptr<const ProjectScreenCapture> capture) {
  const auto alive = weak_.weak();
  kit::showDialog(
      [alive, capture](engine::BuildContext&) -> WidgetRef {
        return engine::Builder({.builder = [alive, capture](engine::BuildContext& inner) -> WidgetRef {
          const double height = std::min(engine::MediaQuery::sizeOf(inner).height * 0.6, 520.0);
          return kit::DialogContent(
              {.key = galleryKey(".viewer"),
               .title = engine::Text(capture->title),
               .content = engine::SizedBox(
                   {.width = engine::kInfinity,
                    .height = height,
                    .child = ZoomPanView({.child = ProjectScreenImage({.capture = capture})})}),
               .actions =
                   WidgetList{kit::Button({.key = galleryKey(".reload"),
                                           .child = engine::Text("목록 새로고침"),
                                           .onPressed =
                                               [alive, &inner] {
                                                 kit::closeDialogRouteOf(inner, std::any());
                                                 // A gallery that left the screen meanwhile reloads nothing.
                                                 if (auto* gallery = alive.get(); gallery && gallery->mounted()) {
                                                   gallery->reload();
                                                 }
                                               },
                                           .variant = CoreButtonVariant::secondary}),
                              kit::Button({.key = galleryKey(".close"),
                                           .child = engine::Text("닫기"),
                                           .onPressed = [&inner] { kit::closeDialogRouteOf(inner, std::any()); },
                                           .variant = CoreButtonVariant::primary})},
               .style = CoreDialogStyle{.panelMaxWidth = 800}});
        }});
      },
      context);
}

WidgetRef ProjectScreenGalleryState::grid(engine::BuildContext& context, double width) {
  const int columns = ProjectScreenGallery::columnsFor(width);
  const double tileWidth = ProjectScreenGallery::tileWidthFor(width);
  const auto titleStyle = galleryText(context, kit::Theme::of(context).typography().bodySmall, false);
  WidgetList rows;
  WidgetList row;
  const auto& all = captures();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto capture = all[i];
    WidgetRef tile = engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .spacing = 8,
         .children = {engine::SizedBox({.width = std::min(tileWidth, kTileFrameMaxWidth),
                                        .height = kTileFrameHeight,
                                        .child = engine::Center({.child = framedThumbnail(capture)})}),
                      engine::Text({.text = capture->title, .style = titleStyle, .textAlign = engine::TextAlign::center})}});
    row.push_back(engine::SizedBox(
        {.width = tileWidth,
         .child = kit::Tooltip(
             {.message = capture->title + " 열기 · F5 새로고침",
              .child = kit::Clickable({.key = galleryKey("." + capture->fileName),
                                       .child = std::move(tile),
                                       .onPressed = [this, capture] { open(this->context(), capture); }})})}));
    if (static_cast<int>(row.size()) == columns || i + 1 == all.size()) {
      rows.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = ProjectScreenGallery::kGap,
                                  .children = std::move(row)}));
      row = {};
    }
  }
  return engine::CallbackShortcuts(
      {.bindings = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::f5}, [this] { reload(); }}},
       .child = engine::SingleChildScrollView(
           {.child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                     .spacing = ProjectScreenGallery::kGap,
                                     .children = std::move(rows)})})});
}

engine::WidgetRef ProjectScreenGalleryState::build(engine::BuildContext& context) {
  if (!outcome_) return engine::Center({.child = kit::Loading({})});
  if (!outcome_->captures) {
    return engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .children = {views::TarvikAlert({.key = galleryKey(".failed"),
                                      .title = "화면을 불러오지 못했어요",
                                      .message = "PNG 파일의 형식·크기와 캡처 폴더의 접근 권한을 확인해 주세요.",
                                      .tone = views::TarvikAlertTone::danger,
                                      .action = views::TarvikButton(
                                          {.label = "다시 읽기", .onPressed = [this] { reload(); }, .height = 32})})}});
  }
  if (outcome_->captures->empty()) {
    auto titleStyle = galleryText(context, kit::Theme::of(context).typography().titleSmall, false);
    titleStyle.fontWeight = engine::FontWeight::w700;
    return engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .children = {views::TarvikPanel(
             {.key = galleryKey(".empty"),
              .child = engine::Column(
                  {.mainAxisSize = engine::MainAxisSize::min,
                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                   .spacing = 8,
                   .children = {engine::Text({.text = "아직 저장된 화면이 없어요", .style = titleStyle}),
                                engine::Text({.text = widget().props.folder + " 폴더의 PNG 캡처를 표시합니다.",
                                              .style = galleryText(context, kit::Theme::of(context).typography().bodySmall,
                                                                   true)}),
                                engine::Align({.alignment = engine::Alignment::centerLeft(),
                                               .child = views::TarvikButton({.label = "새로고침",
                                                                             .onPressed = [this] { reload(); },
                                                                             .height = 32})})}}),
              .contentInset = engine::EdgeInsets::all(20),
              .radius = 16})}});
  }
  return engine::LayoutBuilder({.builder = [this](engine::BuildContext& inner, const engine::BoxConstraints& constraints) {
    return grid(inner, constraints.maxWidth);
  }});
}

}  // namespace tarvik
