#include "app/main_window/renewal_app_rename.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/menu_item.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::app_rename_test {

using engine::find::byKey;

engine::Key key(const std::string& value) { return engine::ValueKey(value); }

std::string repeated(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(AppName, TheRegistryRulesDecideWhatMayBeSaved) {
  struct Case {
    std::string typed;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"   ", false},
      {"", false},
      {"my\tnotes", false},
      {"bell\x7f", false},
      {repeated("가", 81), false},
      {repeated("가", 80), true},
      {repeated("\xF0\x9F\x98\x80", 80), true},  // 80 emoji of one code point each
      {repeated("\xF0\x9F\x98\x80", 81), false},
      {"  My notes  ", true},
      {"\xC3\x28", false},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(isValidAppName(trimmedAppName(c.typed)), c.valid);
  }
  EXPECT_EQ(trimmedAppName(" \t My notes \n"), "My notes");
}

ProjectEntry sampleEntry(bool missing = false) {
  ProjectEntry e;
  e.path = "/home/me/Projects/notes";
  e.name = "My notes";
  e.missing = missing;
  return e;
}

/// The app page with the dialog shown from it, and the saves it asked for.
struct RenameHarness {
  explicit RenameHarness(engine::WidgetTester& t) : t(t) {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    const kit::ThemeData& theme = views::TarvikTheme::dark();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox({.key = key("page"),
                                     .color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                     .child = engine::SizedBox({})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark}));
    t.pump();
    AppRenameSave save = [this](std::string name) -> awaitable<void> {
      saves.push_back(name);
      while (!release) co_await gate.wait();
      release = false;
      if (failNext) throw platform::StateError("앱 이름을 저장하지 못했습니다. 다시 시도해 주세요.");
    };
    boost::asio::co_spawn(t.loop().context(), showProjectRenameDialog(t.element(byKey(key("page"))), sampleEntry(), save),
                          [this](std::exception_ptr) { closed = true; });
    t.pumpAndSettle();
  }
  void finishSave(bool fail) {
    failNext = fail;
    release = true;
    gate.notifyAll();
    t.runAsync([&] {
      t.pump();
      return !release;
    });
    t.pumpAndSettle();
  }
  bool shown() { return t.exists(byKey(key("renewal.project.rename.dialog"))); }
  bool saveEnabled() {
    return static_cast<bool>(
        t.widget<views::TarvikButton>(byKey(key("renewal.project.rename.save"))).props.onPressed);
  }

  engine::WidgetTester& t;
  std::vector<std::string> saves;
  platform::WaitList gate;
  bool release = false;
  bool failNext = false;
  bool closed = false;
};

std::string fieldText(engine::WidgetTester& t) {
  return t.widget<kit::TextField>(byKey(key("renewal.project.rename.name"))).props.controller->text();
}

TEST(RenameDialog, SavesTheTrimmedNameAndClosesOnSuccess) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({800, 600});
  RenameHarness h(t);
  ASSERT_TRUE(h.shown());
  EXPECT_EQ(fieldText(t), "My notes");

  t.enterText(byKey(key("renewal.project.rename.name")), repeated("가", 81));
  t.pump();
  t.tap(byKey(key("renewal.project.rename.save")));
  t.pumpAndSettle();
  EXPECT_TRUE(h.saves.empty());
  EXPECT_TRUE(t.exists(engine::find::text(std::string(kAppNameRuleMessage))));

  t.enterText(byKey(key("renewal.project.rename.name")), "  Shop admin  ");
  t.pump();
  t.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  t.pumpAndSettle();
  ASSERT_EQ(h.saves, std::vector<std::string>{"Shop admin"});
  EXPECT_FALSE(t.exists(byKey(key("renewal.project.rename.error"))));
  h.finishSave(false);
  EXPECT_FALSE(h.shown());
  EXPECT_TRUE(h.closed);
}

TEST(RenameDialog, EnterWhileComposingSavesNothing) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({800, 600});
  RenameHarness h(t);
  t.enterText(byKey(key("renewal.project.rename.name")), "메모");
  t.pump();
  t.imeCompose("하");
  t.pump();
  t.tap(byKey(key("renewal.project.rename.save")));
  t.pumpAndSettle();
  EXPECT_TRUE(h.saves.empty());
  EXPECT_TRUE(h.shown());
}

TEST(RenameDialog, WhileSavingNothingClosesItAndAFailureKeepsTheTypedName) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({800, 600});
  RenameHarness h(t);
  t.enterText(byKey(key("renewal.project.rename.name")), "Shop");
  t.pump();
  t.tap(byKey(key("renewal.project.rename.save")));
  t.pumpAndSettle();
  ASSERT_EQ(h.saves.size(), 1u);

  EXPECT_TRUE(t.exists(engine::find::text("저장 중…")));
  EXPECT_FALSE(h.saveEnabled());
  EXPECT_FALSE(t.widget<views::TarvikButton>(byKey(key("renewal.project.rename.cancel"))).props.onPressed);
  EXPECT_FALSE(t.widget<kit::TextField>(byKey(key("renewal.project.rename.name"))).props.enabled);
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  t.pumpAndSettle();
  t.tapAt({5, 5});  // beside the panel
  t.pumpAndSettle();
  t.tap(byKey(key("renewal.project.rename.save")));
  t.pumpAndSettle();
  EXPECT_TRUE(h.shown());
  EXPECT_EQ(h.saves.size(), 1u);

  h.finishSave(true);
  ASSERT_TRUE(h.shown());
  EXPECT_TRUE(t.exists(engine::find::text(std::string(kAppNameSaveFailedMessage))));
  EXPECT_TRUE(h.saveEnabled());
  EXPECT_EQ(fieldText(t), "Shop");

  // Not saving any more: Escape closes it.
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  t.pumpAndSettle();
  EXPECT_FALSE(h.shown());
}

