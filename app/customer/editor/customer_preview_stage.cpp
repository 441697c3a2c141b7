#include "app/customer/editor/customer_preview_stage.hpp"

#include "app/customer/editor/customer_build_badge.hpp"
#include "app/customer/preview/customer_preview_theme.hpp"
#include "app/views/preview/tarvik_preview_device_views.hpp"
#include "app/views/preview/tarvik_preview_frame.hpp"
#include "app/views/preview/tarvik_preview_measured_frame.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"

#include "app/design/components/display/mockup_browser.hpp"
#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/display/mockup_foldable.hpp"
#include "app/design/components/display/mockup_foldable_style.hpp"
#include "app/design/components/display/resolved_mockup_device.hpp"
#include "app/design/components/theme/brightness_scope.hpp"
#include "app/design/components/theme/theme.hpp"

#include "engine/animation/curves.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik {

namespace {

using engine::WidgetRef;
using views::TarvikPreviewDevice;
using views::TarvikPreviewFrameKind;

constexpr int kGenericPresets = 3;
constexpr double kPhoneHeightLimit = 573.868713;
constexpr double kFrameHeightLimit = 680;
constexpr double kPhoneNominalWidth = 160;
constexpr double kFoldableWidth = 480;
constexpr engine::Color kStageBackground{0xFF14171Bu};

const std::vector<TarvikPreviewDevice>& stagePresets() { return TarvikPreviewDevice::presets(); }

double portraitRatio(int index) {
  switch (index) {
    case 0:
      return 0.4878049066947478;
    case 1:
      return 0.75;
    default:
      return 1.6;
  }
}

CoreMockupOrientation orientationOf(const TarvikPreviewDevice& d) {
  return d.width > d.height ? CoreMockupOrientation::landscape : CoreMockupOrientation::portrait;
}

CoreMockupDevice mockupKindOf(TarvikPreviewFrameKind kind) {
  return kind == TarvikPreviewFrameKind::phone ? CoreMockupDevice::phone : CoreMockupDevice::tablet;
}

/// The phone is resolved 160 units across its short side: the mockup's width is its
/// body's width as drawn, so a turned phone gets the long side's share of it, else its
/// camera island and bars come out drawn for a phone half the size.
double nominalWidth(const TarvikPreviewDevice& d, double frameWidth) {
  if (d.kind != TarvikPreviewFrameKind::phone) return frameWidth;
  if (d.width > d.height && d.height > 0) return kPhoneNominalWidth * d.width / d.height;
  return kPhoneNominalWidth;
}

kit::ResolvedMockupDevice resolveStageMockup(engine::BuildContext& context, const TarvikPreviewDevice& d,
                                             CoreMockupOrientation orientation, double width,
                                             const CoreMockupDeviceStyle& style) {
  return kit::resolveMockupDevice(context, mockupKindOf(d.kind), orientation, width,
                                  kit::MockupDeviceOptions{.mockupDeviceStyle = style});
}

/// A fixed rounded rectangle as a clip.
class StageScreenClip final : public engine::CustomClipper<engine::RRect> {
 public:
  explicit StageScreenClip(engine::RRect rrect) : rrect_(rrect) {}
  engine::RRect getClip(engine::Size) const override { return rrect_; }
  bool shouldReclip(const engine::CustomClipper<engine::RRect>& old) const override {
    const auto* o = dynamic_cast<const StageScreenClip*>(&old);
    return !o || !(o->rrect_ == rrect_);
  }

