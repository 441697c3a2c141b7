#include "app/main_window/renewal_apps_table.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/main_window/project_icon.hpp"
#include "app/main_window/renewal_look.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace tarvik {
namespace {

constexpr double kStatusWidth = 96;
constexpr double kSourceWidth = 96;
constexpr double kOpenedWidth = 120;
constexpr double kActionsWidth = 136;
constexpr double kCompactActionsWidth = 40;

engine::Key appsTableKey(std::string name) { return engine::ValueKey(std::move(name)); }

/// Every code point lower-cased; bytes that are not UTF-8 are kept as they are.
std::string appsLowered(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t codePoint = 0;
    const auto read = utf8proc_iterate(bytes + at, size - at, &codePoint);
    if (read <= 0) {
      out.push_back(text[static_cast<std::size_t>(at)]);
      ++at;
      continue;
    }
    utf8proc_uint8_t encoded[4];
    const auto written = utf8proc_encode_char(utf8proc_tolower(codePoint), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    at += read;
  }
  return out;
}

std::string appsFolderName(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  const std::string name = p.filename().string();
  return name.empty() ? path : name;
}

/// The full path in small grey text, shortened from the front to the width it gets.
engine::WidgetRef appsLocation(const std::string& path) {
  return engine::LayoutBuilder({.builder = [path](engine::BuildContext& context, const engine::BoxConstraints& constraints) {
    const engine::TextStyle style = renewalTextStyle(12, engine::FontWeight::w500, RenewalTokens::secondaryText);
    const engine::ParagraphStyle paragraph{.textScaleFactor = engine::MediaQuery::textScaleFactorOf(context)};
    const double width = constraints.maxWidth;
    const auto fits = [&](const std::string& text) {
      return !std::isfinite(width) || engine::measureMaxIntrinsicWidth({.text = text, .style = style}, paragraph) <= width;
    };
    return renewalText(renewalShortPath(path, fits), {.color = RenewalTokens::secondaryText, .maxLines = 1, .size = 12});
  }});
}

struct AppsColumns {
  bool status = false;
  bool source = false;
  bool opened = false;
  bool location = false;
  bool launch = false;
  double actions = kActionsWidth;
};

AppsColumns appsColumnsFor(RenewalAppsWidthClass width) {
  AppsColumns c;
  const bool compact = width == RenewalAppsWidthClass::compact;
  c.status = !compact;
  c.location = !compact;
  c.launch = !compact;
  c.source = width == RenewalAppsWidthClass::wide;
  c.opened = c.source;
  c.actions = compact ? kCompactActionsWidth : kActionsWidth;
  return c;
}

/// One row's cells in column order, each sized as its column.
engine::WidgetList appsCells(const AppsColumns& c, engine::WidgetRef name, engine::WidgetRef status,
                             engine::WidgetRef source, engine::WidgetRef opened, engine::WidgetRef location,
                             engine::WidgetRef actions) {
  engine::WidgetList cells{engine::Expanded({.flex = 3, .child = std::move(name)})};
  if (c.status) cells.push_back(engine::SizedBox({.width = kStatusWidth, .child = std::move(status)}));
  if (c.source) cells.push_back(engine::SizedBox({.width = kSourceWidth, .child = std::move(source)}));
  if (c.opened) cells.push_back(engine::SizedBox({.width = kOpenedWidth, .child = std::move(opened)}));
  if (c.location) cells.push_back(engine::Expanded({.flex = 2, .child = std::move(location)}));
  cells.push_back(engine::SizedBox({.width = c.actions, .child = std::move(actions)}));
  return cells;
}

engine::WidgetRef appsHeading(const std::string& title) {
  return renewalText(title, {.color = RenewalTokens::mutedText, .maxLines = 1, .size = 12, .weight = engine::FontWeight::w600});
}

engine::WidgetRef appsStatusTag(const ProjectEntry& entry, bool open) {
  if (entry.missing) return renewalTag("찾을 수 없음", {.color = RenewalTokens::dangerTone});
  return renewalTag(open ? "선택됨" : "로컬", {.color = RenewalTokens::neutralTone});
}

engine::WidgetRef appsLeft(engine::WidgetRef child) {
  return engine::Align({.alignment = engine::Alignment::centerLeft(), .child = std::move(child)});
}

}  // namespace

RenewalAppsWidthClass renewalAppsWidthClass(double width) {
  if (width >= 1000) return RenewalAppsWidthClass::wide;
  if (width < 420) return RenewalAppsWidthClass::compact;
  return RenewalAppsWidthClass::regular;
}

std::vector<ProjectEntry> renewalAppsMatching(const std::vector<ProjectEntry>& entries, const std::string& query) {
  const std::string needle = appsLowered(query);
  std::vector<ProjectEntry> out;
  for (const auto& entry : entries) {
    if (needle.empty() || appsLowered(entry.name).find(needle) != std::string::npos) out.push_back(entry);
  }
  return out;
}

std::string renewalAppDate(const DateTime& time) {
  const auto micros = time.instant.time_since_epoch().count();
  std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
  if (micros < 0 && micros % 1'000'000 != 0) --seconds;
  std::tm local{};
  localtime_r(&seconds, &local);
  return std::to_string(local.tm_year + 1900) + "." + std::to_string(local.tm_mon + 1) + "." +
         std::to_string(local.tm_mday);
}

std::string renewalAppSourceLabel(ProjectSource source) {
  switch (source) {
    case ProjectSource::cloned:
      return "URL 복제";
    case ProjectSource::created:
      return "새로 만들기";
    case ProjectSource::local:
      break;
  }
  return "폴더 추가";
}

