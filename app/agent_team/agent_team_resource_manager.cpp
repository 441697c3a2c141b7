#include "app/agent_team/agent_team_resource_manager.hpp"

#include "app/agent_team/agent_team_feature.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/icon/icon_resolver.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/core/icons/icon_svg_data.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

namespace tarvik {

namespace {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;

constexpr std::uint32_t kText = 0xFFE5E8EB;
constexpr std::uint32_t kGrey = 0xFFB1B5BA;
constexpr std::uint32_t kPath = 0xFF90959B;
constexpr std::uint32_t kBlue = 0xFF3182F6;
constexpr std::uint32_t kRed = 0xFFF04452;
constexpr std::uint32_t kGreen = 0xFF14C37E;
constexpr std::uint32_t kAmber = 0xFFE7A719;
constexpr std::uint32_t kSurface = 0xFF1D2025;
constexpr std::uint32_t kRule = 0xFF31353C;
constexpr std::uint32_t kBarrier = 0x99000000;

/// Two glyphs of the pinned line-icon set that the shared tables leave out.
void registerResourceIcons() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  auto& resolver = kit::IconResolver::instance();
  resolver.registerIcon(
      "lucide:cpu",
      IconSvgData{.body = R"(<g fill="none" stroke="currentColor" stroke-linecap="round" stroke-linejoin="round" )"
                          R"(stroke-width="2"><path d="M12 20v2m0-20v2m5 16v2m0-20v2M2 12h2m-2 5h2M2 7h2m16 5h2m-2 )"
                          R"(5h2M20 7h2M7 20v2M7 2v2"/><rect width="16" height="16" x="4" y="4" rx="2"/><rect )"
                          R"(width="8" height="8" x="8" y="8" rx="1"/></g>)",
                  .width = 24,
                  .height = 24});
  resolver.registerIcon(
      "lucide:external-link",
      IconSvgData{.body = R"(<path fill="none" stroke="currentColor" stroke-linecap="round" stroke-linejoin="round" )"
                          R"(stroke-width="2" d="M15 3h6v6m-11 5L21 3m-3 10v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 )"
                          R"(2 0 0 1 2-2h6"/>)",
                  .width = 24,
                  .height = 24});
}

engine::Key keyOf(std::string key) { return engine::ValueKey(std::move(key)); }

WidgetRef label(std::string text, double size, std::uint32_t color, engine::FontWeight weight = engine::FontWeight::w400,
                int maxLines = 1) {
  return engine::Text({.text = std::move(text),
                       .style = views::tarvikInterfaceText(size, weight, color),
                       .overflow = engine::TextOverflow::ellipsis,
                       .maxLines = maxLines});
}

WidgetRef icon(std::string name, double size, std::uint32_t color) {
  return kit::Icon({.name = {"lucide", std::move(name)}, .style = CoreIconStyle{.size = size, .color = CoreColor(color)}});
}

WidgetRef button(std::string key, std::string text, std::function<void()> onPressed, CoreButtonVariant variant,
                 bool enabled = true, CoreComponentSize size = CoreComponentSize::sm) {
  return kit::Button({.key = key.empty() ? engine::Key{} : keyOf(std::move(key)),
                      .child = engine::Text(std::move(text)),
                      .onPressed = std::move(onPressed),
                      .enabled = enabled,
                      .variant = variant,
                      .size = size});
}

WidgetRef iconButton(std::string iconName, std::string tooltip, std::function<void()> onPressed, bool enabled,
                     std::string key = {}) {
  WidgetRef control = kit::Button({.key = key.empty() ? engine::Key{} : keyOf(std::move(key)),
                                   .child = icon(std::move(iconName), 14, kGrey),
                                   .onPressed = std::move(onPressed),
                                   .enabled = enabled,
                                   .variant = CoreButtonVariant::ghost,
                                   .size = CoreComponentSize::xs,
                                   .shape = CoreButtonShape::square});
  if (tooltip.empty()) return control;
  return kit::Tooltip({.message = std::move(tooltip), .child = std::move(control)});
}

WidgetRef cell(double width, WidgetRef child) {
  return engine::SizedBox(
      {.width = width, .child = engine::Align({.alignment = engine::Alignment::centerRight(), .child = std::move(child)})});
}

std::string lastElement(const std::string& path) {
  auto p = std::filesystem::path(path).lexically_normal();
  if (!p.empty() && p.filename().empty()) p = p.parent_path();
  const auto name = p.filename().string();
  return name.empty() ? path : name;
}

std::string lowered(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string percentText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", value);
  return text;
}

