#include "app/projects/views/project_removal_dialogs.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik::removal_dialog_test {
namespace {

namespace fs = std::filesystem;
using engine::find::byKey;

engine::Key key(const std::string& value) { return engine::ValueKey(value); }

ProjectEntry entryNamed(std::string name, std::string path) {
  ProjectEntry e;
  e.name = std::move(name);
  e.path = std::move(path);
  return e;
}

TEST(RemoveProjectTexts, TitlesTakeTheParticleOfTheNameAndBodiesShowTheHome) {
  const std::vector<std::pair<std::string, std::string>> titles{
      {"할일", "할일을 목록에서 뺄까요?"},
      {"노트", "노트를 목록에서 뺄까요?"},
      {"Notes", "Notes를 목록에서 뺄까요?"},
      {"", "를 목록에서 뺄까요?"},
  };
  for (const auto& [name, title] : titles) EXPECT_EQ(removeProjectTitle(name), title) << name;

  const auto entry = entryNamed("노트", "/home/me/Projects/notes");
  EXPECT_EQ(removeProjectBody(entry, false, "/home/me"),
            "~/Projects/notes 폴더와 파일은 디스크에 그대로 남아요. 다시 추가하면 언제든 열 수 있어요.");
  EXPECT_EQ(removeProjectBody(entry, true, "/home/me"),
            "~/Projects/notes 폴더와 파일은 디스크에 그대로 남아요. 다시 추가하면 언제든 열 수 있어요."
            "\n지금 열려 있는 프로젝트라 먼저 닫습니다.");
  EXPECT_EQ(missingProjectBody(entry, "/home/other"),
            "/home/me/Projects/notes 이 옮겨졌거나 지워진 것 같아요. 외장 디스크라면 연결한 뒤 다시 열어 보세요.");
}

/// A window page from which the dialogs are shown, as the workbench shows them.
struct DialogHost {
  explicit DialogHost(engine::WidgetTester& t) : t(t) {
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
  }
  void show(awaitable<bool> dialog) {
    answer.reset();
    boost::asio::co_spawn(t.loop().context(), std::move(dialog), [this](std::exception_ptr, bool yes) { answer = yes; });
    t.pumpAndSettle();
  }
  engine::BuildContext& page() { return t.element(byKey(key("page"))); }

  engine::WidgetTester& t;
  std::optional<bool> answer;
};

TEST(RemoveProjectDialog, FocusStartsOnCancelAndOnlyTheConfirmButtonAnswersTrue) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({640, 420});
  DialogHost host(t);
  const auto entry = entryNamed("할일", "/home/me/Projects/todo");
  const std::string k = "tarvik.projects.remove_dialog";
  struct Way {
    const char* name;
    std::function<void()> leave;
    bool answer;
  };
  const std::vector<Way> ways{
      {"escape", [&] { t.sendKeyEvent(engine::LogicalKeyboardKey::escape); }, false},
      {"close", [&] { t.tap(byKey(key(k + ".close"))); }, false},
      {"cancel", [&] { t.tap(byKey(key(k + ".cancel"))); }, false},
      {"enter on the focused cancel", [&] { t.sendKeyEvent(engine::LogicalKeyboardKey::enter); }, false},
      {"confirm", [&] { t.tap(byKey(key(k + ".confirm"))); }, true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    host.show(confirmRemoveProject(host.page(), true, entry, "/home/me"));
    ASSERT_TRUE(t.exists(byKey(key(k))));
    const auto* cancelFocus = t.widget<views::TarvikButton>(byKey(key(k + ".cancel"))).props.focusNode;
    ASSERT_NE(cancelFocus, nullptr);
    EXPECT_TRUE(cancelFocus->hasPrimaryFocus());
    EXPECT_EQ(cancelFocus->debugLabel(), k + ".cancel");
    way.leave();
    t.pumpAndSettle();
    EXPECT_EQ(host.answer, std::optional<bool>(way.answer));
    EXPECT_FALSE(t.exists(byKey(key(k))));
  }
}

TEST(RemoveProjectDialogGolden, TheRemoveAndMissingDialogs) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({640, 420});
  DialogHost host(t);
  auto golden = [&](const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark_x1.png");
    EXPECT_TRUE(result.matches) << result.message;
  };
  host.show(confirmRemoveProject(host.page(), true, entryNamed("할일", "/home/me/Projects/todo"), "/home/me"));
  golden("remove_project_dialog");
  t.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  t.pumpAndSettle();
  host.show(confirmRemoveMissingProject(host.page(), entryNamed("노트", "/Volumes/ext/notes"), "/home/me"));
  EXPECT_TRUE(t.exists(byKey(key("tarvik.projects.missing_dialog.cancel"))));
  golden("missing_project_dialog");
  t.tap(byKey(key("tarvik.projects.missing_dialog.confirm")));
  t.pumpAndSettle();
  EXPECT_EQ(host.answer, std::optional<bool>(true));
}

TEST(RevealProjectFolder, ADeletedFolderStartsNothingAndTheOpenerGetsTheFolderUri) {
  engine::WidgetTester t({100, 100});
  const auto dir = fs::temp_directory_path() / ("tarvik-reveal-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "my app#1");
  // A stand-in desktop opener that records its arguments; "fail" in the folder name fails it.
  std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << (dir / "opened").string()
                                          << "\"\ncase \"$1\" in *fail*) exit 4 ;; esac\nexit 0\n";
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  ToolchainProcessLauncher::Options options;
  options.parentEnvironment = EnvironmentMap{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}};
  ToolchainProcessLauncher launcher(t.loop().executor(), options);
  const auto opener = xdgOpenFolderUri(launcher);

  auto reveal = [&](std::string path) -> std::string {
    std::optional<std::string> error;
    bool done = false;
    boost::asio::co_spawn(t.loop().context(), revealProjectFolder(std::move(path), opener), [&](std::exception_ptr e) {
      done = true;
      if (!e) return;
      try {
        std::rethrow_exception(e);
      } catch (const platform::StateError& s) {
        error = s.message();
      } catch (...) {
        error = "other";
      }
    });
    t.runAsync([&] { return done; });
    return error.value_or("");
  };
  auto opened = [&] {
    std::ifstream in(dir / "opened");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  EXPECT_EQ(reveal((dir / "deleted").string()), kRevealFolderMissing);
  EXPECT_EQ(reveal((dir / "my app#1" / "file").string()), kRevealFolderMissing);
  EXPECT_EQ(opened(), "");

  EXPECT_EQ(reveal((dir / "my app#1").string() + "/"), "");
  EXPECT_EQ(opened(), "file://" + dir.string() + "/my%20app%231/\n");

  fs::create_directories(dir / "fail");
  EXPECT_EQ(reveal((dir / "fail").string()), kRevealFolderFailed);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvik::removal_dialog_test
