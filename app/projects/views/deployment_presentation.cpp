#include "app/projects/views/deployment_presentation.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/icon/icon_resolver.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/projects/views/deployment_icons.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kDeploymentBright{0xFFF3F4F6};
constexpr engine::Color kDeploymentDim{0xFF9BA1AB};
constexpr engine::Color kDeploymentMuted{0xFF7F8590};
constexpr engine::Color kDeploymentCard{0xFF1D2026};
constexpr engine::Color kDeploymentCompactCard{0xFF262A31};
constexpr engine::Color kDeploymentBorder{0x1FFFFFFF};
constexpr engine::Color kDeploymentInfoDot{0xFF5AA9FF};

std::tm deploymentCalendar(const DateTime& time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.instant);
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm out{};
  if (time.isUtc) {
    gmtime_r(&t, &out);
  } else {
    localtime_r(&t, &out);
  }
  return out;
}

/// "2026-03-07 14:05:09.123" in local time.
std::string deploymentLocalStamp(const DateTime& time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.instant);
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm local{};
  localtime_r(&t, &local);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.instant - seconds).count();
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return buffer;
}

const DeploymentHistoryRecord* recordFor(const ProjectDeploymentSnapshot& snapshot, const std::string& requestId) {
  if (!snapshot.catalog) return nullptr;
  for (const auto& record : snapshot.catalog->history) {
    if (record.requestId == requestId) return &record;
  }
  return nullptr;
}

}  // namespace

WidgetRef deploymentText(std::string text, DeploymentTextOptions options) {
  engine::TextStyle style;
  if (options.mono) {
    style.fontFamily = "Geist Mono";
    style.fontFamilyFallback = std::vector<std::string>{"Pretendard"};
  } else {
    style.fontFamily = "Pretendard";
  }
  style.letterSpacing = options.letterSpacing.value_or(options.mono ? 0.0 : -options.size / 100.0);
  style.height = options.lineHeight;
  style.fontSize = options.size;
  style.fontWeight = options.weight;
  style.color = options.color.value_or(kDeploymentBright);
  if (options.maxLines) {
    return engine::Text({.text = std::move(text),
                         .style = style,
                         .overflow = engine::TextOverflow::ellipsis,
                         .maxLines = *options.maxLines});
  }
  return engine::Text({.text = std::move(text), .style = style, .softWrap = true});
}

std::string deploymentRelative(const DateTime& time, const DateTime& now) {
  using namespace std::chrono;
  const auto difference = now.instant - time.instant;
  if (difference < minutes(1)) return "방금";
  if (difference < hours(1)) return std::to_string(duration_cast<minutes>(difference).count()) + "분 전";
  if (difference < hours(24)) return std::to_string(duration_cast<hours>(difference).count()) + "시간 전";
  if (difference < hours(48)) return "어제";
  const std::tm calendar = deploymentCalendar(time);
  return std::to_string(calendar.tm_mon + 1) + "월 " + std::to_string(calendar.tm_mday) + "일";
}

void registerDeploymentIcons() {
  auto& resolver = kit::IconResolver::instance();
  for (const auto& glyph : kDeploymentGlyphs) {
    resolver.registerIcon(std::string(glyph.id),
                          IconSvgData{.body = std::string(glyph.body), .width = glyph.width, .height = glyph.height});
  }
}

WidgetRef deploymentAsset(const std::string& name) {
  // The icons are drawn from the set built in; registering them again is harmless.
  static const bool registered = [] {
    registerDeploymentIcons();
    return true;
  }();
  (void)registered;
  return kit::Icon({.name = IconName{"lucide", name}, .style = CoreIconStyle{.size = 16}});
}

WidgetRef DeploymentStatusBadge::build(engine::BuildContext&) const {
  CoreBadgeTone tone = CoreBadgeTone::warning;
  if (props.success) {
    tone = CoreBadgeTone::success;
  } else if (props.danger) {
    tone = CoreBadgeTone::destructive;
  } else if (props.running) {
    tone = CoreBadgeTone::info;
  }
  const bool infoDot = props.running && !props.success && !props.danger;
  WidgetRef icon;
  if (infoDot) {
    icon = engine::ExcludeSemantics({.child = engine::SizedBox(
                                         {.width = 6,
                                          .height = 6,
                                          .child = engine::DecoratedBox(
                                              {.decoration = engine::BoxDecoration{
                                                   .color = kDeploymentInfoDot,
                                                   .shape = engine::BoxShape::circle}})})});
  }
  return engine::Align({.alignment = engine::Alignment::centerLeft(),
                        .widthFactor = 1.0,
                        .heightFactor = 1.0,
                        .child = kit::Badge({.tone = tone,
                                             .form = CoreBadgeForm::label,
                                             .size = CoreComponentSize::md,
                                             .label = engine::Text(props.label),
                                             .icon = std::move(icon),
                                             .showDot = !infoDot})});
}

