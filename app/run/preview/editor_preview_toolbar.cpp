#include "app/run/preview/editor_preview_toolbar.hpp"

#include "app/run/preview/preview_view_parts.hpp"
#include "app/views/preview/tarvik_preview_device_views.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/overloaded.hpp"

#include <boost/url/parse.hpp>

#include <cmath>

namespace tarvik {

using preview_parts::colour;
using preview_parts::keyed;

bool previewToolbarIsCompact(double width) { return std::round(width) < kPreviewToolbarCompactWidth; }

CoreBadgeTone previewStatusTone(const PreviewRunState& state) {
  return std::visit(platform::Overloaded{
                        [](const PreviewFailed&) { return CoreBadgeTone::destructive; },
                        [](const PreviewEnded&) { return CoreBadgeTone::destructive; },
                        [](const PreviewShowing&) { return CoreBadgeTone::success; },
                        [](const PreviewWaiting&) { return CoreBadgeTone::info; },
                        [](const PreviewIdle&) { return CoreBadgeTone::neutral; },
                    },
                    state);
}

std::string previewToolbarAddress(const PreviewRunState& state, bool compact) {
  if (const auto* showing = std::get_if<PreviewShowing>(&state)) {
    const auto parsed = boost::urls::parse_uri(showing->url);
    if (parsed && parsed->has_authority()) {
      // User information never reaches the header.
      std::string text(parsed->encoded_host_and_port());
      if (!text.empty()) return text;
    }
  }
  return compact ? std::string() : previewLabelOf(state);
}

namespace {

class EditorPreviewToolbarState final : public engine::State<EditorPreviewToolbar> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder({.builder = [this](engine::BuildContext& context, const engine::BoxConstraints& c) {
      return layout(context, c.maxWidth);
    }});
  }

