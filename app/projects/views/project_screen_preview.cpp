#include "app/projects/views/project_screen_preview.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

namespace tarvik {
namespace {

using engine::WidgetRef;

engine::Key previewKey(const std::string& suffix) { return engine::ValueKey("project.overview.preview" + suffix); }

WidgetRef previewNote(engine::BuildContext& context, std::string text) {
  const auto& theme = kit::Theme::of(context);
  const auto& scheme = theme.colorScheme();
  return engine::Padding(
      {.padding = engine::EdgeInsets::all(16),
       .child = engine::Text({.text = std::move(text),
                              .style = kit::CoreTextStyleToToolkit::toValue(
                                  theme.typography().bodySmall, theme,
                                  kit::CoreColorToToolkit::toValue(scheme.resolve(scheme.onSurfaceSubtle()))),
                              .textAlign = engine::TextAlign::center})});
}

WidgetRef previewDevice(const ProjectScreenCapture& capture) {
  const auto kind = capture.kind();
  std::vector<std::uint8_t> bytes(capture.bytes.begin(), capture.bytes.end());
  auto image = engine::Semantics(
      {.properties = {.label = "저장된 화면 · " + capture.title},
       .child = engine::ImageView({.key = engine::ValueKey(capture.fileName),
                                   .source = engine::ImageSource::memory(std::move(bytes)),
                                   .fit = engine::BoxFit::cover,
                                   .errorBuilder = [](engine::BuildContext&, const std::string&) -> WidgetRef {
                                     return engine::Center({.child = engine::Text("PNG를 열 수 없습니다")});
                                   }})});
  const bool phone = kind == ProjectScreenKind::phone;
  return engine::FittedBox(
      {.key = previewKey(".device"),
       .fit = engine::BoxFit::scaleDown,
       .child = kit::MockupDevice(
           {.child = std::move(image),
            .device = phone ? CoreMockupDevice::phone : CoreMockupDevice::tablet,
            .orientation = kind == ProjectScreenKind::landscape ? CoreMockupOrientation::landscape
                                                                : CoreMockupOrientation::portrait,
            .width = phone ? 173.4 : 260,
            .finish = CoreMockupDeviceFinish::realistic})});
}

}  // namespace

std::unique_ptr<engine::StateBase> ProjectScreenPreview::createState() const {
  return std::make_unique<ProjectScreenPreviewState>();
}

const ProjectScreenCapture* ProjectScreenPreview::chosen(const std::vector<ProjectScreenCapture>& captures) {
  for (const auto& capture : captures) {
    if (capture.kind() == ProjectScreenKind::phone) return &capture;
  }
  return captures.empty() ? nullptr : &captures.front();
}

ProjectScreenPreviewState::ProjectScreenPreviewState() = default;
ProjectScreenPreviewState::~ProjectScreenPreviewState() = default;

void ProjectScreenPreviewState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.projects.preview");
  load();
}

void ProjectScreenPreviewState::didUpdateWidget(const ProjectScreenPreview& old) {
  if (old.props.directory != widget().props.directory || old.props.folder != widget().props.folder) load();
}

void ProjectScreenPreviewState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void ProjectScreenPreviewState::reload() {
  ++reloads_;
  setState([this] { load(); });
}

void ProjectScreenPreviewState::load() {
  // Only the newest load's outcome is shown.
  const int generation = ++generation_;
  outcome_.reset();
  tasks_->spawn(runLoad(weak_.weak(), ProjectScreenCatalog(widget().props.directory, widget().props.folder),
                        generation));
}

awaitable<void> ProjectScreenPreviewState::runLoad(platform::WeakPtr<ProjectScreenPreviewState> alive,
                                                   ProjectScreenCatalog catalog, int generation) {
  std::optional<std::vector<ProjectScreenCapture>> captures;
  try {
    captures = co_await catalog.load();
  } catch (...) {
    captures.reset();
  }
  auto* self = alive.get();
  if (self == nullptr || !self->mounted() || self->generation_ != generation) co_return;
  self->setState([&] { self->outcome_ = Outcome{std::move(captures)}; });
}

engine::WidgetRef ProjectScreenPreviewState::build(engine::BuildContext& context) {
  const auto& theme = kit::Theme::of(context);
  const auto& scheme = theme.colorScheme();
  auto titleStyle = kit::CoreTextStyleToToolkit::toValue(
      theme.typography().titleSmall, theme, kit::CoreColorToToolkit::toValue(scheme.resolve(scheme.onSurface())));
  titleStyle.fontWeight = engine::FontWeight::w700;
  WidgetRef header = engine::Row(
      {.spacing = 8,
       .children = {engine::Text({.text = "미리보기", .style = titleStyle}),
                    kit::Badge({.tone = CoreBadgeTone::neutral, .size = CoreComponentSize::sm,
                                .label = engine::Text("로컬 캡처")}),
                    engine::Expanded({.child = engine::SizedBox({})}),
                    kit::Tooltip({.message = "저장된 화면 다시 읽기",
                                  .child = kit::Button({.key = previewKey(".reload"),
                                                        .child = kit::Icon({.name = IconName{"lucide", "refresh-cw"},
                                                                            .style = CoreIconStyle{.size = 14}}),
                                                        .onPressed = [this] { reload(); },
                                                        .variant = CoreButtonVariant::ghost,
                                                        .size = CoreComponentSize::sm,
                                                        .shape = CoreButtonShape::square})})}});
  WidgetRef body;
  if (!outcome_) {
    body = kit::Loading({});
  } else if (!outcome_->captures) {
    body = previewNote(context, "저장된 화면을 읽지 못했어요. 파일 형식과 접근 권한을 확인해 주세요.");
  } else if (const auto* capture = ProjectScreenPreview::chosen(*outcome_->captures)) {
    body = previewDevice(*capture);
  } else {
    body = previewNote(context, "아직 저장된 화면이 없어요. 미리보기를 실행하고 화면을 저장해 보세요.");
  }
  return engine::Column({.key = previewKey(""),
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 12,
                         .children = {std::move(header),
                                      engine::Expanded({.child = engine::Center({.child = std::move(body)})})}});
}

}  // namespace tarvik