 private:
  engine::RRect rrect_;
};

/// The page without the side system paddings: the mockup's bars stay at the top and bottom.
WidgetRef withoutSidePadding(engine::BuildContext& context, WidgetRef child) {
  const engine::MediaQueryData* outer = engine::MediaQuery::maybeOf(context);
  engine::MediaQueryData data = outer ? *outer : engine::MediaQueryData{};
  data.padding.left = 0;
  data.padding.right = 0;
  data.viewPadding.left = 0;
  data.viewPadding.right = 0;
  return engine::MediaQuery({.data = data, .child = std::move(child)});
}

/// An open foldable without a measured profile, its page over the inner screen.
class CustomerPreviewFoldableFrame final : public engine::StatelessWidget {
 public:
  struct Props {
    WidgetRef child{};
  };
  explicit CustomerPreviewFoldableFrame(Props p) : props(std::move(p)) {}
  WidgetRef build(engine::BuildContext&) const override {
    WidgetRef child = props.child;
    return kit::BrightnessScope(
        {.brightness = CoreBrightness::light,
         .child = engine::LayoutBuilder({.builder = [child](engine::BuildContext& context,
                                                            const engine::BoxConstraints& c) -> WidgetRef {
           const auto f = kit::resolveMockupFoldable(context, kFoldableWidth);
           if (f.innerWidth <= 0 || f.innerHeight <= 0) return engine::SizedBox({});
           const double s = std::max(0.0, std::min(c.maxWidth / f.innerWidth, c.maxHeight / f.innerHeight));
           const engine::Rect screen = f.innerScreenRect;
           const engine::RRect clip = engine::RRect::fromRectAndCorners(
               engine::Rect::fromLTWH(0, 0, screen.width() * s, screen.height() * s),
               f.innerScreenRadius.topLeft * s, f.innerScreenRadius.topRight * s, f.innerScreenRadius.bottomRight * s,
               f.innerScreenRadius.bottomLeft * s);
           return engine::Center(
               {.child = engine::SizedBox(
                    {.width = f.innerWidth * s,
                     .height = f.innerHeight * s,
                     .child = engine::Stack(
                         {.children = {engine::Positioned::fill(engine::FittedBox(
                                           {.fit = engine::BoxFit::contain,
                                            .child = engine::SizedBox(
                                                {.width = f.innerWidth,
                                                 .height = f.innerHeight,
                                                 .child = kit::MockupFoldable({.child = engine::SizedBox::expand(),
                                                                               .foldAngle = 180,
                                                                               .width = kFoldableWidth})})})),
                                       engine::Positioned(
                                           {.left = screen.left * s,
                                            .top = screen.top * s,
                                            .width = screen.width() * s,
                                            .height = screen.height() * s,
                                            .child = engine::ClipRRect({.clipper = std::make_shared<StageScreenClip>(clip),
                                                                        .clipBehavior = engine::Clip::antiAlias,
                                                                        .child = child})})}})})});
         }})});
  }
  Props props;
};

class CustomerPreviewStageState final : public engine::State<CustomerPreviewStage> {
 public:
  TarvikPreviewDevice currentDevice() const {
    const auto& p = widget().props;
    const TarvikPreviewDevice& preset = stagePresets().at(static_cast<std::size_t>(p.deviceIndex));
    if (!remembered_ || remembered_->presetId() != preset.id) {
      return preset.withSafeArea(remembered_ ? remembered_->showSafeArea : false);
    }
    return *remembered_;
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const TarvikPreviewDevice device = currentDevice();
    auto weak = weak_.weak();

    WidgetRef picker = CustomerPreviewDevicePicker(
        {.deviceIndex = p.deviceIndex,
         .onChanged = [weak](int index) {
           if (weak) weak->pick(index);
         }});
    // The row sits right under the editor's toolbar: tooltips open below it.
    WidgetRef actions = views::TarvikPreviewDeviceActions(
        {.device = device,
         .onChanged =
             [weak](const TarvikPreviewDevice& changed) {
               if (weak) weak->setState([&] { weak->remembered_ = changed; });
             },
         .tooltipPosition = CoreTooltipPosition::bottom});

    const int index = p.deviceIndex;
    const bool dimmed = p.dimmed;
    const std::optional<engine::Key> dimKey = p.dimKey;
    const engine::Key frameKey = p.frameKey;
    const engine::GlobalKey contentKey = contentKey_;
    const WidgetRef child = p.child;
    const bool animate = !(engine::MediaQuery::maybeOf(context) && engine::MediaQuery::of(context).disableAnimations);
    std::optional<std::string> statusLabel = p.statusLabel;
    const bool statusWarning = p.statusWarning;

    return engine::ColoredBox(
        {.color = kStageBackground,
         .child = engine::LayoutBuilder(
             {.builder = [=](engine::BuildContext& ctx, const engine::BoxConstraints& c) -> WidgetRef {
               const engine::Size box = customerPreviewFrameBox(ctx, index, device, c.biggest());
               const double frameW = box.width;
               WidgetRef content = views::TarvikPreviewViewport(
                   {.device = device, .child = engine::KeyedSubtree({.key = contentKey, .child = child})});
               WidgetRef frame = CustomerPreviewDeviceFrame({.device = device,
                                                             .child = std::move(content),
                                                             .width = nominalWidth(device, frameW),
                                                             .orientation = orientationOf(device)});
               frame = engine::Opacity({.key = dimmed && dimKey ? *dimKey : engine::Key{},
                                        .opacity = dimmed ? 0.35 : 1.0,
                                        .child = std::move(frame)});
               frame = engine::AbsorbPointer({.absorbing = dimmed, .child = std::move(frame)});
               WidgetRef animated = engine::TweenAnimationBuilder<engine::Size>(
                   {.key = frameKey,
                    .value = box,
                    .duration = animate ? std::chrono::milliseconds(300) : std::chrono::milliseconds(0),
                    .curve = engine::Curves::easeInOut,
                    .lerp = [](const engine::Size& a, const engine::Size& b, double t) { return engine::Size::lerp(a, b, t); },
                    .builder = [](engine::BuildContext&, const engine::Size& size, const WidgetRef& inner) -> WidgetRef {
                      return engine::SizedBox({.width = size.width, .height = size.height, .child = inner});
                    },
                    .child = std::move(frame)});
               // The frame box is centred in a slot as tall as the tallest frame may be, so
               // the device row above it keeps its place whichever device is shown.
               engine::WidgetList column{
                   engine::SizedBox({.width = std::max(0.0, c.maxWidth - 48),
                                     .child = engine::Row({.spacing = 8,
                                                           .children = {engine::Expanded({.child = picker}), actions}})}),
                   engine::SizedBox({.width = std::max(0.0, c.maxWidth - 48),
                                     .height = customerPreviewFrameSlotHeight(c.biggest()),
                                     .child = engine::Center({.child = std::move(animated)})})};
               if (statusLabel) {
                 column.push_back(CustomerBuildBadge({.label = *statusLabel, .warning = statusWarning, .compact = false}));
               } else {
                 // An unseen badge keeps its room, so the rows do not move when one comes or goes.
                 column.push_back(engine::ExcludeSemantics({.child = engine::Opacity(
                     {.opacity = 0, .child = CustomerBuildBadge({.label = " ", .warning = false, .compact = false})})}));
               }
               return engine::SizedBox::expand(engine::Center(
                   {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min, .spacing = 12, .children = std::move(column)})}));
             }})});
  }

 private:
  void pick(int index) {
    const auto& p = widget().props;
    if (index < 0 || index >= static_cast<int>(stagePresets().size()) || index == p.deviceIndex) return;
    const bool safeArea = currentDevice().showSafeArea;
    setState([&] { remembered_ = stagePresets()[static_cast<std::size_t>(index)].withSafeArea(safeArea); });
    if (p.onDeviceChanged) p.onDeviceChanged(index);
  }

  std::optional<TarvikPreviewDevice> remembered_;
  engine::GlobalKey contentKey_{"customer.preview.content"};
  platform::WeakPtrFactory<CustomerPreviewStageState> weak_{this};
};

}  // namespace