std::string clockText(platform::WallTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d 업데이트", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

class SparklinePainter final : public engine::CustomPainter {
 public:
  SparklinePainter(std::vector<double> values, std::uint32_t color) : values_(std::move(values)), color_(color) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override {
    if (values_.size() < 2) return;
    const double scale = std::max(1.0, *std::max_element(values_.begin(), values_.end()));
    engine::Path path;
    const double n = static_cast<double>(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
      const double x = static_cast<double>(i) / (n - 1) * size.width;
      const double y = size.height - (values_[i] / scale) * (size.height - 2);
      if (i == 0) {
        path.moveTo(x, y);
      } else {
        path.lineTo(x, y);
      }
    }
    canvas.drawPath(path, engine::Paint::stroke(engine::Color(color_), 1.5));
  }
  bool shouldRepaint(const engine::CustomPainter&) const override { return true; }

 private:
  std::vector<double> values_;
  std::uint32_t color_;
};

/// One summary figure: label, value, caption, trend and bar.
WidgetRef metric(std::string key, std::string labelText, std::string value, std::string caption,
                 std::vector<double> history, std::optional<double> fraction, std::uint32_t color) {
  WidgetList children{label(std::move(labelText), 12, kGrey),
                      engine::FittedBox({.fit = engine::BoxFit::scaleDown,
                                         .alignment = engine::Alignment::centerLeft(),
                                         .child = engine::Text({.key = keyOf(key + ".value"),
                                                                .text = std::move(value),
                                                                .style = views::tarvikInterfaceText(
                                                                    23, engine::FontWeight::w700, color),
                                                                .maxLines = 1})}),
                      label(std::move(caption), 11, kGrey)};
  if (history.size() >= 2) {
    children.push_back(engine::Expanded(
        {.child = kit::Tooltip({.message = "최근 최대 60초 · 상대적인 사용량 추이",
                                .child = ResourceSparkline({.values = std::move(history), .color = color})})}));
  } else {
    children.push_back(engine::Expanded({.child = engine::SizedBox({})}));
  }
  const double filled = std::clamp(fraction.value_or(0.0), 0.0, 1.0);
  const int share = static_cast<int>(std::lround(filled * 1000));
  WidgetList bar;
  if (share > 0) bar.push_back(engine::Expanded({.flex = share, .child = engine::ColoredBox({.color = engine::Color(color)})}));
  if (share < 1000) {
    bar.push_back(engine::Expanded({.flex = 1000 - share, .child = engine::ColoredBox({.color = engine::Color(kRule)})}));
  }
  children.push_back(engine::SizedBox(
      {.height = 4,
       .child = engine::ClipRRect({.borderRadius = engine::BorderRadius::circular(3),
                                   .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                         .children = std::move(bar)})})}));
  return engine::Container(
      {.key = keyOf(std::move(key)),
       .height = 132,
       .padding = engine::EdgeInsets::all(12),
       .decoration = engine::BoxDecoration{.color = engine::Color(kSurface),
                                           .border = engine::Border::all(engine::Color(kRule)),
                                           .borderRadius = engine::BorderRadius::circular(12)},
       .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 6,
                                .children = std::move(children)})});
}

/// A modal question with a cancel and a confirm button; no answer reads as false.
awaitable<bool> confirmResource(BuildContext& context, std::string title, std::string body, std::string confirmLabel) {
  auto route = kit::showDialog(
      [title, body, confirmLabel](BuildContext&) -> WidgetRef {
        return kit::Dialog(
            {.title = engine::Text(title),
             .content = engine::ConstrainedBox(
                 {.constraints = engine::BoxConstraints{.maxHeight = 360},
                  .child = engine::SingleChildScrollView({.child = label(body, 13, kText, engine::FontWeight::w400, 0)})}),
             .actions = WidgetList{engine::Builder({.builder = [](BuildContext& c) -> WidgetRef {
                                     return button("", "취소", [&c] { kit::closeDialogRouteOf(c, false); },
                                                   CoreButtonVariant::secondary, true, CoreComponentSize::md);
                                   }}),
                                   engine::Builder({.builder = [confirmLabel](BuildContext& c) -> WidgetRef {
                                     return button("resources.confirm", confirmLabel,
                                                   [&c] { kit::closeDialogRouteOf(c, true); },
                                                   CoreButtonVariant::primary, true, CoreComponentSize::md);
                                   }})},
             .open = true});
      },
      context, kit::ShowDialogOptions{.barrierColor = engine::Color(kBarrier), .barrierDismissible = false});
  const auto answer = co_await route->result<bool>();
  co_return answer.value_or(false);
}

}  // namespace

std::string resourceCpuText(std::optional<double> percent) { return percent ? percentText(*percent) : "—"; }

std::int64_t resourceSizeOf(const std::vector<ResourceWorkspace>& rows, const std::map<std::string, std::int64_t>& sizes) {
  std::map<std::string, std::int64_t> byPath;
  for (const auto& row : rows) {
    const auto size = sizes.find(row.key);
    if (size == sizes.end()) continue;
    auto path = std::filesystem::path(row.path).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    byPath[path] = size->second;
  }
  std::int64_t total = 0;
  for (const auto& [path, size] : byPath) {
    const bool nested = std::any_of(byPath.begin(), byPath.end(), [&](const auto& other) {
      if (other.first == path) return false;
      const std::string prefix = other.first == "/" ? "/" : other.first + "/";
      return path.starts_with(prefix);
    });
    if (!nested) total += size;
  }
  return total;
}

WidgetRef ResourceSparkline::build(BuildContext&) const {
  return engine::CustomPaint({.painter = std::make_shared<SparklinePainter>(props.values, props.color),
                              .size = engine::Size{0, 0},
                              .child = engine::SizedBox::expand()});
}