// --- row menu ---

struct MenuHarness {
  MenuHarness(engine::WidgetTester& t, ProjectEntry entry, bool compact, RevealFolder reveal) : t(t) {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    const kit::ThemeData& theme = views::TarvikTheme::dark();
    RenewalProjectRowMenu::Props props{
        .entry = entry,
        .onOpen = [this](const std::string& p) { calls.push_back("open " + p); },
        .onDetails = [this](const std::string& p) { calls.push_back("details " + p); },
        .onRename = [this](const ProjectEntry& e) { calls.push_back("rename " + e.path); },
        .onRemove = [this](const std::string& p) { calls.push_back("remove " + p); },
        .revealFolder = std::move(reveal)};
    if (compact) props.onLaunch = [this](const std::string& p) { calls.push_back("launch " + p); };
    t.pumpWidget(kit::KuvoApp({.home = engine::ColoredBox(
                                   {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                    .child = engine::Center({.child = RenewalProjectRowMenu(std::move(props))})}),
                               .theme = theme,
                               .darkTheme = theme,
                               .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  void open() {
    t.tap(byKey(key("renewal.project.menu." + sampleEntry().path)));
    t.pumpAndSettle();
  }
  /// The menu's rows, top to bottom, with whether each is enabled.
  std::vector<std::pair<std::string, bool>> rows() {
    std::vector<std::pair<std::string, bool>> out;
    // The tree is walked in child order, which is the menu's top-to-bottom order.
    for (auto* element : t.findAll(engine::find::byType<kit::MenuItem>())) {
      const auto& row = dynamic_cast<const kit::MenuItem&>(element->widget());
      const auto* text = row.props.label.as<engine::Text>();
      out.emplace_back(text ? text->props.text : std::string(), row.isEnabled());
    }
    return out;
  }

  engine::WidgetTester& t;
  std::vector<std::string> calls;
};

TEST(RowMenu, ItemsFollowTheLayoutAndTheFolderState) {
  engine::ReducedMotion::Scope motion(true);
  using Rows = std::vector<std::pair<std::string, bool>>;
  struct Case {
    const char* name;
    bool missing;
    bool compact;
    Rows want;
  };
  const std::vector<Case> cases = {
      {"present",
       false,
       false,
       {{"열기", true}, {"개요 보기", true}, {"이름 바꾸기", true}, {"파일 관리자에서 보기", true}, {"목록에서 제거…", true}}},
      {"missing",
       true,
       false,
       {{"열기", false}, {"개요 보기", true}, {"이름 바꾸기", true}, {"파일 관리자에서 보기", false}, {"목록에서 제거…", true}}},
      {"compact",
       false,
       true,
       {{"열기", true},
        {"새 워크트리", true},
        {"개요 보기", true},
        {"이름 바꾸기", true},
        {"파일 관리자에서 보기", true},
        {"목록에서 제거…", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t({600, 500});
    MenuHarness h(t, sampleEntry(c.missing), c.compact, {});
    h.open();
    EXPECT_EQ(h.rows(), c.want);
  }

  engine::WidgetTester t({600, 500});
  MenuHarness h(t, sampleEntry(), true, {});
  h.open();
  t.tap(engine::find::text("새 워크트리"));
  t.pumpAndSettle();
  EXPECT_EQ(h.calls, std::vector<std::string>{"launch /home/me/Projects/notes"});
  EXPECT_TRUE(h.rows().empty()) << "the menu closes before its action runs";
}

TEST(RowMenu, AFailedRevealLeavesARetryControlWithTheMessage) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({600, 500});
  int attempts = 0;
  bool failing = true;
  RevealFolder reveal = [&](std::string) -> awaitable<void> {
    ++attempts;
    if (failing) throw platform::StateError("NO_FILE_MANAGER");
    co_return;
  };
  MenuHarness h(t, sampleEntry(), false, reveal);
  const auto retry = byKey(key("renewal.project.reveal.retry." + sampleEntry().path));
  h.open();
  t.tap(engine::find::text("파일 관리자에서 보기"));
  t.runAsync([&] {
    t.pump();
    return t.exists(retry);
  });
  t.pumpAndSettle();
  EXPECT_EQ(attempts, 1);
  ASSERT_TRUE(t.exists(retry));
  EXPECT_EQ(t.widget<kit::Tooltip>(engine::find::byPredicate([](const engine::Widget& w) {
              auto* tip = dynamic_cast<const kit::Tooltip*>(&w);
              return tip && tip->props.message == kRevealFailedMessage;
            })).props.message,
            kRevealFailedMessage);

  failing = false;
  t.tap(retry);
  t.runAsync([&] {
    t.pump();
    return !t.exists(retry);
  });
  EXPECT_EQ(attempts, 2);
  EXPECT_FALSE(t.exists(retry));
}

}  // namespace tarvik::app_rename_test

namespace tarvik::app_rename_test {

TEST(RenameDialogGolden, AsOpenedAndAfterARefusedName) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({640, 400});
  RenameHarness h(t);
  auto golden = [&](const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  };
  golden("app_rename_dialog");
  t.enterText(byKey(key("renewal.project.rename.name")), "   ");
  t.pump();
  t.tap(byKey(key("renewal.project.rename.save")));
  t.pumpAndSettle();
  golden("app_rename_dialog_refused");
}

}  // namespace tarvik::app_rename_test
