#include "app/projects/views/project_environment_page.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvik::project_environment_page_test {
namespace {

namespace fs = std::filesystem;
using engine::find::byKey;
using namespace std::chrono_literals;

engine::Key key(const std::string& k) { return engine::ValueKey(k); }

TEST(ProjectEnvironmentTexts, MaskedValuesDatesAndTheImportQuestion) {
  const std::vector<std::tuple<std::string, std::string, std::string>> shown{
      {"APP_BASE_URL", "https://shop.example.com/app", "https://shop.example.com/app"},
      {"APP_BASE_URL", "HTTP://localhost:8080", "HTTP://localhost:8080"},
      {"APP_BASE_URL", "https://shop.example.com/?", "•••• ••••"},
      {"APP_BASE_URL", "https://shop.example.com/?token=1", "•••• ••••"},
      {"APP_BASE_URL", "https://shop.example.com/#top", "•••• ••••"},
      {"APP_BASE_URL", "https://kim:secret@shop.example.com", "•••• ••••"},
      {"APP_BASE_URL", "ftp://shop.example.com", "•••• ••••"},
      {"APP_BASE_URL", "not an address", "•••• ••••"},
      {"API_URL", "https://shop.example.com", "•••• ••••"},
      {"SECRET", "", "(빈 값)"},
      {"APP_BASE_URL", "", "(빈 값)"},
  };
  for (const auto& [name, value, want] : shown) EXPECT_EQ(projectEnvironmentShownValue(name, value), want) << value;

  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(projectEnvironmentModifiedLabel(std::nullopt), "—");
  const std::chrono::sys_seconds nine{std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + 9h};
  const auto march7 = std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(nine));
  EXPECT_EQ(projectEnvironmentModifiedLabel(march7), "3월 7일");

  auto namesOf = [](int count) {
    EnvironmentValues values;
    for (int i = 1; i <= count; ++i) values.emplace_back("V" + std::to_string(i), "x");
    return values;
  };
  const std::string twenty = "V1, V2, V3, V4, V5, V6, V7, V8, V9, V10, V11, V12, V13, V14, V15, V16, V17, V18, V19, V20";
  EXPECT_EQ(projectEnvironmentImportMessage(".env.staging", namesOf(25)),
            ".env.staging에 25개 변수를 합칩니다. 같은 이름의 값은 바뀝니다.\n\n" + twenty + "…");
  EXPECT_EQ(projectEnvironmentImportMessage(".env.staging", namesOf(20)),
            ".env.staging에 20개 변수를 합칩니다. 같은 이름의 값은 바뀝니다.\n\n" + twenty);
}