CoreMockupDeviceStyle customerPreviewDeviceStyle() {
  const CoreColor ink(0xFF1D2025u);
  CoreMockupDeviceStyle s;
  s.screenColor = CoreColor(0xFFFFFFFFu);
  s.homeIndicatorColor = ink;
  s.statusBarColor = ink;
  s.statusBarBatteryOutlineColor = ink;
  s.statusBarBatteryCapColor = ink;
  s.statusBarTextStyle = CoreTextStyle{.fontFamily = "packages/ui/Pretendard", .color = ink};
  return s;
}

double customerPreviewFrameSlotHeight(engine::Size stage) {
  return std::min(kFrameHeightLimit, std::max(0.0, stage.height - 116));
}

engine::Size customerPreviewFrameBox(engine::BuildContext& context, int deviceIndex, const TarvikPreviewDevice& device,
                                     engine::Size stage) {
  const double roomW = std::max(0.0, stage.width - 48);
  const double roomH = std::max(0.0, stage.height - 116);
  const bool generic = deviceIndex < kGenericPresets;
  const CoreMockupOrientation orientation = orientationOf(device);
  const double ratio = generic && orientation == CoreMockupOrientation::portrait ? portraitRatio(deviceIndex)
                                                                                 : device.width / device.height;
  const double H = std::min(deviceIndex == 0 ? kPhoneHeightLimit : kFrameHeightLimit, roomH);
  const double W = std::min(H * ratio, roomW);
  if (!generic) return {roomW, H};
  if (device.kind == TarvikPreviewFrameKind::desktop || device.kind == TarvikPreviewFrameKind::plain) {
    return {W, ratio > 0 ? W / ratio : 0};
  }
  if (W <= 0 || H <= 0) return {0, 0};
  const auto r = resolveStageMockup(context, device, orientation, nominalWidth(device, W), customerPreviewDeviceStyle());
  if (r.bodyWidth <= 0 || r.bodyHeight <= 0) return {0, 0};
  const double s = std::min(W / r.bodyWidth, H / r.bodyHeight);
  return {r.bodyWidth * s, r.bodyHeight * s};
}

std::unique_ptr<engine::StateBase> CustomerPreviewStage::createState() const {
  return std::make_unique<CustomerPreviewStageState>();
}