WidgetRef ResourceOverview::build(BuildContext&) const {
  const auto& m = *props.monitor;
  std::optional<double> cpuTotal;
  std::int64_t memoryTotal = 0;
  for (const auto& [key, usage] : m.usages()) {
    if (usage.cpuPercent) cpuTotal = cpuTotal.value_or(0.0) + *usage.cpuPercent;
    memoryTotal += usage.memoryBytes;
  }
  const auto rows = m.rows();
  std::vector<ResourceWorkspace> measured, measuredEligible;
  for (const auto& row : rows) {
    if (!m.sizes().contains(row.key)) continue;
    measured.push_back(row);
    if (m.eligible(row)) measuredEligible.push_back(row);
  }
  const std::uint32_t first = cpuTotal.value_or(0.0) >= 75.0 ? kRed : kBlue;
  WidgetList metrics;
  if (!props.cleanup) {
    metrics.push_back(metric("resources.metric.cpu", "CPU · Tarvik", cpuTotal ? percentText(*cpuTotal) : "측정 중",
                             "전체 " + std::to_string(m.cores()) + "코어 용량 기준", m.cpuHistory(),
                             cpuTotal ? std::optional<double>(*cpuTotal / 100.0) : std::nullopt, first));
    metrics.push_back(metric("resources.metric.memory", "메모리 · Tarvik",
                             m.updatedAt() ? resourceBytes(memoryTotal) : "측정 중", "RSS 합계 · 공유 메모리 포함",
                             m.memoryHistory(), std::nullopt, kGreen));
  } else {
    metrics.push_back(metric("resources.metric.cpu", "스캔한 워크스페이스",
                             measured.empty() ? "스캔 전" : resourceBytes(resourceSizeOf(measured, m.sizes())),
                             std::to_string(measured.size()) + "/" + std::to_string(rows.size()) + "개 크기 확인", {},
                             std::nullopt, first));
    metrics.push_back(metric("resources.metric.memory", "정리 가능 · 예상",
                             m.scanned().empty() || measured.empty()
                                 ? "디스크 스캔 전"
                                 : resourceBytes(resourceSizeOf(measuredEligible, m.sizes())),
                             std::to_string(measuredEligible.size()) + "개 · 브랜치와 커밋 유지", {}, std::nullopt,
                             kGreen));
  }
  metrics.push_back(metric("resources.metric.disk", "디스크 · 현재 볼륨", m.capacityChecked() ? "확인 불가" : "측정 중",
                           "Tarvik가 실행된 볼륨", {}, std::nullopt, kBlue));
  WidgetList cells;
  for (auto& one : metrics) cells.push_back(engine::Expanded({.child = std::move(one)}));
  return engine::Row({.key = props.key, .crossAxisAlignment = engine::CrossAxisAlignment::start, .spacing = 10,
                      .children = std::move(cells)});
}

// ---------------------------------------------------------------------------------------
// The dialog

namespace {

class ResourceManagerState final : public engine::State<ResourceManager> {
 public:
  void initState() override {
    registerResourceIcons();
    auto* monitor = widget().props.monitor;
    monitorListening_ = monitor->addListener([this] {
      if (mounted()) setState();
    });
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "resources.view");
    if (auto* visibility = widget().props.visibility) {
      if (!visibility->value()) monitor->pause();
      visibilityListening_ = visibility->addListener([this] {
        auto* m = widget().props.monitor;
        if (m->isDisposed()) return;
        if (widget().props.visibility->value()) {
          m->start();
        } else {
          m->pause();
        }
      });
    }
  }
  void dispose() override {
    monitorListening_ = {};
    visibilityListening_ = {};
    tasks_.reset();
  }

  WidgetRef build(BuildContext& context) override;

 private:
  ResourceMonitor& monitor() const { return *widget().props.monitor; }
  bool busy() const { return monitor().removing() || !stopping_.empty(); }
  void close() {
    if (widget().props.onClose) widget().props.onClose();
  }

  std::vector<ResourceWorkspace> shownRows() const;
  WidgetRef switches();
  WidgetRef toolbar(BuildContext& context);
  WidgetRef list(BuildContext& context, const std::vector<ResourceWorkspace>& rows);
  WidgetRef row(BuildContext& context, const ResourceWorkspace& row);
  WidgetList rowLine(BuildContext& context, const ResourceWorkspace& r, const ResourceUsage* usage);
  WidgetList rowCleanupDetails(const ResourceWorkspace& r);
  WidgetList rowProcessDetails(const ResourceWorkspace& r, const ResourceUsage* usage);
  WidgetRef processRow(const ResourceProcess& process) const;
  std::string groupUsage(const std::vector<const ResourceWorkspace*>& rows) const;
  void toggleExpanded(const std::string& key) {
    setState([&] {
      if (!expanded_.erase(key)) expanded_.insert(key);
    });
  }

  static awaitable<void> stopRow(platform::WeakPtr<ResourceManagerState> self, ResourceWorkspace row);
  static awaitable<void> removeRows(platform::WeakPtr<ResourceManagerState> self);
  static awaitable<void> forceRow(platform::WeakPtr<ResourceManagerState> self, ResourceWorkspace row);

