#pragma once

// A main window on sample data for view tests: two apps, four session cards, pages that
// count how often they were created, and inputs that can change between frames while the
// window keeps its state.

#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_shell.hpp"
#include "app/main_window/renewal_task_slot.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarvik::renewal_test {

inline engine::Key keyOf(const std::string& name) { return engine::ValueKey(name); }

/// A page that counts its creations by name and shows its name.
class CountedPage final : public engine::StatefulWidget {
 public:
  CountedPage(std::string name, std::map<std::string, int>* created) : name(std::move(name)), created(created) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  std::string name;
  std::map<std::string, int>* created;
};

class CountedPageState final : public engine::State<CountedPage> {
 public:
  void initState() override { ++(*widget().created)[widget().name]; }
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::Padding(
        {.padding = engine::EdgeInsets::all(28),
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .spacing = 16,
              .children = {renewalPageHeader(widget().name, "민아네 워크스페이스"),
                           renewalPanel(renewalText(widget().name + " 화면의 내용", {.color = RenewalTokens::secondaryText}))}})});
  }
};

inline std::unique_ptr<engine::StateBase> CountedPage::createState() const { return std::make_unique<CountedPageState>(); }

inline ProjectEntry sampleApp(std::string path, std::string name) {
  ProjectEntry entry;
  entry.path = std::move(path);
  entry.name = std::move(name);
  return entry;
}

inline RenewalSession sampleSession(std::string id, std::string title, std::string status, bool team = false) {
  RenewalSession s;
  s.id = std::move(id);
  s.projectPath = "/work/apps/cafe";
  s.projectName = "민아네 카페";
  s.title = std::move(title);
  s.status = std::move(status);
  s.isAgentTeamTask = team;
  return s;
}

class ShellHarness {
 public:
  explicit ShellHarness(engine::Size window = {1280, 720}) : window(window), tester(window) {
    props.projects = {sampleApp("/work/apps/cafe", "민아네 카페"), sampleApp("/work/apps/deploy-tool", "Deploy Tool")};
    props.sessions = {sampleSession("s1", "메뉴 화면 정리", "검토 대기"), sampleSession("s2", "결제 버튼 고치기", "실행 중"),
                      sampleSession("s3", "deploy 스크립트", "완료"),
                      sampleSession("agent-team/r1/t1", "로그인 테스트 추가", "실패", true)};
    props.accountName = "김민아";
    props.accountEmail = "mina@example.com";
    props.roleLabel = "Admin";
    props.workspaceMenu = renewalButton("민아네 워크스페이스", [] {}, {.height = 32, .quiet = true});
    props.workbench = engine::Builder({.builder = [this](engine::BuildContext& context) -> engine::WidgetRef {
      task = RenewalTaskScope::maybeOf(context);
      return CountedPage("작업 공간", &created);
    }});
    auto counted = [this](std::string name) {
      return [this, name](engine::BuildContext&, const auto&) -> engine::WidgetRef { return CountedPage(name, &created); };
    };
    props.dashboardPageBuilder = [this](engine::BuildContext&, const RenewalShellPageArgs& args) -> engine::WidgetRef {
      pageArgs = args;
      return CountedPage("대시보드", &created);
    };
    props.appsPageBuilder = [this](engine::BuildContext&, const RenewalShellPageArgs& args) -> engine::WidgetRef {
      pageArgs = args;
      return CountedPage("앱", &created);
    };
    props.boardPageBuilder = counted("작업 보드");
    props.knowledgePageBuilder = [this](engine::BuildContext&, const RenewalKnowledgePageArgs& args) -> engine::WidgetRef {
      knowledgeArgs = args;
      return CountedPage("지식", &created);
    };
    props.agentTeamPageBuilder = [this](engine::BuildContext&, const RenewalAgentTeamPageArgs& args) -> engine::WidgetRef {
      agentTeamArgs = args;
      return CountedPage("멀티에이전트", &created);
    };
    props.accountPageBuilder = [this](engine::BuildContext&, const RenewalAccountPageArgs& args) -> engine::WidgetRef {
      accountArgs = args;
      return CountedPage("계정 설정", &created);
    };
    props.deployPageBuilder = counted("배포");
    props.newAppPageBuilder = counted("새 앱");
    props.taskPanelBuilder = [this](engine::BuildContext& context, const RenewalTaskPanelArgs& args) -> engine::WidgetRef {
      panelArgs = args;
      panelContext = &context;
      return engine::Padding({.padding = engine::EdgeInsets::all(16),
                              .child = renewalText("작업 현황 " + std::to_string(args.sessions->size()) + "개",
                                                   {.weight = engine::FontWeight::w600})});
    };
    props.onPickProject = [this](std::string path) { events.push_back("pick " + path); };
    props.onShowShortcuts = [this] { events.push_back("shortcuts"); };
    props.onSearchWorkspace = [this] { events.push_back("search files"); };
  }

  void show() {
    views::registerTarvikIcons();
    tester.pumpWidget(kit::KuvoApp(
        {.home = RenewalTaskHost({.child = engine::ListenableBuilder(
                                      {.listenable = &version,
                                       .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                                         return RenewalShell(props);
                                       }})}),
         .theme = RenewalTokens::theme(),
         .darkTheme = RenewalTokens::theme(),
         .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  /// Rebuilds the window with the current `props`, keeping its state.
  void refresh() {
    version.bump();
    tester.pumpAndSettle();
  }
  void settle() { tester.pumpAndSettle(); }

  /// Leaves the workbench the way the workbench itself does: with a navigation request.
  void leaveWorkbench(RenewalDestination to = RenewalDestination::home) {
    tester.element(engine::find::text("작업 공간 화면의 내용")).dispatchNotification(renewalNavigationRequest(to));
    settle();
  }

  int slot() { return *tester.widget<engine::IndexedStack>(engine::find::byKey(keyOf("renewal.content"))).index; }
  bool has(const std::string& key) { return tester.exists(engine::find::byKey(keyOf(key))); }
  void tap(const std::string& key) {
    tester.tap(engine::find::byKey(keyOf(key)));
    settle();
  }
  void press(engine::LogicalKeyboardKey key, engine::KeyModifiers modifiers) {
    tester.sendKeyEvent(key, modifiers);
    settle();
  }
  std::string breadcrumb() {
    if (!has("renewal.breadcrumb")) return {};
    return tester.widget<engine::Text>(engine::find::byKey(keyOf("renewal.breadcrumb"))).props.text;
  }
  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  class Version final : public engine::ChangeNotifier {
   public:
    void bump() { notifyListeners(); }
  };

  engine::Size window;
  engine::WidgetTester tester;
  Version version;
  RenewalShell::Props props;
  RenewalTaskController* task = nullptr;
  std::map<std::string, int> created;
  std::vector<std::string> events;
  std::optional<RenewalShellPageArgs> pageArgs;
  std::optional<RenewalKnowledgePageArgs> knowledgeArgs;
  std::optional<RenewalAgentTeamPageArgs> agentTeamArgs;
  std::optional<RenewalAccountPageArgs> accountArgs;
  std::optional<RenewalTaskPanelArgs> panelArgs;
  engine::BuildContext* panelContext = nullptr;
};

}  // namespace tarvik::renewal_test