/// The page over the real store on two scratch project folders.
class EnvironmentPageTest : public ::testing::Test {
 protected:
  EnvironmentPageTest() {
    // OpenSSL's digests are set up once per process, before the leak checker's baseline.
    platform::sha256("");
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    root = fs::temp_directory_path() / ("tarvik-env-page-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "shop");
    fs::create_directories(root / "blog");
    fs::create_directories(root / "outside");
  }
  ~EnvironmentPageTest() override {
    t.pumpWidget(engine::SizedBox({}));
    fs::remove_all(root);
  }

  /// Gives a file a fixed modification time (7 March, UTC), so the shown date is stable.
  void pinTime(const fs::path& file) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::chrono::sys_seconds march7{std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + 9h};
    fs::last_write_time(file, std::chrono::time_point_cast<fs::file_time_type::duration>(
                                  std::chrono::file_clock::from_sys(march7)));
  }
  void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  /// The folder the page is given; a change rebuilds it as the app detail page would.
  struct ProjectSwitch : engine::ChangeNotifier {
    std::string project;
    void set(std::string p) {
      project = std::move(p);
      notifyListeners();
    }
  };
  void show(const std::string& project, engine::Size size = {900, 640}) {
    t.host().setSize(size, 1.0);
    if (shown) {
      current.set(project);
      settle();
      return;
    }
    shown = true;
    current.project = project;
    const kit::ThemeData& theme = views::TarvikTheme::dark();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
              .child = engine::Padding(
                  {.padding = engine::EdgeInsets::all(24),
                   .child = engine::ListenableBuilder(
                       {.listenable = &current,
                        .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                          return ProjectEnvironmentPage(
                              {.directory = root / current.project,
                               .pickFile = [this](std::string confirm) -> awaitable<std::optional<fs::path>> {
                                 confirmTexts.push_back(confirm);
                                 co_return picked;
                               }});
                        }})})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark}));
    settle();
  }
  void settle() {
    t.pump();
    t.runAsync([&] { return !page().busy(); });
    for (int i = 0; i < 8; ++i) t.pump(100ms);
  }
  ProjectEnvironmentPageState& page() {
    return t.state<ProjectEnvironmentPageState>(engine::find::byType<ProjectEnvironmentPage>());
  }
  EnvironmentVariableEditorState& editor() {
    return t.state<EnvironmentVariableEditorState>(engine::find::byType<EnvironmentVariableEditor>());
  }
  bool editorShown() { return t.exists(byKey(key("project.environment.editor"))); }
  /// Confirms the editor and waits for the store.
  void saveEditor(bool remove = false) {
    t.tap(byKey(key(remove ? "project.environment.delete" : "project.environment.save")));
    t.runAsync([&] {
      t.pump(50ms);
      return !editorShown() || !editor().saving();
    });
    for (int i = 0; i < 8; ++i) t.pump(100ms);
  }
  bool enabled(const std::string& k) {
    return static_cast<bool>(t.widget<views::TarvikButton>(byKey(key(k))).props.onPressed);
  }
  bool shows(const std::string& text) { return t.exists(engine::find::text(text)); }
  void golden(const std::string& name) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark_x1.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester t{{900, 640}};
  fs::path root;
  std::optional<fs::path> picked;
  ProjectSwitch current;
  bool shown = false;
  std::vector<std::string> confirmTexts;
};

TEST_F(EnvironmentPageTest, WithoutAFileTheEmptyListAndAnAddCreatesIt) {
  show("shop");
  EXPECT_EQ(page().environment(), ProjectEnvironment::development);
  EXPECT_TRUE(shows(".env.development에 저장된 변수가 없어요."));
  EXPECT_TRUE(shows(".env.development에 저장해요"));
  golden("project_environment_empty");

  t.tap(byKey(key("project.environment.add")));
  t.pumpAndSettle();
  ASSERT_TRUE(editorShown());
  EXPECT_TRUE(shows("환경 변수 추가"));
  EXPECT_FALSE(t.exists(byKey(key("project.environment.delete"))));
  // The name is trimmed, the value kept as typed.
  editor().setName("  API_KEY ");
  editor().setValue(" x ");
  t.pump();
  golden("project_environment_editor");
  saveEditor();
  EXPECT_FALSE(editorShown());
  EXPECT_EQ(read(root / "shop" / ".env.development"), "API_KEY=\" x \"\n");
  EXPECT_TRUE(t.exists(byKey(key("project.environment.entry.API_KEY"))));
  EXPECT_TRUE(shows("•••• ••••"));
}

TEST_F(EnvironmentPageTest, ValuesAreMaskedExceptThePlainBaseAddressWideAndNarrow) {
  write(root / "shop" / ".env.development",
        "# local settings\nAPP_BASE_URL=https://shop.example.com\nexport PAYMENT_SECRET='sk_live_abc'\nEMPTY=\n"
        "APP_NAME_WITH_A_VERY_LONG_NAME_THAT_DOES_NOT_FIT=\"value\"\n");
  pinTime(root / "shop" / ".env.development");
  show("shop", {900, 640});
  EXPECT_TRUE(shows("https://shop.example.com"));
  EXPECT_TRUE(shows("(빈 값)"));
  EXPECT_FALSE(shows("sk_live_abc"));
  EXPECT_TRUE(shows("3월 7일"));
  const auto nameRect = t.getRect(engine::find::text("APP_BASE_URL"));
  const auto valueRect = t.getRect(engine::find::text("https://shop.example.com"));
  EXPECT_LT(valueRect.top, nameRect.bottom);  // one line
  golden("project_environment_values_wide");

  show("shop", {600, 700});
  const auto narrowName = t.getRect(engine::find::text("APP_BASE_URL"));
  const auto narrowValue = t.getRect(engine::find::text("https://shop.example.com"));
  EXPECT_GE(narrowValue.top, narrowName.bottom);  // stacked
  golden("project_environment_values_narrow");
}