  bool cleanup_ = false;
  std::string query_;
  bool eligibleOnly_ = false;
  bool bySize_ = false;
  std::string sort_ = "memory";
  std::set<std::string> expanded_;
  std::optional<std::string> stopError_;
  std::set<std::string> stopping_;
  platform::Subscription monitorListening_;
  platform::Subscription visibilityListening_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ResourceManagerState> weak_{this};
};

std::vector<ResourceWorkspace> ResourceManagerState::shownRows() const {
  const auto& m = monitor();
  const auto query = lowered(query_);
  std::vector<ResourceWorkspace> shown;
  for (auto& row : m.rows()) {
    const auto text = lowered(row.name + " " + row.projectPath + " " + row.path + " " + row.branch.value_or(""));
    if (text.find(query) == std::string::npos) continue;
    if (cleanup_ && eligibleOnly_ && !m.eligible(row)) continue;
    shown.push_back(std::move(row));
  }
  auto sizeOf = [&](const ResourceWorkspace& row) -> double {
    const auto size = m.sizes().find(row.key);
    return size == m.sizes().end() ? -1.0 : static_cast<double>(size->second);
  };
  auto usageFigure = [&](const ResourceWorkspace& row) -> double {
    const auto* usage = findResourceUsage(m.usages(), row.key);
    if (usage == nullptr) return -1.0;
    if (sort_ == "cpu") return usage->cpuPercent.value_or(-1.0);
    return static_cast<double>(usage->memoryBytes);
  };
  if (bySize_) {
    std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) { return sizeOf(a) > sizeOf(b); });
  }
  if (!cleanup_) {
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const auto& a, const auto& b) { return usageFigure(a) > usageFigure(b); });
  }
  return shown;
}

WidgetRef ResourceManagerState::switches() {
  const auto& m = monitor();
  auto weak = weak_.weak();
  WidgetList children{
      button("resources.process", "프로세스", platform::bindWeak(weak, [](ResourceManagerState& s) {
               s.setState([&] { s.cleanup_ = false; });
             }),
             cleanup_ ? CoreButtonVariant::ghost : CoreButtonVariant::primary, !m.removing()),
      button("resources.cleanup", "워크스페이스 정리", platform::bindWeak(weak, [](ResourceManagerState& s) {
               s.setState([&] { s.cleanup_ = true; });
               if (s.monitor().scanned().empty()) s.tasks_->spawn(s.monitor().scan(false));
             }),
             cleanup_ ? CoreButtonVariant::primary : CoreButtonVariant::ghost, !m.removing())};
  if (cleanup_) {
    children.push_back(button("resources.scan",
                              m.scanning() ? "검사 " + std::to_string(m.scanDone()) + "/" + std::to_string(m.scanTotal())
                                           : "디스크 스캔 · 상태 검사",
                              platform::bindWeak(weak, [](ResourceManagerState& s) { s.tasks_->spawn(s.monitor().scan(true)); }),
                              CoreButtonVariant::secondary, !m.scanning() && !m.removing()));
  }
  return engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(children)});
}

WidgetRef ResourceManagerState::toolbar(BuildContext&) {
  const auto& m = monitor();
  auto weak = weak_.weak();
  if (!cleanup_) {
    WidgetList children{
        button("resources.sort.cpu", "CPU 높은 순", platform::bindWeak(weak, [](ResourceManagerState& s) {
                 s.setState([&] { s.sort_ = "cpu"; });
               }),
               sort_ == "cpu" ? CoreButtonVariant::secondary : CoreButtonVariant::ghost),
        button("resources.sort.memory", "메모리 높은 순", platform::bindWeak(weak, [](ResourceManagerState& s) {
                 s.setState([&] { s.sort_ = "memory"; });
               }),
               sort_ == "memory" ? CoreButtonVariant::secondary : CoreButtonVariant::ghost),
        engine::Expanded({.child = engine::SizedBox({})})};
    if (m.updatedAt()) children.push_back(label(clockText(*m.updatedAt()), 11, kGrey));
    return engine::Row({.spacing = 8, .children = std::move(children)});
  }
  return engine::Row(
      {.spacing = 8,
       .children = {button("resources.selectAll", "표시된 정리 가능 항목 선택/해제",
                           platform::bindWeak(weak, [](ResourceManagerState& s) { s.monitor().selectAll(s.shownRows()); }),
                           CoreButtonVariant::ghost, !m.removing()),
                    button("resources.eligibleOnly", "정리 가능만", platform::bindWeak(weak, [](ResourceManagerState& s) {
                             s.setState([&] { s.eligibleOnly_ = !s.eligibleOnly_; });
                           }),
                           eligibleOnly_ ? CoreButtonVariant::secondary : CoreButtonVariant::ghost),
                    button("resources.bySize", "크기순", platform::bindWeak(weak, [](ResourceManagerState& s) {
                             s.setState([&] { s.bySize_ = !s.bySize_; });
                           }),
                           bySize_ ? CoreButtonVariant::secondary : CoreButtonVariant::ghost),
                    engine::Expanded({.child = engine::SizedBox({})}),
                    label(std::to_string(m.selected().size()) + "개 선택", 12, kText)}});
}