WidgetRef CustomerPreviewDevicePicker::build(engine::BuildContext&) const {
  const auto& presets = stagePresets();
  const std::size_t index = static_cast<std::size_t>(std::clamp(props.deviceIndex, 0, static_cast<int>(presets.size()) - 1));
  auto onChanged = props.onChanged;
  return views::TarvikPreviewDeviceSwitch(
      {.key = engine::ValueKey("editor.device-picker"),
       .device = presets[index],
       .onChanged =
           [onChanged](const TarvikPreviewDevice& chosen) {
             if (!onChanged) return;
             const auto& all = stagePresets();
             const auto it = std::find(all.begin(), all.end(), chosen);
             onChanged(it == all.end() ? -1 : static_cast<int>(it - all.begin()));
           },
       .showAll = true});
}

WidgetRef CustomerPreviewDeviceFrame::build(engine::BuildContext&) const {
  const Props p = props;
  const TarvikPreviewDevice& d = p.device;
  if (d.profileId) {
    return kit::BrightnessScope(
        {.brightness = CoreBrightness::light, .child = views::TarvikPreviewMeasuredFrame({.device = d, .surface = p.child})});
  }
  WidgetRef content = views::TarvikPreviewSafeAreaGuide({.visible = d.showSafeArea, .child = p.child});
  switch (d.kind) {
    case TarvikPreviewFrameKind::phone:
    case TarvikPreviewFrameKind::tablet: {
      const CoreMockupDeviceStyle style = p.style.value_or(customerPreviewDeviceStyle());
      return engine::LayoutBuilder(
          {.builder = [p, style, content](engine::BuildContext& context, const engine::BoxConstraints& c) -> WidgetRef {
            const auto r = resolveStageMockup(context, p.device, p.orientation, p.width, style);
            if (r.bodyWidth <= 0 || r.bodyHeight <= 0) return engine::SizedBox({});
            const double s = std::max(0.0, std::min(c.maxWidth / r.bodyWidth, c.maxHeight / r.bodyHeight));
            const engine::Rect screen = r.screenRect;
            const double left = (r.bezelRect.left + screen.left) * s;
            const double top = (r.bezelRect.top + screen.top) * s;
            const engine::BorderRadius radius = r.screenRadius * s;
            const engine::RRect clip = engine::RRect::fromRectAndCorners(
                engine::Rect::fromLTWH(0, 0, screen.width() * s, screen.height() * s), radius.topLeft, radius.topRight,
                radius.bottomRight, radius.bottomLeft);
            return engine::Center(
                {.child = engine::SizedBox(
                     {.width = r.bodyWidth * s,
                      .height = r.bodyHeight * s,
                      .child = engine::Stack(
                          {.children = {
                               engine::Positioned::fill(engine::FittedBox(
                                   {.fit = engine::BoxFit::contain,
                                    .child = engine::SizedBox(
                                        {.width = r.bodyWidth,
                                         .height = r.bodyHeight,
                                         .child = kit::MockupDevice({.child = engine::SizedBox::expand(),
                                                                     .device = mockupKindOf(p.device.kind),
                                                                     .orientation = p.orientation,
                                                                     .width = p.width,
                                                                     .finish = CoreMockupDeviceFinish::realistic,
                                                                     .mockupDeviceStyle = style,
                                                                     .contentFit = MockupContentFit::fullScreen})})})),
                               engine::Positioned(
                                   {.left = left,
                                    .top = top,
                                    .width = screen.width() * s,
                                    .height = screen.height() * s,
                                    .child = engine::ClipRRect(
                                        {.clipper = std::make_shared<StageScreenClip>(clip),
                                         .clipBehavior = engine::Clip::antiAlias,
                                         .child = engine::Padding(
                                             {.padding = r.safeAreaInsets * s,
                                              .child = kit::BrightnessScope(
                                                  {.brightness = CoreBrightness::light,
                                                   .child = withoutSidePadding(context, content)})})})})}})})});
          }});
    }
    case TarvikPreviewFrameKind::foldable:
      return CustomerPreviewFoldableFrame({.child = content});
    case TarvikPreviewFrameKind::desktop:
    case TarvikPreviewFrameKind::plain:
      break;
  }
  return kit::BrightnessScope(
      {.brightness = CoreBrightness::light,
       .child = engine::Builder({.builder = [content](engine::BuildContext& context) -> WidgetRef {
         const kit::ThemeData& preview = CustomerPreviewTheme::light();
         const kit::ThemeData themed = kit::Theme::of(context).copyWith(
             {.colorScheme = CustomerPreviewTheme::lightCore().colorScheme, .geometry = preview.geometry()});
         return kit::Theme({.data = themed, .child = kit::MockupBrowser({.child = content})});
       }})});
}

}  // namespace tarvik