TEST_F(EnvironmentPageTest, ARefusedFileShowsTheAlertUntilAReadSucceeds) {
  write(root / "shop" / ".env.development", "API_KEY=1\nthis is not an assignment\n");
  show("shop");
  EXPECT_EQ(page().error(), std::optional<std::string>("환경 파일을 읽지 못했어요. 파일 형식과 접근 권한을 확인해 주세요."));
  EXPECT_TRUE(shows("지원하지 않는 형식은 코드 편집기에서 확인해 주세요."));
  EXPECT_FALSE(t.exists(byKey(key("project.environment.list"))));
  EXPECT_FALSE(enabled("project.environment.import"));
  EXPECT_FALSE(enabled("project.environment.add"));
  golden("project_environment_error");

  write(root / "shop" / ".env.development", "API_KEY=1\n");
  t.tap(byKey(key("project.environment.reload")));
  settle();
  EXPECT_FALSE(page().error());
  EXPECT_TRUE(t.exists(byKey(key("project.environment.entry.API_KEY"))));
  EXPECT_TRUE(enabled("project.environment.add"));
}

TEST_F(EnvironmentPageTest, EditorFailuresLeaveTheFileAsItWas) {
  const fs::path file = root / "shop" / ".env.development";
  write(file, "API_KEY=\"1\"\nOTHER=\"2\"\n");
  show("shop");

  // A new variable with a name that exists.
  t.tap(byKey(key("project.environment.add")));
  t.pumpAndSettle();
  editor().setName("API_KEY");
  editor().setValue("3");
  saveEditor();
  ASSERT_TRUE(editorShown());
  EXPECT_EQ(editor().error(), std::optional<std::string>("저장하지 못했어요. 이름을 확인하거나 취소 후 새로고침해 주세요."));
  EXPECT_TRUE(t.exists(byKey(key("project.environment.error"))));
  EXPECT_FALSE(editor().saving());
  EXPECT_EQ(read(file), "API_KEY=\"1\"\nOTHER=\"2\"\n");
  t.tap(byKey(key("project.environment.cancel")));
  t.pumpAndSettle();

  // An existing variable: its name is fixed; the file changed outside since it was read.
  t.tap(byKey(key("project.environment.entry.API_KEY")));
  t.pumpAndSettle();
  ASSERT_TRUE(editorShown());
  EXPECT_TRUE(shows("환경 변수 편집"));
  EXPECT_EQ(editor().valueText(), "1");
  editor().setName("RENAMED");
  EXPECT_EQ(editor().nameText(), "API_KEY");
  write(file, "API_KEY=\"outside\"\nOTHER=\"2\"\n");
  editor().setValue("4");
  saveEditor();
  EXPECT_TRUE(editor().error().has_value());
  EXPECT_EQ(read(file), "API_KEY=\"outside\"\nOTHER=\"2\"\n");
  t.tap(byKey(key("project.environment.cancel")));
  t.pumpAndSettle();
  t.tap(byKey(key("project.environment.refresh")));
  settle();
  ASSERT_TRUE(page().document());
  EXPECT_EQ(page().document()->values().front().second, "outside");

  // Deleting the variable drops its line only.
  t.tap(byKey(key("project.environment.entry.API_KEY")));
  t.pumpAndSettle();
  saveEditor(true);
  EXPECT_FALSE(editorShown());
  EXPECT_EQ(read(file), "OTHER=\"2\"\n");
  EXPECT_FALSE(t.exists(byKey(key("project.environment.entry.API_KEY"))));
}