WidgetRef ResourceManagerState::processRow(const ResourceProcess& process) const {
  const auto& cpu = monitor().processCpu();
  const auto share = cpu.find(process.pid);
  return engine::Padding(
      {.padding = engine::EdgeInsets::only(28, 2, 0, 2),
       .child = label("PID " + std::to_string(process.pid) + " · CPU " +
                          resourceCpuText(share == cpu.end() ? std::nullopt : std::optional<double>(share->second)) +
                          " · " + resourceBytes(process.residentBytes),
                      12, kGrey)});
}

std::string ResourceManagerState::groupUsage(const std::vector<const ResourceWorkspace*>& rows) const {
  std::optional<double> cpu;
  std::int64_t memory = 0;
  bool any = false;
  for (const auto* row : rows) {
    const auto* usage = findResourceUsage(monitor().usages(), row->key);
    if (usage == nullptr) continue;
    any = true;
    if (usage->cpuPercent) cpu = cpu.value_or(0.0) + *usage->cpuPercent;
    memory += usage->memoryBytes;
  }
  if (!any) return "프로세스 없음";
  return resourceCpuText(cpu) + " CPU · " + resourceBytes(memory);
}

WidgetRef ResourceManagerState::row(BuildContext& context, const ResourceWorkspace& r) {
  const auto* usage = findResourceUsage(monitor().usages(), r.key);
  WidgetList block{engine::Row({.spacing = 8, .children = rowLine(context, r, usage)})};
  WidgetList below = cleanup_ ? rowCleanupDetails(r) : rowProcessDetails(r, usage);
  if (!below.empty()) {
    block.push_back(engine::Padding({.padding = engine::EdgeInsets::only(32, 0, 0, 0),
                                     .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                              .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                              .spacing = 4,
                                                              .children = std::move(below)})}));
  }
  return engine::Container(
      {.key = keyOf("resources.row." + r.key),
       .padding = engine::EdgeInsets::symmetric(8, 4),
       .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = {engine::Color(kRule), 1,
                                                                               engine::BorderStyle::solid}}},
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 4,
                                .children = std::move(block)})});
}

WidgetList ResourceManagerState::rowLine(BuildContext& context, const ResourceWorkspace& r, const ResourceUsage* usage) {
  auto& m = monitor();
  auto weak = weak_.weak();
  const bool eligible = m.eligible(r);
  WidgetList line;
  if (cleanup_) {
    line.push_back(kit::Tooltip(
        {.message = eligible ? "정리할 워크트리 선택" : "검사 통과 항목만 선택할 수 있습니다",
         .child = kit::Checkbox({.key = keyOf("resources.select." + r.key),
                                 .value = m.isSelected(r.key),
                                 .onChanged = platform::bindWeak(weak, [r](ResourceManagerState& s, bool) {
                                   s.monitor().toggle(r);
                                 }),
                                 .enabled = eligible && !m.removing(),
                                 .size = CoreComponentSize::sm})}));
  } else {
    line.push_back(iconButton(expanded_.contains(r.key) ? "chevron-down" : "chevron-right", "",
                              platform::bindWeak(weak, [key = r.key](ResourceManagerState& s) { s.toggleExpanded(key); }),
                              true, "resources.expand." + r.key));
  }
  line.push_back(engine::Expanded({.child = engine::Column(
                                       {.mainAxisSize = engine::MainAxisSize::min,
                                        .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                        .spacing = 2,
                                        .children = {label(r.name, 13, kText, engine::FontWeight::w600),
                                                     label(r.status + " · " + r.branch.value_or(lastElement(r.path)), 12,
                                                           r.running ? kBlue : kGrey)}})}));
  if (cleanup_) {
    const auto size = m.sizes().find(r.key);
    line.push_back(cell(110, label(resourceBytes(size == m.sizes().end() ? std::nullopt
                                                                          : std::optional<std::int64_t>(size->second)),
                                   13, kText)));
  } else {
    if (engine::MediaQuery::sizeOf(context).width > 850) {
      const auto history = m.rowCpuHistory().find(r.key);
      line.push_back(engine::SizedBox(
          {.width = 64,
           .height = 24,
           .child = ResourceSparkline({.key = keyOf("resources.trend." + r.key),
                                       .values = history == m.rowCpuHistory().end() ? std::vector<double>{}
                                                                                    : history->second,
                                       .color = r.running ? kBlue : kGrey})}));
    }
    line.push_back(cell(70, label(resourceCpuText(usage ? usage->cpuPercent : std::nullopt), 13, kText)));
    line.push_back(cell(94, label(usage ? resourceBytes(usage->memoryBytes) : "—", 13, kText)));
  }
  if (r.open) {
    line.push_back(iconButton("external-link", "작업 공간 열기",
                              platform::bindWeak(weak, [open = r.open](ResourceManagerState& s) {
                                s.close();
                                open();
                              }),
                              !m.removing()));
  }
  if (!cleanup_ && r.stop) {
    line.push_back(iconButton("square", "실행 중지", platform::bindWeak(weak, [r](ResourceManagerState& s) {
                                s.tasks_->spawn(stopRow(s.weak_.weak(), r));
                              }),
                              !stopping_.contains(r.key)));
  }
  return line;
}

