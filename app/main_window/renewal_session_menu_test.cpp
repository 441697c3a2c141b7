#include "app/main_window/renewal_session_menu.hpp"

#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/menu.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace renewal_session_menu_test {

namespace find = engine::find;
using Entry = CoreMenuItem<engine::WidgetRef>;

std::vector<std::string> labels(const std::vector<Entry>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    out.push_back(item.kind == CoreMenuItemKind::divider ? "—" : item.label + (item.disabled ? " (off)" : ""));
  }
  return out;
}

RenewalSession builderSession() {
  return {.id = "b1", .projectPath = "/apps/shop", .projectName = "shop", .title = "결제 화면", .status = "대기"};
}

RenewalSession agentTask(std::optional<std::string> worktree, std::optional<std::string> branch) {
  return {.id = "agent-team/r1/t1",
          .projectPath = "/apps/shop",
          .projectName = "shop",
          .title = "로그인 고치기",
          .status = "실행 중",
          .agentLabel = engine::Text("claude"),
          .agentName = "claude",
          .isAgentTeamTask = true,
          .worktreePath = std::move(worktree),
          .branch = std::move(branch),
          .menuActions = [](engine::BuildContext&) { return std::vector<Entry>{Entry{.label = "작업 삭제"}}; }};
}

/// Builds a widget tree just to get a build context for the item builder.
struct ItemProbe {
  engine::WidgetTester t;
  std::vector<Entry> items(const RenewalSession& s, std::vector<std::string>* log = nullptr) {
    std::vector<Entry> out;
    t.pumpWidget(engine::Builder({.builder = [&](engine::BuildContext& c) -> engine::WidgetRef {
      out = renewalSessionMenuItems(
          c, s, {}, [log](const std::string& p) { if (log) log->push_back("open " + p); }, [] {},
          [log](const std::string& p) { if (log) log->push_back("copy " + p); });
      return engine::SizedBox::shrink();
    }}));
    return out;
  }
};

TEST(RenewalSessionMenu, EntriesFollowTheKindOfCard) {
  ItemProbe probe;
  EXPECT_EQ(labels(probe.items(builderSession())),
            (std::vector<std::string>{"작업 · 워크트리", "작업 열기", "워크트리 열기", "경로 복사"}));
  EXPECT_EQ(labels(probe.items(agentTask(std::nullopt, std::nullopt))),
            (std::vector<std::string>{"작업 · 워크트리", "TUI · 실행 기록 열기", "워크트리 열기 (off)", "경로 복사 (off)",
                                      "—", "에이전트 설정", "작업 삭제"}));
  EXPECT_EQ(labels(probe.items(agentTask("/wt/t1", "tarvik/t1"))),
            (std::vector<std::string>{"작업 · 워크트리", "TUI · 실행 기록 열기", "워크트리 열기", "경로 복사",
                                      "브랜치 이름 복사", "—", "에이전트 설정", "작업 삭제"}));
}

TEST(RenewalSessionMenu, WorktreeEntriesActOnTheWorktreeOrTheAppFolder) {
  ItemProbe probe;
  std::vector<std::string> log;
  for (const auto& session : {builderSession(), agentTask("/wt/t1", "tarvik/t1")}) {
    for (const auto& item : probe.items(session, &log)) {
      if (item.label != "워크트리 열기" && item.label != "경로 복사" && item.label != "브랜치 이름 복사") continue;
      ASSERT_TRUE(item.onSelected) << item.label;
      (*item.onSelected)();
    }
  }
  EXPECT_EQ(log, (std::vector<std::string>{"open /apps/shop", "copy /apps/shop", "open /wt/t1", "copy /wt/t1",
                                           "copy tarvik/t1"}));
  // Disabled entries carry no action at all.
  for (const auto& item : probe.items(agentTask(std::nullopt, std::nullopt))) {
    if (item.disabled) {
      EXPECT_FALSE(item.onSelected) << item.label;
    }
  }
}

TEST(RenewalSessionMenu, NeedsExactlyOneOfChildAndBuilder) {
  EXPECT_THROW(RenewalSessionMenu({.session = builderSession()}), platform::ArgumentError);
  EXPECT_THROW(RenewalSessionMenu({.session = builderSession(),
                                   .child = engine::SizedBox::shrink(),
                                   .builder = [](std::function<void()>) { return engine::SizedBox::shrink(); }}),
               platform::ArgumentError);
}

struct MenuWindow {
  MenuWindow() { views::registerTarvikIcons(); }
  engine::WidgetTester t{engine::Size{600, 400}};
  int opened = 0;
  std::function<void()> openMenu;

  void show(RenewalSession session, bool withButton) {
    session.onOpen = [this] { ++opened; };
    RenewalSessionMenu::Props props{.session = std::move(session)};
    const engine::WidgetRef body = engine::SizedBox({.width = 300, .height = 80, .child = engine::Text("카드")});
    if (withButton) {
      props.builder = [this, body](std::function<void()> open) {
        openMenu = std::move(open);
        return body;
      };
    } else {
      props.child = body;
    }
    t.pumpWidget(kit::KuvoApp({.home = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                      .child = engine::Padding({.padding = engine::EdgeInsets::all(40),
                                                                                .child = RenewalSessionMenu(std::move(props))})}),
                               .theme = views::TarvikTheme::dark(),
                               .darkTheme = views::TarvikTheme::dark(),
                               .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  engine::Finder area() { return find::byKey(engine::ValueKey(std::string("renewal.session.menu.b1"))); }
};

TEST(RenewalSessionMenu, SecondaryClickOpensAndASecondOneCloses) {
  MenuWindow w;
  w.show(builderSession(), false);
  ASSERT_TRUE(w.t.exists(w.area()));
  w.t.tap(w.area(), engine::kSecondaryButton);
  w.t.pumpAndSettle();
  EXPECT_TRUE(w.t.exists(find::text("작업 열기")));
  w.t.tap(w.area(), engine::kSecondaryButton);
  w.t.pumpAndSettle();
  EXPECT_FALSE(w.t.exists(find::text("작업 열기")));

  // A primary click reaches the view, not the menu.
  w.t.tap(w.area());
  w.t.pumpAndSettle();
  EXPECT_FALSE(w.t.exists(find::text("작업 열기")));
}

TEST(RenewalSessionMenu, TheButtonOpensAtTheRightEdgeAndChoosingClosesFirst) {
  MenuWindow w;
  w.show(builderSession(), true);
  ASSERT_TRUE(w.openMenu);
  w.openMenu();
  w.t.pumpAndSettle();
  ASSERT_TRUE(w.t.exists(find::text("작업 열기")));
  const engine::Rect entry = w.t.getRect(find::text("작업 열기"));
  const engine::Rect heading = w.t.getRect(find::text("작업 · 워크트리"));
  EXPECT_LE(entry.right, 40 + 300);
  EXPECT_GE(heading.top, 40 + 32);
  EXPECT_LT(heading.top, 40 + 32 + 24);
  w.t.tap(find::text("작업 열기"));
  w.t.pumpAndSettle();
  EXPECT_EQ(w.opened, 1);
  EXPECT_FALSE(w.t.exists(find::text("작업 열기")));

  w.openMenu();
  w.t.pumpAndSettle();
  w.t.tap(find::text("경로 복사"));
  w.t.pumpAndSettle();
  auto& clipboard = dynamic_cast<engine::MemoryClipboard&>(w.t.dispatcher().clipboard());
  w.t.runAsync([&] { return clipboard.text().has_value(); });
  EXPECT_EQ(clipboard.text(), "/apps/shop");
}

}  // namespace renewal_session_menu_test
}  // namespace tarvik
