#include "app/main_window/renewal_app_detail.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/main_window/project_icon.hpp"
#include "app/main_window/renewal_apps_table.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_shell.hpp"
#include "app/projects/deployment_controller.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_task_list_row.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/subscription.hpp"

#include <any>
#include <chrono>
#include <filesystem>

namespace tarvik {
namespace {

engine::Key detailKey(std::string name) { return engine::ValueKey(std::move(name)); }

std::string detailFolderName(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  const std::string name = p.filename().string();
  return name.empty() ? path : name;
}

/// The first character (code point) of `text`, or "?" for none.
std::string detailInitial(const std::string& text) {
  if (text.empty()) return "?";
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xF0) length = 4;
  else if (lead >= 0xE0) length = 3;
  else if (lead >= 0xC0) length = 2;
  return text.substr(0, std::min(length, text.size()));
}

struct DetailTabInfo {
  RenewalAppDetailTab tab;
  const char* label;
};

constexpr DetailTabInfo kDetailTabs[] = {
    {RenewalAppDetailTab::overview, "개요"},     {RenewalAppDetailTab::screens, "화면"},
    {RenewalAppDetailTab::sessions, "세션"},     {RenewalAppDetailTab::deployment, "배포"},
    {RenewalAppDetailTab::environment, "환경 변수"}, {RenewalAppDetailTab::logs, "로그"},
    {RenewalAppDetailTab::settings, "설정"},
};

bool detailTabEnabled(RenewalAppDetailTab tab, const ProjectEntry& entry) {
  switch (tab) {
    case RenewalAppDetailTab::deployment:
    case RenewalAppDetailTab::environment:
      return !entry.missing;
    case RenewalAppDetailTab::logs:
      return false;
    default:
      return true;
  }
}

CoreBadgeTone detailSessionTone(const std::string& status) {
  if (status == "실패") return CoreBadgeTone::destructive;
  if (status == "완료") return CoreBadgeTone::success;
  if (status == "진행 중" || status == "실행 중" || status == "준비 중") return CoreBadgeTone::info;
  if (status == "확인 대기" || status == "검토 대기") return CoreBadgeTone::warning;
  return CoreBadgeTone::neutral;
}

engine::Color detailColumnColor(int column) {
  switch (column) {
    case 0:
      return RenewalTokens::attentionTone;
    case 1:
      return RenewalTokens::progressTone;
    case 3:
      return RenewalTokens::doneTone;
    default:
      return RenewalTokens::neutralTone;
  }
}

engine::WidgetRef detailField(const std::string& label, const std::string& value) {
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                         .spacing = 4,
                         .children = {renewalText(label, {.color = RenewalTokens::secondaryText, .size = 12}),
                                      kit::SelectableText({.text = value})}});
}

engine::WidgetRef detailUnavailable(RenewalDestination destination, const std::function<void()>& onOpenApps) {
  return engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 24),
                          .child = renewalServiceUnavailable(destination, onOpenApps, {})});
}

/// Where the page was given no view for a part of the app: nothing. The shell's page for
/// an unavailable destination speaks of the team account, which has nothing to do with it.
engine::WidgetRef detailAbsent() { return engine::SizedBox::shrink(); }

const CoreDialogStyle& metadataDialogStyle() {
  static const CoreDialogStyle kStyle = [] {
    CoreDialogStyle s;
    s.panelMaxWidth = 520;
    s.panelBorderRadius = CoreBorderRadius::circular(20);
    s.sectionGapStyle = CoreGapStyle{.gap = 16};
    s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
    return s;
  }();
  return kStyle;
}