WidgetList ResourceManagerState::rowCleanupDetails(const ResourceWorkspace& r) {
  auto& m = monitor();
  auto weak = weak_.weak();
  WidgetList below;
  below.push_back(label(r.path, 11, kPath, engine::FontWeight::w400, 2));
  std::string check = m.scanned().contains(r.key) ? "정리 가능 · 삭제 직전 다시 검사" : "Git 상태 검사 전";
  if (const auto e = m.checkErrors().find(r.key); e != m.checkErrors().end()) check = e->second;
  if (const auto e = m.removeErrors().find(r.key); e != m.removeErrors().end()) check = e->second;
  below.push_back(label(check, 12, m.eligible(r) ? kGreen : kGrey, engine::FontWeight::w400, 3));
  if (m.canForce(r) && m.changes().contains(r.key)) {
    below.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = button("resources.force." + r.key, "강제 정리…",
                         platform::bindWeak(weak, [r](ResourceManagerState& s) {
                           s.tasks_->spawn(forceRow(s.weak_.weak(), r));
                         }),
                         CoreButtonVariant::destructive, !m.removing() && !m.scanning())}));
  }
  if (const auto e = m.sizeErrors().find(r.key); e != m.sizeErrors().end()) {
    below.push_back(label("크기 측정 실패: " + e->second, 12, kAmber, engine::FontWeight::w400, 2));
  }
  return below;
}

WidgetList ResourceManagerState::rowProcessDetails(const ResourceWorkspace& r, const ResourceUsage* usage) {
  WidgetList below;
  if (!expanded_.contains(r.key)) return below;
  below.push_back(label(r.path, 11, kPath, engine::FontWeight::w400, 2));
  if (usage == nullptr) {
    below.push_back(label(r.running ? "프로세스 측정 대기" : "실행 중인 프로세스 없음", 12, kGrey));
  } else {
    for (const auto& p : usage->processes) below.push_back(processRow(p));
  }
  return below;
}

WidgetRef ResourceManagerState::list(BuildContext& context, const std::vector<ResourceWorkspace>& rows) {
  const auto& m = monitor();
  auto weak = weak_.weak();
  WidgetList items;
  if (!cleanup_ && query_.empty()) {
    if (const auto* app = findResourceUsage(m.usages(), ResourceMonitor::kApplicationKey)) {
      const bool open = expanded_.contains(ResourceMonitor::kApplicationKey);
      items.push_back(engine::Container(
          {.key = keyOf("resources.application"),
           .padding = engine::EdgeInsets::symmetric(8, 6),
           .decoration = engine::BoxDecoration{.color = engine::Color(kSurface),
                                               .borderRadius = engine::BorderRadius::circular(8)},
           .child = engine::Row(
               {.spacing = 8,
                .children = {iconButton(open ? "chevron-down" : "chevron-right", "",
                                        platform::bindWeak(weak, [](ResourceManagerState& s) {
                                          s.toggleExpanded(ResourceMonitor::kApplicationKey);
                                        }),
                                        true),
                             engine::Expanded({.child = label("Tarvik · 앱 및 기타 하위 프로세스", 13, kText,
                                                              engine::FontWeight::w600)}),
                             label(resourceCpuText(app->cpuPercent) + "   " + resourceBytes(app->memoryBytes), 13,
                                   kText)}})}));
      if (open) {
        for (const auto& p : app->processes) items.push_back(processRow(p));
      }
    }
  }
  if (rows.empty()) {
    items.push_back(engine::Padding({.padding = engine::EdgeInsets::all(16),
                                     .child = label("표시할 워크스페이스가 없습니다.", 13, kGrey)}));
  }
  std::vector<std::string> groups;
  for (const auto& r : rows) {
    if (std::find(groups.begin(), groups.end(), r.projectPath) == groups.end()) groups.push_back(r.projectPath);
  }
  for (const auto& group : groups) {
    std::vector<const ResourceWorkspace*> members;
    for (const auto& r : rows) {
      if (r.projectPath == group) members.push_back(&r);
    }
    WidgetList header{icon("folder", 14, kGrey),
                      kit::Tooltip({.message = group,
                                    .child = label(lastElement(group), 13, kText, engine::FontWeight::w600)})};
    if (!cleanup_) header.push_back(label(groupUsage(members), 12, kGrey));
    items.push_back(engine::Padding({.padding = engine::EdgeInsets::only(4, 12, 4, 4),
                                     .child = engine::Row({.spacing = 8, .children = std::move(header)})}));
    for (const auto* r : members) items.push_back(row(context, *r));
  }
  return engine::ListView({.key = keyOf("resources.list"), .children = std::move(items)});
}

