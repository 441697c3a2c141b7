#include "app/builder/views/workspace_chat_status.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/layout/step_item.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {
namespace {

using engine::WidgetRef;

constexpr const char* kStatusCatalogId = "im.tarvik.workspace_chat.v1";
constexpr engine::Color kStatusCard = engine::Color(0xFF1D2025);
constexpr engine::Color kStatusAmber = engine::Color(0xFFE7A719);
constexpr engine::Color kStatusGreen = engine::Color(0xFF14C37E);

engine::TextStyle statusText(engine::Color color, double size, engine::FontWeight weight, double height) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.color = color;
  style.fontSize = size;
  style.fontWeight = weight;
  style.height = height;
  return style;
}

WidgetRef progressList(int step) {
  static const char* const kLabels[] = {"바꿀 곳 찾기", "화면 고치기", "파일에 반영"};
  CoreStepItemStyle style{.minHeight = 32,
                          .padding = CoreEdgeInsets{0, 6, 0, 6, false},
                          .gap = CoreGapStyle{.gap = 10},
                          .iconStyle = CoreIconStyle{.size = 16},
                          .titleTextStyle = CoreTextStyle{.fontSize = 14, .lineHeight = 1.4, .fontWeight = 500,
                                                          .letterSpacing = -0.01, .fontFamily = std::string(views::kTarvikPretendard)},
                          .detailTextStyle = CoreTextStyle{.fontSize = 12, .lineHeight = 1.4, .fontWeight = 500,
                                                           .letterSpacing = -0.01, .fontFamily = std::string(views::kTarvikPretendard)}};
  engine::WidgetList items;
  for (int i = 0; i < 3; ++i) {
    const auto status = i < step ? CoreStepStatus::done : i == step ? CoreStepStatus::current : CoreStepStatus::todo;
    items.push_back(kit::StepItem({.key = engine::ValueKey("tarvik.workspace_chat.status.step." + std::to_string(i)),
                                   .label = kLabels[i],
                                   .status = status,
                                   .note = status == CoreStepStatus::todo ? std::optional<std::string>("대기") : std::nullopt,
                                   .style = style}));
  }
  return views::TarvikPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                      .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                      .spacing = 4,
                                                      .children = std::move(items)}),
                             .contentInset = engine::EdgeInsets::symmetric(14, 12),
                             .color = kStatusCard,
                             .radius = 12});
}

WidgetRef statusCard(const std::string& title, const std::string& detail, bool warning) {
  const auto accent = warning ? kStatusAmber : kStatusGreen;
  WidgetRef mark =
      warning ? WidgetRef(engine::Container(
                    {.key = engine::ValueKey(std::string("tarvik.workspace_chat.status.warning")),
                     .width = 28,
                     .height = 28,
                     .alignment = engine::Alignment::center(),
                     .decoration = engine::BoxDecoration{.color = accent, .shape = engine::BoxShape::circle},
                     .child = engine::Text({.text = "!",
                                            .style = statusText(engine::Color(0xFF0D1013), 14, engine::FontWeight::w700, 1.0)})}))
              : WidgetRef(engine::Container(
                    {.key = engine::ValueKey(std::string("tarvik.workspace_chat.status.check")),
                     .padding = engine::EdgeInsets::all(4),
                     .decoration = engine::BoxDecoration{.color = accent, .shape = engine::BoxShape::circle},
                     .child = kit::Icon({.name = IconName{"lucide", "check"},
                                         .style = CoreIconStyle{.size = 16, .color = CoreColor(0xFF0D1013)}})}));
  engine::BoxDecoration decoration{.color = kStatusCard,
                                   .border = engine::Border::all(accent.withOpacity(0.16)),
                                   .borderRadius = engine::BorderRadius::circular(14)};
  if (warning) decoration.gradient = engine::LinearGradient{.colors = {accent.withOpacity(0.14), kStatusCard}};
  return engine::Container(
      {.padding = engine::EdgeInsets::all(14),
       .decoration = decoration,
       .child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
            .spacing = 8,
            .children = {engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                      .spacing = 8,
                                      .children = {mark, engine::Expanded({.child = engine::Text(
                                                                               {.text = title,
                                                                                .style = statusText(accent, 14, engine::FontWeight::w600, 1.4)})})}}),
                         engine::Text({.text = detail,
                                       .style = statusText(engine::Color(0xFFB1B5BA), 13, engine::FontWeight::w400, 1.5)})}})});
}

WidgetRef drawAppStatus(const nlohmann::ordered_json& props) {
  const bool warning = props.contains("warning") && props["warning"].is_boolean() && props["warning"].get<bool>();
  const bool progress = props.contains("progress") && props["progress"].is_boolean() && props["progress"].get<bool>();
  const int step = props.contains("step") && props["step"].is_number_integer() ? props["step"].get<int>() : 0;
  if (progress) return progressList(step);
  return statusCard(props.value("title", ""), props.value("detail", ""), warning);
}

class WorkspaceChatStatusState final : public engine::State<WorkspaceChatStatus> {
 public:
  void initState() override {
    renderer_ = std::make_unique<A2uiSurfaceRenderer>(std::vector<A2uiCatalog>{workspaceChatCatalog()});
    describe();
  }
  void didUpdateWidget(const WorkspaceChatStatus& old) override {
    if (!(old.props == widget().props)) describe();
  }
  void dispose() override { renderer_.reset(); }
  WidgetRef build(engine::BuildContext&) override {
    return engine::DefaultTextStyle({.style = views::tarvikFontStyle(views::kTarvikPretendard),
                                     .child = a2uiSurfaceView(*renderer_, "status")});
  }

 private:
  void describe() {
    auto [create, update] = WorkspaceChatStatus::messages(widget().props);
    renderer_->handle(create);
    renderer_->handle(update);
  }
  std::unique_ptr<A2uiSurfaceRenderer> renderer_;
};

}  // namespace

const A2uiCatalog& workspaceChatCatalog() {
  static const A2uiCatalog catalog{
      kStatusCatalogId,
      {{"AppStatus",
        A2uiComponentSpec{{{"title", "string"}, {"detail", "string"}, {"warning", "boolean"}, {"progress", "boolean"},
                           {"step", "integer"}},
                          {"title", "detail", "warning", "progress"},
                          drawAppStatus}}}};
  return catalog;
}

std::pair<nlohmann::ordered_json, nlohmann::ordered_json> WorkspaceChatStatus::messages(const Props& props) {
  nlohmann::ordered_json create{
      {"version", "v0.9"},
      {"createSurface", {{"surfaceId", "status"}, {"catalogId", kStatusCatalogId}, {"sendDataModel", false}}}};
  nlohmann::ordered_json component{{"id", "root"},           {"component", "AppStatus"}, {"title", props.title},
                                   {"detail", props.detail}, {"warning", props.warning}, {"progress", props.progress},
                                   {"step", props.step}};
  nlohmann::ordered_json update{
      {"version", "v0.9"},
      {"updateComponents", {{"surfaceId", "status"}, {"components", nlohmann::ordered_json::array({component})}}}};
  return {create, update};
}

std::unique_ptr<engine::StateBase> WorkspaceChatStatus::createState() const {
  return std::make_unique<WorkspaceChatStatusState>();
}

}  // namespace tarvik