class RenewalProjectDetailState final : public engine::State<RenewalProjectDetail> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const RenewalProjectDetail& old) override {
    if (old.props.deployments != widget().props.deployments) listen();
  }
  void dispose() override { listening_ = {}; }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    std::optional<ProjectDeploymentSnapshot> snapshot;
    if (p.deployments) snapshot = p.deployments->forProject(p.entry.path);
    const double textScale = engine::MediaQuery::textScaleFactorOf(context);
    const double pageHeight = engine::MediaQuery::maybeOf(context) ? engine::MediaQuery::maybeOf(context)->size.height : 800;
    return engine::LayoutBuilder({.builder = [this, snapshot, textScale, pageHeight](
                                                  engine::BuildContext& inner, const engine::BoxConstraints& constraints) {
      const double width = constraints.maxWidth;
      const double height = constraints.hasBoundedHeight() ? constraints.maxHeight : pageHeight;
      const bool roomy = width >= 600;
      const engine::EdgeInsets margin = roomy ? engine::EdgeInsets::symmetric(36, 30) : engine::EdgeInsets::all(16);
      const double contentWidth = width - (roomy ? 72 : 32);
      engine::WidgetList column{header(snapshot, width), tabBar(), engine::SizedBox({.height = 20}),
                                content(inner, contentWidth, std::max(height - 208, 440.0), textScale)};
      return engine::SingleChildScrollView(
          {.key = detailKey("renewal.project.detail"),
           .child = engine::Padding({.padding = margin,
                                     .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                              .children = std::move(column)})})});
    }});
  }

 private:
  void listen() {
    listening_ = {};
    if (auto* deployments = widget().props.deployments) {
      listening_ = deployments->addListener([this] {
        if (mounted()) setState();
      });
    }
  }

  void select(RenewalAppDetailTab tab) {
    setState([&] {
      if (tab == RenewalAppDetailTab::screens && selected_ == RenewalAppDetailTab::screens) ++screensReload_;
      selected_ = tab;
    });
  }

  engine::WidgetRef header(const std::optional<ProjectDeploymentSnapshot>& snapshot, double width) {
    const auto& p = widget().props;
    const bool missing = p.entry.missing;
    engine::WidgetRef tag;
    if (missing) {
      tag = renewalTag("폴더 없음", {.color = RenewalTokens::attentionTone});
    } else if (renewalAppIsLive(snapshot, p.now())) {
      tag = renewalTag("운영 중", {.color = RenewalTokens::doneTone});
    } else {
      tag = renewalTag("로컬 프로젝트", {.color = RenewalTokens::neutralTone});
    }
    engine::WidgetRef icon = kit::Tooltip(
        {.message = "앱 목록",
         .child = kit::Clickable(
             {.key = detailKey("renewal.project.back"),
              .child = RenewalProjectIcon({.directory = p.entry.path,
                                           .fallback = kit::Avatar(
                                               {.initials = detailInitial(p.entry.name),
                                                .size = CoreComponentSize::sm,
                                                .shape = CoreAvatarShape::rounded,
                                                .style = CoreAvatarStyle{.diameter = 48,
                                                                         .borderRadius = CoreBorderRadius::circular(6),
                                                                         .initialsStyle = CoreTextStyle{.fontSize = 20,
                                                                                                        .fontWeight = 700}}}),
                                           .radius = 6,
                                           .size = 48}),
              .onPressed = p.onBack})});
    engine::WidgetRef titleBlock = engine::Row(
        {.spacing = 16,
         .children = {icon,
                      engine::Flexible(
                          {.child = engine::Column(
                               {.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .spacing = 4,
                                .children = {engine::Wrap(
                                                 {.spacing = 10,
                                                  .runSpacing = 6,
                                                  .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                                  .children = {renewalText(p.entry.name,
                                                                           {.key = detailKey("renewal.project.detail.name"),
                                                                            .maxLines = 1,
                                                                            .size = 24,
                                                                            .weight = engine::FontWeight::w700}),
                                                               tag}}),
                                             engine::Text({.text = renewalAppDetailSubtitle(p.entry, snapshot),
                                                           .style = engine::TextStyle{.color = RenewalTokens::secondaryText,
                                                                                      .fontFamily = "packages/ui/GeistMono",
                                                                                      .fontSize = 13},
                                                           .maxLines = 1})}})})}});
    std::function<void()> previewAction;
    std::function<void()> openAction;
    std::function<void()> deployAction;
    if (!missing) {
      previewAction = p.onPreview;
      openAction = p.onOpen;
      if (p.views.showDeploymentDraft) {
        deployAction = [this] {
          const auto& props = widget().props;
          props.views.showDeploymentDraft(context(), props.entry.path, props.onShowDeployments);
        };
      }
    }
    engine::WidgetRef buttons = engine::Row(
        {.mainAxisSize = engine::MainAxisSize::min,
         .spacing = 8,
         .children = {renewalButton("미리보기", previewAction, {.key = detailKey("renewal.project.detail.preview")}),
                      renewalButton("코드 열기", openAction, {.key = detailKey("renewal.project.detail.open")}),
                      renewalButton("배포", deployAction,
                                    {.height = 40, .key = detailKey("renewal.project.detail.deploy"), .primary = true})}});
    if (width >= 850) {
      return engine::Padding(
          {.padding = engine::EdgeInsets::only(0, 0, 0, 24),
           .child = engine::Row({.spacing = 16, .children = {engine::Expanded({.child = titleBlock}), buttons}})});
    }
    return engine::Padding({.padding = engine::EdgeInsets::only(0, 0, 0, 24),
                            .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                     .spacing = 16,
                                                     .children = {titleBlock, buttons}})});
  }

  engine::WidgetRef tabBar() {
    const auto& p = widget().props;
    engine::WidgetList tabs;
    for (const auto& info : kDetailTabs) {
      const bool isSelected = info.tab == selected_;
      const bool enabled = detailTabEnabled(info.tab, p.entry);
      const engine::Color color = isSelected ? RenewalTokens::primaryText : RenewalTokens::secondaryText;
      engine::WidgetList label{renewalText(info.label, {.color = enabled || isSelected ? color : RenewalTokens::mutedText,
                                                        .maxLines = 1,
                                                        .weight = isSelected ? engine::FontWeight::w600
                                                                             : engine::FontWeight::w500})};
      if (info.tab == RenewalAppDetailTab::sessions) {
        label.push_back(renewalTag(std::to_string(p.sessions.size())));
      }
      std::function<void()> press;
      if (enabled) press = [this, tab = info.tab] { select(tab); };
      const int number = static_cast<int>(info.tab);
      tabs.push_back(kit::Clickable(
          {.key = detailKey("renewal.project.tab." + std::to_string(number)),
           .child = engine::Container(
               {.padding = engine::EdgeInsets::fromLTRB(2, 10, 2, 10),
                .decoration = engine::BoxDecoration{
                    // Every tab keeps the underline's room, so the bar keeps its height.
                    .border = engine::Border{.bottom = engine::BorderSide{
                                                 .color = isSelected ? color : engine::Color(0x00000000), .width = 2}}},
                .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 6, .children = label})}),
           .onPressed = std::move(press),
           .enabled = enabled}));
    }
    return engine::Container(
        {.decoration = engine::BoxDecoration{.border = engine::Border{.bottom = engine::BorderSide{
                                                                          .color = RenewalTokens::separator, .width = 1}}},
         .child = engine::Wrap({.spacing = 20, .children = std::move(tabs)})});
  }

  engine::WidgetRef content(engine::BuildContext& context, double width, double height, double textScale) {
    const auto& p = widget().props;
    std::function<void()> openApps = p.onBack;
    switch (selected_) {
      case RenewalAppDetailTab::sessions:
        return sessionsTab();
      case RenewalAppDetailTab::settings:
        return settingsTab();
      case RenewalAppDetailTab::screens:
        if (!p.screens) return detailAbsent();
        return engine::KeyedSubtree({.key = engine::ValueKey(screensReload_), .child = p.screens(context)});
      case RenewalAppDetailTab::deployment:
        if (!p.views.deploymentPanel) return detailUnavailable(RenewalDestination::deploy, openApps);
        return p.views.deploymentPanel(context, p.entry.path);
      case RenewalAppDetailTab::environment:
        if (!p.views.environmentPage) return detailAbsent();
        return p.views.environmentPage(context, p.entry);
      default:
        return overview(context, width, height, textScale);
    }
  }

  engine::WidgetRef overview(engine::BuildContext& context, double width, double height, double textScale) {
    const auto& p = widget().props;
    engine::WidgetRef cards = p.views.deploymentCards ? p.views.deploymentCards(context, p.entry.path)
                                                      : renewalText("연결된 배포 환경이 없습니다. 로컬 앱은 작업 공간에서 실행할 수 있습니다.",
                                                                    {.color = RenewalTokens::secondaryText,
                                                                     .maxLines = std::nullopt});
    engine::WidgetRef deployment = engine::KeyedSubtree(
        {.key = detailKey("renewal.project.overview.deployment"),
         .child = renewalPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                               .spacing = 14,
                                               .children = {renewalText("배포 상태", {.size = 16,
                                                                                   .weight = engine::FontWeight::w700}),
                                                            cards}}))});

    engine::WidgetList sessionRows;
    if (p.sessions.empty()) {
      sessionRows.push_back(renewalText("이 앱에 저장된 세션이 없습니다.", {.color = RenewalTokens::secondaryText}));
    }
    for (std::size_t i = 0; i < p.sessions.size() && i < 2; ++i) {
      const RenewalSession& s = p.sessions[i];
      std::optional<std::string> second = s.agentName ? s.agentName : s.detail;
      sessionRows.push_back(views::TarvikTaskListRow({.key = detailKey("renewal.project.session." + s.id),
                                                      .title = s.title,
                                                      .status = s.status,
                                                      .detail = second,
                                                      .agentLogo = s.agentLogo,
                                                      .tone = detailSessionTone(s.status),
                                                      .onOpen = [open = p.onOpenSession, s] { if (open) open(s); },
                                                      .openKey = detailKey("renewal.project.session.open." + s.id)}));
    }
    engine::WidgetRef sessions = engine::KeyedSubtree(
        {.key = detailKey("renewal.project.overview.sessions"),
         .child = renewalPanel(engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .spacing = 12,
              .children = {engine::Row({.children = {engine::Expanded({.child = renewalText(
                                                                           "최근 세션", {.size = 16,
                                                                                      .weight = engine::FontWeight::w700})}),
                                                     renewalButton("세션 탭", [this] { select(RenewalAppDetailTab::sessions); },
                                                                   {.height = 32,
                                                                    .key = detailKey("renewal.project.overview.all_sessions"),
                                                                    .quiet = true})}}),
                           engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                           .spacing = 8,
                                           .children = std::move(sessionRows)})}}))});

    engine::WidgetRef preview = p.preview ? p.preview(context) : detailAbsent();
    if (width / textScale >= 1000) {
      return engine::SizedBox(
          {.height = height,
           .child = engine::Row(
               {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                .spacing = 20,
                .children = {engine::Expanded({.child = engine::Column(
                                                   {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                    .spacing = 20,
                                                    .children = {deployment, engine::Expanded({.child = sessions})}})}),
                             engine::SizedBox({.key = detailKey("renewal.project.overview.preview"),
                                               .width = 340,
                                               .child = preview})}})});
    }
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 20,
                           .children = {deployment, sessions,
                                        engine::SizedBox({.key = detailKey("renewal.project.overview.preview"),
                                                          .height = 520,
                                                          .child = preview})}});
  }

  engine::WidgetRef sessionsTab() {
    const auto& p = widget().props;
    const bool missing = p.entry.missing;
    engine::WidgetList rows{
        engine::Row({.children = {engine::Expanded({.child = renewalText("세션 " + std::to_string(p.sessions.size()),
                                                                         {.size = 18, .weight = engine::FontWeight::w700})}),
                                  renewalButton("작업 보드에서 보기", p.onShowBoard, {.height = 32, .quiet = true})}}),
        engine::Align({.alignment = engine::Alignment::centerLeft(),
                       .child = renewalButton("새 워크트리", missing ? std::function<void()>() : p.onLaunch,
                                              {.height = 32, .key = detailKey("renewal.project.detail.launch")})})};
    if (p.sessions.empty()) {
      rows.push_back(renewalText("이 앱에 저장된 세션이 없습니다.", {.color = RenewalTokens::secondaryText}));
    }
    for (const RenewalSession& s : p.sessions) {
      engine::WidgetList tags{renewalTag(s.status, {.color = detailColumnColor(s.column())})};
      if (s.agentLabel) tags.push_back(s.agentLabel);
      engine::WidgetList text{renewalText(s.title, {.weight = engine::FontWeight::w600}),
                              engine::Wrap({.spacing = 6, .runSpacing = 4, .children = std::move(tags)})};
      if (s.detail) text.push_back(renewalText(*s.detail, {.color = RenewalTokens::secondaryText, .size = 12}));
      engine::WidgetRef textBlock = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                    .spacing = 6,
                                                    .children = std::move(text)});
      engine::WidgetRef open = renewalButton("열기", [openSession = p.onOpenSession, s] { if (openSession) openSession(s); },
                                             {.height = 32, .key = detailKey("renewal.project.session.open." + s.id)});
      rows.push_back(engine::Container(
          {.key = detailKey("renewal.project.session." + s.id),
           .padding = engine::EdgeInsets::only(0, 14, 0, 0),
           .decoration = engine::BoxDecoration{.border = engine::Border{.top = engine::BorderSide{
                                                                            .color = RenewalTokens::separator, .width = 1}}},
           .child = engine::LayoutBuilder({.builder = [textBlock, open](engine::BuildContext&,
                                                                        const engine::BoxConstraints& c) -> engine::WidgetRef {
             if (c.maxWidth >= 340) {
               return engine::Row({.spacing = 12, .children = {engine::Expanded({.child = textBlock}), open}});
             }
             return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                    .spacing = 10,
                                    .children = {textBlock, open}});
           }})}));
    }
    return renewalPanel(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                        .spacing = 14,
                                        .children = std::move(rows)}));
  }

  engine::WidgetRef settingsTab() {
    const auto& p = widget().props;
    engine::WidgetRef identity = renewalPanel(engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::start,
         .spacing = 16,
         .children = {detailField("앱 이름", p.entry.name),
                      engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                   .spacing = 8,
                                   .children = {renewalButton("이름 바꾸기", p.onRename,
                                                              {.height = 32, .key = detailKey("renewal.project.detail.rename")}),
                                                renewalButton("프로젝트 정보", [this] { showMetadata(); },
                                                              {.height = 32,
                                                               .key = detailKey("renewal.project.detail.metadata"),
                                                               .quiet = true})}}),
                      detailField("위치", p.entry.path)}}));
    engine::WidgetRef danger = renewalPanel(engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::start,
         .spacing = 10,
         .children = {renewalText("위험 구역", {.size = 16, .weight = engine::FontWeight::w700}),
                      renewalText("목록에서 빼도 폴더와 파일은 그대로입니다.", {.color = RenewalTokens::secondaryText}),
                      views::TarvikButton({.key = detailKey("renewal.project.detail.remove"),
                                           .label = "목록에서 제거…",
                                           .onPressed = p.onRemove,
                                           .danger = true,
                                           .height = 32})}}));
    return engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 20, .children = {identity, danger}});
  }

  void showMetadata() {
    const ProjectEntry entry = widget().props.entry;
    kit::DialogBuilder builder = [entry](engine::BuildContext&) {
      return engine::Builder({.builder = [entry](engine::BuildContext& inner) -> engine::WidgetRef {
        return kit::DialogContent(
            {.key = detailKey("renewal.project.metadata.dialog"),
             .title = engine::Text("프로젝트 정보"),
             .content = engine::Column(
                 {.mainAxisSize = engine::MainAxisSize::min,
                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                  .spacing = 14,
                  .children = {detailField("출처", renewalAppSourceLabel(entry.source)),
                               detailField("추가한 날짜", renewalAppDate(entry.addedAt)),
                               detailField("최근 열람",
                                           entry.lastOpenedAt ? renewalAppDate(*entry.lastOpenedAt) : "아직 열지 않음")}}),
             .actions = engine::WidgetList{views::TarvikButton(
                 {.key = detailKey("renewal.project.metadata.close"),
                  .label = "닫기",
                  .onPressed = [&inner] { kit::closeDialogRouteOf(inner, std::any()); },
                  .primary = true})},
             .style = metadataDialogStyle()});
      }});
    };
    kit::showDialog(std::move(builder), context(),
                    kit::ShowDialogOptions{.barrierDismissible = true, .dialogStyle = metadataDialogStyle()});
  }

  RenewalAppDetailTab selected_ = RenewalAppDetailTab::overview;
  int screensReload_ = 0;
  platform::Subscription listening_;
};

}  // namespace

bool renewalAppIsLive(const std::optional<ProjectDeploymentSnapshot>& snapshot, const DateTime& now) {
  if (!snapshot) return false;
  const auto it = snapshot->releases.find(DeploymentEnvironment::production);
  if (it == snapshot->releases.end() || !it->second.healthy) return false;
  const auto observed = it->second.observedAt.instant;
  return observed <= now.instant && now.instant - observed <= std::chrono::seconds(30);
}

std::string renewalAppDetailSubtitle(const ProjectEntry& entry, const std::optional<ProjectDeploymentSnapshot>& snapshot) {
  if (snapshot && snapshot->configuration) {
    const auto& connection = snapshot->configuration->connection();
    const std::string& repository = connection.repository();
    const auto slash = repository.rfind('/');
    const std::string name = slash == std::string::npos ? repository : repository.substr(slash + 1);
    return name + " · " + connection.workflowRef();
  }
  return detailFolderName(entry.path);
}

std::unique_ptr<engine::StateBase> RenewalProjectDetail::createState() const {
  return std::make_unique<RenewalProjectDetailState>();
}

}  // namespace tarvik