WidgetRef ResourceManagerState::build(BuildContext& context) {
  auto& m = monitor();
  auto weak = weak_.weak();
  const auto window = engine::MediaQuery::sizeOf(context);
  const double width = std::clamp(window.width - 100, 0.0, 1000.0);
  const double height = std::clamp(window.height - 200, 0.0, 680.0);
  const auto rows = shownRows();

  WidgetList body{switches(), ResourceOverview({.key = keyOf("resources.overview"), .monitor = &m, .cleanup = cleanup_}),
                  label(cleanup_ ? "등록된 프로젝트와 실행 중인 작업은 보호됩니다. 폴더 크기는 스캔할 때 측정합니다."
                                 : "CPU: 전체 " + std::to_string(m.cores()) +
                                       "코어 기준 · RSS: 실제 메모리 · 2초마다 갱신 · 앱과 하위 프로세스",
                        12, kGrey, engine::FontWeight::w400, 2)};
  if (!cleanup_ && m.error()) {
    body.push_back(label("갱신 실패 · 이전 측정값: " + *m.error(), 12, kAmber, engine::FontWeight::w400, 3));
  }
  if (stopError_) body.push_back(label(*stopError_, 12, kRed, engine::FontWeight::w400, 3));
  body.push_back(kit::TextField({.key = keyOf("resources.search"),
                                 .hintText = "이름, 프로젝트, 브랜치, 경로 검색",
                                 .size = CoreComponentSize::sm,
                                 .onChanged = platform::bindWeak(weak, [](ResourceManagerState& s, const std::string& q) {
                                   s.setState([&] { s.query_ = q; });
                                 })}));
  body.push_back(toolbar(context));
  body.push_back(engine::Expanded({.child = list(context, rows)}));

  WidgetList actions;
  if (!cleanup_) {
    actions.push_back(button("resources.refresh", "새로고침", platform::bindWeak(weak, [](ResourceManagerState& s) {
                               s.tasks_->spawn(s.monitor().refresh());
                               s.tasks_->spawn(s.monitor().refreshCapacity());
                             }),
                             CoreButtonVariant::secondary, true, CoreComponentSize::md));
  } else {
    actions.push_back(button("resources.delete",
                             m.removing() ? "정리 중…" : "선택 항목 삭제 (" + std::to_string(m.selected().size()) + ")",
                             platform::bindWeak(weak, [](ResourceManagerState& s) {
                               s.tasks_->spawn(removeRows(s.weak_.weak()));
                             }),
                             CoreButtonVariant::primary, !m.selected().empty() && !m.scanning() && !m.removing(),
                             CoreComponentSize::md));
  }
  actions.push_back(button("resources.close", "닫기", platform::bindWeak(weak, [](ResourceManagerState& s) { s.close(); }),
                           CoreButtonVariant::secondary, !busy(), CoreComponentSize::md));

  return engine::PopScope(
      {.canPop = !busy(),
       .child = kit::Dialog({.key = keyOf("resources.dialog"),
                             .title = engine::Text(cleanup_ ? "워크스페이스 정리" : "리소스 관리자"),
                             .content = engine::SizedBox(
                                 {.width = width,
                                  .height = height,
                                  .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                           .spacing = 10,
                                                           .children = std::move(body)})}),
                             .actions = std::move(actions),
                             .open = true,
                             .style = CoreDialogStyle{.panelMaxWidth = 1060}})});
}

awaitable<void> ResourceManagerState::stopRow(platform::WeakPtr<ResourceManagerState> self, ResourceWorkspace row) {
  if (!self) co_return;
  const bool confirmed = co_await confirmResource(
      self->context(), "실행을 중지할까요?", row.name + "\n터미널 프로세스를 종료합니다. 작업 파일과 출력은 유지됩니다.",
      "중지");
  if (!confirmed || !self || !self->mounted()) co_return;
  self->setState([&] { self->stopping_.insert(row.key); });
  auto* monitor = &self->monitor();
  std::exception_ptr failure;
  try {
    co_await row.stop();
    if (self && !monitor->isDisposed()) co_await monitor->refresh();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || !self->mounted()) co_return;
  self->setState([&] {
    if (failure) self->stopError_ = platform::errorText(failure);
    self->stopping_.erase(row.key);
  });
}

awaitable<void> ResourceManagerState::removeRows(platform::WeakPtr<ResourceManagerState> self) {
  if (!self) co_return;
  std::vector<ResourceWorkspace> chosen;
  for (auto& r : self->monitor().rows()) {
    if (self->monitor().isSelected(r.key)) chosen.push_back(std::move(r));
  }
  std::string body;
  for (const auto& r : chosen) body += r.name + "\n" + r.path + "\n\n";
  body += "폴더와 작업 기록을 삭제합니다. 브랜치와 커밋은 남습니다. 실행 중이거나 변경·미추적·무시된 파일이 있는 항목은 삭제하지 않습니다.";
  const bool confirmed = co_await confirmResource(self->context(), "워크트리 " + std::to_string(chosen.size()) + "개를 정리할까요?",
                                                  body, "선택 항목 삭제");
  if (!confirmed || !self || !self->mounted()) co_return;
  co_await self->monitor().removeSelected();
}