DeploymentEnvironmentCardModel deploymentEnvironmentCard(const std::vector<ProjectDeploymentSnapshot>& snapshots,
                                                         const std::optional<std::string>& projectPath,
                                                         DeploymentEnvironment environment, bool singleProject,
                                                         bool compact, const DateTime& now) {
  std::vector<const ProjectDeploymentSnapshot*> considered;
  for (const auto& snapshot : snapshots) {
    if (!projectPath || snapshot.project.path == *projectPath) considered.push_back(&snapshot);
  }
  struct Candidate {
    const ProjectDeploymentSnapshot* snapshot;
    const DeploymentReleaseObservation* release;
    Microseconds changedAt;
  };
  std::vector<Candidate> candidates;
  for (const auto* snapshot : considered) {
    const auto found = snapshot->releases.find(environment);
    if (found == snapshot->releases.end()) continue;
    const auto* record = recordFor(*snapshot, found->second.requestId);
    candidates.push_back({snapshot, &found->second, record ? record->createdAt.instant : found->second.observedAt.instant});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.changedAt > b.changedAt; });

  DeploymentEnvironmentCardModel card;
  card.environment = environment;
  const Candidate* first = candidates.empty() ? nullptr : &candidates.front();
  const DeploymentReleaseObservation* release = first ? first->release : nullptr;
  const DeploymentHistoryRecord* record = release ? recordFor(*first->snapshot, release->requestId) : nullptr;
  if (release && release->healthy) {
    const auto age = now.instant - release->observedAt.instant;
    card.healthy = age >= Microseconds::duration::zero() && age <= std::chrono::seconds(30);
  }
  if (card.healthy) {
    card.badge = "정상";
  } else if (compact) {
    const bool connected = std::any_of(considered.begin(), considered.end(),
                                       [](const auto* s) { return s->configuration.has_value(); });
    card.badge = connected ? "확인 필요" : "미연결";
  } else {
    card.badge = "확인 필요";
  }
  if (!release) {
    card.version = "연결 확인 필요";
    card.tooltip = "환경에 연결한 앱의 현재 버전을 확인하지 못했어요.";
  } else {
    card.version = first->snapshot->catalog ? first->snapshot->catalog->labelFor(release->sourceSha)
                                            : release->sourceSha.substr(0, 7);
    card.tooltip = "마지막 확인 " + deploymentLocalStamp(release->observedAt);
  }
  if (!record) {
    card.line = "확인된 배포 기록 없음";
  } else {
    if (!singleProject) card.line = first->snapshot->project.name + " · ";
    card.line += deploymentRelative(record->createdAt, now);
    if (!singleProject || compact) card.line += " · " + record->actor;
  }
  return card;
}

WidgetRef DeploymentEnvironmentCardRow::build(engine::BuildContext& context) const {
  const DateTime now = props.now ? props.now() : DateTime::nowUtc();
  const double scale = engine::MediaQuery::of(context).textScaleFactor;
  const double gap = props.compact ? 12 : 16;
  WidgetList cards;
  for (const auto environment :
       {DeploymentEnvironment::development, DeploymentEnvironment::staging, DeploymentEnvironment::production}) {
    const auto model =
        deploymentEnvironmentCard(props.snapshots, props.projectPath, environment, props.singleProject, props.compact, now);
    const double versionSize = props.compact ? 15 : (props.singleProject ? 16 : 18);
    WidgetRef head = engine::Row(
        {.mainAxisAlignment = engine::MainAxisAlignment::spaceBetween,
         .children = {engine::Flexible({.child = deploymentText(std::string(labelOf(environment)),
                                                                {.color = kDeploymentDim,
                                                                 .size = props.singleProject ? 14.0 : 13.0})}),
                      DeploymentStatusBadge({.label = model.badge, .success = model.healthy})}});
    WidgetRef card = engine::DecoratedBox(
        {.decoration = engine::BoxDecoration{.color = props.compact ? kDeploymentCompactCard : kDeploymentCard,
                                             .border = engine::Border::all(kDeploymentBorder, 1),
                                             .borderRadius = engine::BorderRadius::circular(props.compact ? 10.0 : 14.0)},
         .child = engine::Padding(
             {.padding = engine::EdgeInsets::all(props.compact ? 12.0 : 18.0),
              .child = engine::Column(
                  {.mainAxisSize = engine::MainAxisSize::min,
                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                   .spacing = props.compact ? 6.0 : 10.0,
                   .children = {std::move(head),
                                deploymentText(model.version, {.mono = true,
                                                               .size = versionSize,
                                                               .weight = engine::FontWeight::w600}),
                                kit::Tooltip({.message = model.tooltip,
                                              .child = deploymentText(model.line, {.color = kDeploymentMuted,
                                                                                   .size = 12})})}})})});
    cards.push_back(engine::KeyedSubtree(
        {.key = engine::ValueKey("deployment.environment." + std::string(nameOf(environment))), .child = card}));
  }
  return engine::LayoutBuilder({.builder = [cards, gap, scale](engine::BuildContext&,
                                                               const engine::BoxConstraints& constraints) -> WidgetRef {
    if (constraints.maxWidth >= 650 * scale) {
      WidgetList row;
      for (const auto& card : cards) row.push_back(engine::Expanded({.child = card}));
      return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                          .spacing = gap,
                          .children = std::move(row)});
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = gap,
                           .children = cards});
  }});
}

WidgetRef DeploymentEnvironmentCards::build(engine::BuildContext&) const {
  auto row = [props = props](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
    return DeploymentEnvironmentCardRow({.snapshots = props.controller ? props.controller->snapshots()
                                                                       : std::vector<ProjectDeploymentSnapshot>{},
                                         .projectPath = props.projectPath,
                                         .singleProject = props.singleProject,
                                         .compact = props.compact,
                                         .now = props.now});
  };
  return engine::ListenableBuilder({.listenable = props.controller, .builder = std::move(row)});
}

}  // namespace tarvik