TEST_F(EnvironmentPageTest, AnImportListsTwentyNamesAndMergesOnlyOnYes) {
  const fs::path file = root / "shop" / ".env.staging";
  write(file, "V1=\"old\"\nKEEP=\"k\"\n");
  pinTime(file);
  std::string imported;
  for (int i = 1; i <= 25; ++i) imported += "V" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  write(root / "outside" / "prod.env", imported);
  picked = root / "outside" / "prod.env";
  show("shop");
  t.tap(byKey(key("project.environment.staging")));
  settle();
  ASSERT_TRUE(page().document());
  EXPECT_EQ(page().environment(), ProjectEnvironment::staging);

  t.tap(byKey(key("project.environment.import")));
  t.runAsync([&] {
    t.pump(50ms);
    return t.exists(byKey(key("project.environment.import.dialog")));
  });
  t.pumpAndSettle();
  EXPECT_EQ(confirmTexts, std::vector<std::string>{".env 가져오기"});
  EXPECT_TRUE(t.exists(engine::find::textContaining("V19, V20…")));
  EXPECT_FALSE(t.exists(engine::find::textContaining("V21")));
  golden("project_environment_import");
  t.tap(byKey(key("project.environment.import.cancel")));
  settle();
  EXPECT_EQ(read(file), "V1=\"old\"\nKEEP=\"k\"\n");

  t.tap(byKey(key("project.environment.import")));
  t.runAsync([&] {
    t.pump(50ms);
    return t.exists(byKey(key("project.environment.import.dialog")));
  });
  t.pumpAndSettle();
  t.tap(byKey(key("project.environment.import.confirm")));
  settle();
  const auto merged = read(file);
  EXPECT_EQ(merged.substr(0, 18), "V1=\"1\"\nKEEP=\"k\"\nV2");
  ASSERT_TRUE(page().document());
  EXPECT_EQ(page().document()->values().size(), 26u);

  // A file the grammar refuses is not merged.
  write(root / "outside" / "prod.env", "V1=\"unclosed\n");
  t.tap(byKey(key("project.environment.import")));
  settle();
  EXPECT_EQ(page().error(), std::optional<std::string>("가져오지 못했어요. 파일 형식을 확인하고 새로고침한 뒤 다시 시도해 주세요."));
  EXPECT_TRUE(page().document());
  EXPECT_EQ(read(file), merged);
}

TEST_F(EnvironmentPageTest, OnlyTheLastChosenEnvironmentAndTheCurrentProjectCount) {
  write(root / "shop" / ".env.staging", "STAGING=\"s\"\n");
  write(root / "shop" / ".env.production", "PRODUCTION=\"p\"\n");
  show("shop");
  page().select(ProjectEnvironment::staging);
  page().select(ProjectEnvironment::production);
  settle();
  EXPECT_EQ(page().environment(), ProjectEnvironment::production);
  EXPECT_TRUE(t.exists(byKey(key("project.environment.entry.PRODUCTION"))));
  EXPECT_FALSE(t.exists(byKey(key("project.environment.entry.STAGING"))));

  // The app detail page moves to another project while the editor is open.
  t.tap(byKey(key("project.environment.add")));
  t.pumpAndSettle();
  editor().setName("LATE");
  editor().setValue("1");
  show("blog");
  EXPECT_EQ(page().environment(), ProjectEnvironment::development);
  ASSERT_TRUE(editorShown());
  saveEditor();
  EXPECT_EQ(editor().error(), std::optional<std::string>("저장하지 못했어요. 이름을 확인하거나 취소 후 새로고침해 주세요."));
  EXPECT_EQ(read(root / "shop" / ".env.production"), "PRODUCTION=\"p\"\n");
  EXPECT_FALSE(fs::exists(root / "blog" / ".env.development"));
  EXPECT_FALSE(fs::exists(root / "blog" / ".env.production"));
}

}  // namespace
}  // namespace tarvik::project_environment_page_test