awaitable<void> ResourceManagerState::forceRow(platform::WeakPtr<ResourceManagerState> self, ResourceWorkspace row) {
  if (!self) co_return;
  std::string body = row.name + "\n" + row.path + "\n\n";
  if (const auto changes = self->monitor().changes().find(row.key); changes != self->monitor().changes().end()) {
    for (const auto& entry : changes->second) body += entry + "\n";
  }
  body += "\n커밋하지 않은 변경, 추적되지 않은 파일과 무시된 파일까지 모두 삭제합니다.";
  const bool confirmed = co_await confirmResource(self->context(), "강제로 정리할까요?", body, "강제 정리");
  if (!confirmed || !self || !self->mounted()) co_return;
  std::exception_ptr failure;
  try {
    co_await self->monitor().forceRemove(row.key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && self && self->mounted()) self->setState([&] { self->stopError_ = platform::errorText(failure); });
}

// ---------------------------------------------------------------------------------------
// The button

class ResourceManagerButtonState final : public engine::State<ResourceManagerButton> {
 public:
  void initState() override {
    registerResourceIcons();
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "resources.button");
  }
  void dispose() override { tasks_.reset(); }

  WidgetRef build(BuildContext&) override {
    return kit::Button({.key = keyOf("resources.open"),
                        .child = engine::Text(open_ ? "리소스 관리자 열림" : "리소스 관리자"),
                        .leading = icon("cpu", 14, kGrey),
                        .onPressed = platform::bindWeak(weak_.weak(),
                                                        [](ResourceManagerButtonState& s) {
                                                          s.setState([&] { s.open_ = true; });
                                                          s.tasks_->spawn(openDialog(s.weak_.weak()));
                                                        }),
                        .enabled = !open_,
                        .variant = CoreButtonVariant::ghost,
                        .size = CoreComponentSize::sm});
  }

 private:
  static awaitable<void> openDialog(platform::WeakPtr<ResourceManagerButtonState> self);

  bool open_ = false;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ResourceManagerButtonState> weak_{this};
};

awaitable<void> ResourceManagerButtonState::openDialog(platform::WeakPtr<ResourceManagerButtonState> self) {
  // Shared with the dialog's builder, so that the monitor outlives a dialog that is still
  // on screen when the button goes away.
  std::shared_ptr<ResourceMonitor> monitor;
  std::exception_ptr failure;
  try {
    if (self->widget().props.feature == nullptr) throw platform::StateError("멀티에이전트 기능이 없습니다.");
    AgentTeamController* controller = co_await self->widget().props.feature->open();
    if (self && self->mounted()) {
      auto& context = self->context();
      auto rowsOf = self->widget().props.rows;
      auto openFolder = self->widget().props.openFolder;
      auto weak = self;
      auto removed = [weak](std::string key) {
        if (!weak || !weak->mounted()) return;
        auto* slot = RenewalTaskScope::maybeOf(weak->context());
        if (slot != nullptr && slot->value() && slot->value()->id == key) slot->close();
      };
      monitor = std::make_shared<ResourceMonitor>(
          context.binding().loop().executor(),
          ResourceMonitor::Options{.reader = std::make_shared<ResourceReader>(),
                                   .rows =
                                       [controller, rowsOf, openFolder, removed] {
                                         return agentResourceWorkspaces(*controller, removed, openFolder,
                                                                        rowsOf ? rowsOf() : std::vector<ResourceWorkspace>{});
                                       },
                                   .clock = &context.binding().scheduler().clock()});
      monitor->start();
      auto* visibility = self->widget().props.visibility;
      auto route = kit::showDialog(
          [shown = monitor, visibility](BuildContext&) -> WidgetRef {
            return engine::Builder({.builder = [shown, visibility](BuildContext& c) -> WidgetRef {
              return ResourceManager({.monitor = shown.get(),
                                      .visibility = visibility,
                                      .onClose = [&c] { kit::closeDialogRouteOf(c, true); }});
            }});
          },
          context, kit::ShowDialogOptions{.barrierColor = engine::Color(kBarrier), .barrierDismissible = false});
      (void)co_await route->result<bool>();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && self && self->mounted()) {
    const auto text = platform::errorText(failure);
    auto route = kit::showDialog(
        [text](BuildContext&) -> WidgetRef {
          return kit::Dialog({.title = engine::Text("리소스 관리자를 열지 못했습니다"),
                              .content = label(text, 13, kText, engine::FontWeight::w400, 0),
                              .actions = WidgetList{engine::Builder({.builder = [](BuildContext& c) -> WidgetRef {
                                return button("resources.error.close", "닫기", [&c] { kit::closeDialogRouteOf(c, true); },
                                              CoreButtonVariant::primary, true, CoreComponentSize::md);
                              }})},
                              .open = true});
        },
        self->context(), kit::ShowDialogOptions{.barrierColor = engine::Color(kBarrier), .barrierDismissible = false});
    (void)co_await route->result<bool>();
  }
  if (monitor) monitor->dispose();
  monitor.reset();
  if (self && self->mounted()) self->setState([&] { self->open_ = false; });
}

}  // namespace

std::unique_ptr<engine::StateBase> ResourceManager::createState() const {
  return std::make_unique<ResourceManagerState>();
}

std::unique_ptr<engine::StateBase> ResourceManagerButton::createState() const {
  return std::make_unique<ResourceManagerButtonState>();
}

}  // namespace tarvik