 private:
  engine::WidgetRef layout(engine::BuildContext& context, double width) {
    const auto& props = widget().props;
    const bool compact = previewToolbarIsCompact(width);
    const bool actionsInHeader = width >= kPreviewToolbarActionsWidth;
    if (compact && lastCompact_ == false && !open_) {
      context.binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
        if (auto* self = alive.get(); self && self->widget().props.onClosePopovers) self->widget().props.onClosePopovers();
      });
    }
    lastCompact_ = compact;

    auto deviceSwitch = [&] {
      return engine::WidgetRef(engine::KeyedSubtree({.key = switchKey_, .child = views::TarvikPreviewDeviceSwitch({.device = props.device, .onChanged = props.onDeviceChanged})}));
    };
    auto picker = [&] { return engine::WidgetRef(engine::KeyedSubtree({.key = pickerKey_, .child = props.themePicker})); };
    auto actions = [&] {
      return engine::WidgetRef(views::TarvikPreviewDeviceActions({.device = props.device, .onChanged = props.onDeviceChanged}));
    };

    std::vector<engine::WidgetRef> row;
    if (!compact) row.push_back(deviceSwitch());
    row.push_back(views::TarvikPreviewDeviceMenu({.device = props.device, .onChanged = props.onDeviceChanged}));
    if (actionsInHeader) row.push_back(actions());
    if (props.inspectToggle) row.push_back(props.inspectToggle);
    row.push_back(engine::Expanded({.child = optionsButton(context, compact)}));
    if (!compact && props.themePicker) row.push_back(picker());
    row.push_back(kit::Tooltip(
        {.message = "새로고침",
         .child = engine::Semantics(
             {.properties = {.label = std::string("새로고침")},
              .child = kit::Button({.key = keyed("tarvik.preview.reload"),
                                    .child = preview_parts::icon("refresh-cw", 16),
                                    .onPressed = props.onRefresh,
                                    .enabled = static_cast<bool>(props.onRefresh),
                                    .variant = CoreButtonVariant::ghost,
                                    .size = CoreComponentSize::sm,
                                    .shape = CoreButtonShape::square})})}));

    std::vector<engine::WidgetRef> options;
    if (compact) options.push_back(deviceSwitch());
    if (!actionsInHeader) options.push_back(actions());
    if (compact && props.themePicker) options.push_back(picker());
    for (const auto& extra : props.extraControls) {
      options.push_back(engine::ConstrainedBox(
          {.constraints = engine::BoxConstraints{.maxWidth = std::max(0.0, width - 28)}, .child = extra}));
    }

    auto panel = engine::Offstage(
        {.offstage = !open_,
         .child = engine::ExcludeFocus(
             {.excluding = !open_,
              .child = engine::Padding(
                  {.padding = engine::EdgeInsets::only(0, 12, 0, 0),
                   .child = engine::ConstrainedBox(
                       {.constraints = engine::BoxConstraints{.maxHeight = props.optionsMaxHeight},
                        .child = engine::SingleChildScrollView(
                            {.child = engine::Wrap({.alignment = engine::WrapAlignment::start,
                                                    .spacing = 8,
                                                    .runSpacing = 8,
                                                    .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                                    .children = std::move(options)})})})})})});

    return engine::Column(
        {.mainAxisSize = engine::MainAxisSize::min,
         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .children = {engine::Row({.key = keyed("tarvik.preview.header"),
                                   .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                   .spacing = 8,
                                   .children = std::move(row)}),
                      panel}});
  }

  engine::WidgetRef optionsButton(engine::BuildContext& context, bool compact) {
    const auto& props = widget().props;
    const std::string label = previewLabelOf(props.state);
    const auto tone = previewStatusTone(props.state);
    engine::TextStyle addressStyle{.color = colour(context, &ResolvedColorScheme::onSurfaceVariant),
                                   .fontFamily = std::string("packages/ui/GeistMono"),
                                   .fontSize = 11};
    auto address = engine::Flexible({.child = engine::Text({.key = keyed("tarvik.preview.address"),
                                                            .text = previewToolbarAddress(props.state, compact),
                                                            .style = addressStyle,
                                                            .softWrap = false,
                                                            .overflow = engine::TextOverflow::ellipsis,
                                                            .maxLines = 1})});
    engine::WidgetRef content;
    if (compact) {
      content = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                             .spacing = 8,
                             .children = {kit::Badge({.key = keyed("tarvik.preview.status"),
                                                      .tone = tone,
                                                      .form = CoreBadgeForm::label,
                                                      .label = engine::Text(label)}),
                                          address}});
    } else {
      content = engine::Container(
          {.height = 32,
           .padding = engine::EdgeInsets::symmetric(10, 0),
           .decoration = engine::BoxDecoration{.color = colour(context, &ResolvedColorScheme::surfaceContainer),
                                               .borderRadius = engine::BorderRadius::circular(8)},
           .child = engine::Row(
               {.crossAxisAlignment = engine::CrossAxisAlignment::center,
                .spacing = 6,
                .children = {kit::Tooltip({.message = label,
                                           .child = engine::Semantics(
                                               {.properties = {.label = label, .liveRegion = true},
                                                .child = kit::Badge({.key = keyed("tarvik.preview.status"),
                                                                     .tone = tone,
                                                                     .form = CoreBadgeForm::dot})})}),
                             address}})});
    }
    return kit::Tooltip(
        {.message = "기기·테마·배치 옵션",
         .child = engine::Semantics(
             {.properties = {.label = std::string("미리보기 옵션"), .expanded = open_},
              .child = kit::Button({.key = keyed("tarvik.preview.options"),
                                    .child = content,
                                    .onPressed = platform::bindWeak(weak_.weak(),
                                                                    [](auto& self) {
                                                                      if (self.widget().props.onClosePopovers)
                                                                        self.widget().props.onClosePopovers();
                                                                      self.setState([&] { self.open_ = !self.open_; });
                                                                    }),
                                    .variant = CoreButtonVariant::ghost,
                                    .size = CoreComponentSize::md,
                                    .style = CoreButtonStyle{.height = 32, .padding = CoreEdgeInsets{}},
                                    .alignment = engine::Alignment::centerLeft(),
                                    .expand = true})})});
  }

  bool open_ = false;
  std::optional<bool> lastCompact_;
  engine::GlobalKey switchKey_{"tarvik.preview.toolbar.switch"};
  engine::GlobalKey pickerKey_{"tarvik.preview.toolbar.picker"};
  platform::WeakPtrFactory<EditorPreviewToolbarState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> EditorPreviewToolbar::createState() const {
  return std::make_unique<EditorPreviewToolbarState>();
}

bool previewInspectToggleEnabled(const PreviewInspectMode& mode, bool attached) {
  if (const auto* unavailable = std::get_if<PreviewInspectUnavailable>(&mode)) {
    return attached && unavailable->cause == PreviewInspectorUnavailableCause::noIsolate;
  }
  return attached;
}

namespace {
bool previewInspectActive(const PreviewInspectMode& mode) {
  return std::holds_alternative<PreviewInspectOn>(mode) || std::holds_alternative<PreviewInspectArming>(mode);
}
}  // namespace

std::string previewInspectToggleMessage(const PreviewInspectMode& mode, bool attached) {
  if (!previewInspectToggleEnabled(mode, attached)) return "디버그 연결이 필요해요";
  return previewInspectActive(mode) ? "요소 선택 끄기" : "요소를 눌러 AI에게 수정 요청";
}

engine::WidgetRef PreviewInspectToggle::build(engine::BuildContext&) const {
  const bool enabled = previewInspectToggleEnabled(props.mode, props.attached);
  const bool active = previewInspectActive(props.mode);
  return kit::Tooltip(
      {.message = previewInspectToggleMessage(props.mode, props.attached),
       .child = engine::Semantics(
           {.properties = {.label = std::string("요소 선택"), .enabled = enabled, .toggled = active},
            .child = kit::Button({.key = preview_parts::keyed("tarvik.preview.inspect.toggle"),
                                  .child = preview_parts::icon("mouse-pointer-click", 16),
                                  .onPressed = enabled ? props.onToggle : std::function<void()>{},
                                  .enabled = enabled,
                                  .variant = active ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                                  .size = CoreComponentSize::sm,
                                  .shape = CoreButtonShape::square})})});
}

}  // namespace tarvik