std::string renewalShortPath(const std::string& path, const std::function<bool(const std::string&)>& fits) {
  if (fits(path)) return path;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) segments.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (segments.empty()) return path;
  std::string shortened = "…/" + segments.back();
  for (std::size_t kept = 2; kept <= segments.size(); ++kept) {
    std::string tail;
    for (std::size_t i = segments.size() - kept; i < segments.size(); ++i) tail += "/" + segments[i];
    std::string candidate = "…" + tail;
    if (!fits(candidate)) break;
    shortened = std::move(candidate);
  }
  return shortened;
}

engine::WidgetRef RenewalProjectsTable::build(engine::BuildContext&) const {
  const Props p = props;
  return engine::LayoutBuilder({.builder = [p](engine::BuildContext&, const engine::BoxConstraints& constraints) {
    const auto widthClass = renewalAppsWidthClass(constraints.maxWidth);
    const AppsColumns columns = appsColumnsFor(widthClass);
    const bool compact = widthClass == RenewalAppsWidthClass::compact;

    engine::WidgetList rows;
    rows.push_back(engine::Padding(
        {.padding = engine::EdgeInsets::symmetric(16, 12),
         .child = engine::Row({.spacing = 16,
                               .children = appsCells(columns, appsHeading("이름"), appsHeading("상태"),
                                                     appsHeading("출처"), appsHeading("최근 열람"),
                                                     appsHeading("위치"), engine::SizedBox({}))})}));

    const auto matching = renewalAppsMatching(p.entries, p.query);
    engine::WidgetList body;
    if (matching.empty()) {
      body.push_back(engine::Padding(
          {.padding = engine::EdgeInsets::symmetric(16, 28),
           .child = engine::Center({.child = renewalText("검색한 앱이 없습니다. 다른 이름으로 검색해 보세요.",
                                                         {.color = RenewalTokens::secondaryText,
                                                          .textAlign = engine::TextAlign::center})})}));
    }
    for (const auto& entry : matching) {
      const bool open = p.openPath && *p.openPath == entry.path;
      const std::string path = entry.path;

      std::function<void()> openIt;
      if (!entry.missing && p.onOpen) openIt = [onOpen = p.onOpen, path] { onOpen(path); };
      engine::WidgetRef icon = RenewalProjectIcon(
          {.directory = entry.path, .fallback = renewalAsset("logo", 18), .radius = 7});
      engine::WidgetRef name = kit::Clickable(
          {.child = engine::Row(
               {.spacing = 12,
                .children = {icon,
                             engine::Flexible({.child = engine::Column(
                                                   {.mainAxisSize = engine::MainAxisSize::min,
                                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                    .spacing = 2,
                                                    .children = {renewalText(entry.name, {.maxLines = 1,
                                                                                          .weight = engine::FontWeight::w600}),
                                                                 renewalText(appsFolderName(entry.path),
                                                                             {.color = RenewalTokens::secondaryText,
                                                                              .maxLines = 1,
                                                                              .size = 12})}})})}}),
           .onPressed = std::move(openIt),
           .enabled = !entry.missing});

      engine::WidgetRef opened = renewalText(entry.lastOpenedAt ? renewalAppDate(*entry.lastOpenedAt) : "아직 열지 않음",
                                             {.color = RenewalTokens::secondaryText, .maxLines = 1, .size = 13});
      engine::WidgetRef location = kit::Tooltip({.message = entry.path, .child = appsLocation(entry.path)});

      std::function<void(const std::string&)> menuLaunch;
      if (compact) menuLaunch = p.onLaunch;
      engine::WidgetRef menu = RenewalProjectRowMenu({.entry = entry,
                                                      .onOpen = p.onOpen,
                                                      .onDetails = p.onDetails,
                                                      .onRename = p.onRename,
                                                      .onRemove = p.onRemove,
                                                      .onLaunch = menuLaunch,
                                                      .revealFolder = p.revealFolder});
      engine::WidgetList actionRow;
      if (columns.launch) {
        std::function<void()> launch;
        if (!entry.missing && p.onLaunch) launch = [onLaunch = p.onLaunch, path] { onLaunch(path); };
        actionRow.push_back(renewalButton("새 워크트리", std::move(launch),
                                          {.height = 32, .key = appsTableKey("renewal.launch." + path)}));
      }
      actionRow.push_back(std::move(menu));
      engine::WidgetRef actions = engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::end,
                                               .spacing = 4,
                                               .children = std::move(actionRow)});

      engine::WidgetRef cells = engine::Row(
          {.spacing = 16,
           .children = appsCells(columns, std::move(name), appsLeft(appsStatusTag(entry, open)),
                                 appsLeft(renewalText(renewalAppSourceLabel(entry.source),
                                                      {.color = RenewalTokens::secondaryText, .maxLines = 1, .size = 13})),
                                 std::move(opened), std::move(location), std::move(actions))});
      body.push_back(engine::Container(
          {.key = appsTableKey("renewal.project." + path),
           .padding = engine::EdgeInsets::symmetric(16, 12),
           .decoration = engine::BoxDecoration{
               .color = open ? engine::Color(0xFF23272D) : engine::Color(0x00000000),
               .border = engine::Border{.top = engine::BorderSide{.color = RenewalTokens::separator, .width = 1}}},
           .constraints = engine::BoxConstraints{.minHeight = 72},
           .child = std::move(cells)}));
    }
    rows.push_back(engine::Flexible(
        {.child = kit::ShrinkWrapScrollView(
             {.child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .children = std::move(body)})})}));
    return renewalPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                        .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                        .children = std::move(rows)}),
                        {.padding = engine::EdgeInsets::symmetric(0, 8)});
  }});
}

}  // namespace tarvik
