#include "app/editor/editor_stack_page.hpp"
#include "app/editor/editor_stack_image_preview.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_tab_chip.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvik::editor_stack_test {

using Change = DocumentExternalChange;

EditorTabData fileTab(std::string pathKey, bool dirty = false, Change change = Change::none,
                      std::optional<std::string> saveFailure = std::nullopt,
                      std::optional<std::string> reloadFailure = std::nullopt) {
  std::string title = pathKey.substr(pathKey.rfind('/') + 1);
  return EditorTabData{.id = EditorFileTabId{std::move(pathKey)},
                       .title = std::move(title),
                       .body = EditorTabReady{},
                       .isDirty = dirty,
                       .saveFailure = std::move(saveFailure),
                       .externalChange = change,
                       .reloadFailure = std::move(reloadFailure)};
}

TEST(EditorStackTexts, BadgesPutUnsavedBeforeChangedOnDisk) {
  struct Case {
    EditorTabData tab;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {fileTab("/w/a.dart", true, Change::modified), {"저장되지 않음", "디스크에서 바뀜"}},
      {fileTab("/w/a.dart", false, Change::deleted), {"디스크에서 삭제됨"}},
      {fileTab("/w/a.dart", false, Change::renamed), {"디스크에서 이름이 바뀜"}},
      {fileTab("/w/a.dart", true), {"저장되지 않음"}},
      {fileTab("/w/a.dart"), {}},
      {EditorTabData{.id = EditorToolTabId{}, .title = "미리보기", .body = EditorTabLoading{}, .isDirty = true}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const EditorTabBadge& b : editorTabBadgesOf(c.tab)) labels.push_back(b.label);
    EXPECT_EQ(labels, c.labels) << c.tab.title;
  }
  const auto both = editorTabBadgesOf(fileTab("/w/a.dart", true, Change::modified));
  EXPECT_EQ(both[0], (EditorTabBadge{"●", "저장되지 않음", "tarvik.editor.tab_dirty_badge.file:/w/a.dart"}));
  EXPECT_EQ(both[1], (EditorTabBadge{"⟳", "디스크에서 바뀜", "tarvik.editor.tab_external_change_badge.file:/w/a.dart"}));
}

TEST(EditorStackTexts, ExternalChangeBannerNamesTheFileOrItsPath) {
  struct Case {
    EditorTabData tab;
    EditorBannerText want;
  };
  const std::vector<Case> cases{
      {fileTab("/w/docs/readme.md", false, Change::modified),
       {"디스크에서 바뀌었습니다", "다른 곳에서 readme.md 를 고쳤어요. 디스크 내용을 확인해 주세요."}},
      {fileTab("/w/docs/readme.md", true, Change::modified),
       {"디스크에서 바뀌었습니다", "다른 곳에서 readme.md 를 고쳤어요. 저장하지 않은 내 편집이 있어요."}},
      {fileTab("/w/a.dart", false, Change::deleted),
       {"디스크에서 삭제되었습니다", "/w/a.dart 파일이 디스크에서 삭제됐어요. 현재 편집 내용은 그대로 있어요."}},
      {fileTab("/w/a.dart", false, Change::renamed, std::nullopt, "읽기 권한이 없습니다"),
       {"디스크에서 이름이 바뀌었습니다",
        "/w/a.dart 파일의 이름이나 위치가 바뀌었어요. 현재 편집 내용은 그대로 있어요. 다시 읽지 못했습니다: 읽기 권한이 없습니다"}},
  };
  for (const Case& c : cases) EXPECT_EQ(editorExternalChangeBannerOf(c.tab), c.want) << c.want.message;
  EXPECT_EQ(editorExternalChangeBannerOf(fileTab("/w/a.dart", true)), std::nullopt);
}

TEST(EditorStackTexts, PermissionErrorsAreRecognisedWhateverTheirCaseAndBlanks) {
  for (const char* text : {"  Access Is Denied.  ", "PERMISSION DENIED", "permission denied.", "\t권한이 없습니다\n",
                           "쓰기 권한이 없어요"}) {
    EXPECT_TRUE(isPermissionSaveFailure(text)) << text;
  }
  for (const char* text : {"permission denied!", "access denied", "디스크 공간이 부족합니다", ""}) {
    EXPECT_FALSE(isPermissionSaveFailure(text)) << text;
  }
  EXPECT_EQ(editorSaveFailureBannerOf(fileTab("/w/a.dart", true, Change::none, " Access is denied. ")),
            (EditorBannerText{"저장 실패: 쓰기 권한이 없어요",
                              "/w/a.dart 를 저장하지 못했어요. 폴더 권한을 확인한 뒤 다시 시도하세요. 편집한 내용은 그대로 있어요."}));
  EXPECT_EQ(editorSaveFailureBannerOf(fileTab("/w/a.dart", true, Change::none, " Disk full ")),
            (EditorBannerText{"저장 실패:  Disk full ", "/w/a.dart 를 저장하지 못했어요. 편집한 내용은 그대로 있어요."}));
}

/// Shows a page in the app's frame; `show` again rebuilds it with new props.
struct PageHarness {
  // Before the tester, so that it outlives the tree that listens to it.
  engine::ValueNotifier<int> version{0};
  engine::WidgetTester t;
  TarvikEditorStackPage::Props current{};
  bool shown = false;
  explicit PageHarness(engine::Size size = {800, 600}) : t(size) { views::registerTarvikIcons(); }

  void show(TarvikEditorStackPage::Props props) {
    current = std::move(props);
    if (shown) {
      version.setValue(version.value() + 1);
    } else {
      shown = true;
      t.pumpWidget(kit::KuvoApp(
          {.home = engine::ListenableBuilder({.listenable = &version,
                                              .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                                                return TarvikEditorStackPage(current);
                                              }}),
           .theme = views::TarvikTheme::dark(),
           .darkTheme = views::TarvikTheme::dark(),
           .themeMode = CoreThemeMode::dark}));
    }
    t.pumpAndSettle();
  }
  bool has(const std::string& key) { return t.exists(engine::find::byKey(engine::ValueKey(key))); }
  void tap(const std::string& key) {
    t.tap(engine::find::byKey(engine::ValueKey(key)));
    t.pumpAndSettle();
  }
};

TEST(TarvikEditorStackPage, ActiveIndexOutsideTheListShowsTheFirstTabWithNoChipSelected) {
  PageHarness h;
  std::vector<EditorTabData> tabs{fileTab("/w/a.dart", false, Change::deleted), fileTab("/w/b.dart")};
  tabs[0].body = EditorTabUnreadable{"권한 없음"};
  h.show({.tabs = tabs, .activeIndex = 5});
  EXPECT_TRUE(h.has("tarvik.editor.read_failure_alert"));
  EXPECT_TRUE(h.has("tarvik.editor.external_change_banner"));
  for (const char* part : {"file:/w/a.dart", "file:/w/b.dart"}) {
    EXPECT_FALSE(h.t.widget<views::TarvikTabChip>(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.tab.") + part)))
                     .props.selected);
  }
  // Nothing here can be dragged or dropped on without drag wiring.
  EXPECT_FALSE(h.t.exists(engine::find::byType<DraggableTab>()));
  EXPECT_FALSE(h.t.exists(engine::find::byType<BodyDropTarget>()));
}

TEST(TarvikEditorStackPage, BannerButtonsCallBackWithThePathKeyAndADeletedFileOnlyKeepsEdits) {
  PageHarness h;
  std::vector<std::string> calls;
  const auto record = [&](std::string what) {
    return [&calls, what](const std::string& path) { calls.push_back(what + " " + path); };
  };
  TarvikEditorStackPage::Props props{.tabs = {fileTab("/w/a.dart", true, Change::modified, "disk full")},
                                     .onRetrySave = record("retry"),
                                     .onReload = record("reload"),
                                     .onKeepMyEdits = record("keep")};
  h.show(props);
  h.tap("tarvik.editor.reload_from_disk_button");
  h.tap("tarvik.editor.keep_my_edits_button");
  h.tap("tarvik.editor.save_retry_button");
  EXPECT_EQ(calls, (std::vector<std::string>{"reload /w/a.dart", "keep /w/a.dart", "retry /w/a.dart"}));

  props.tabs = {fileTab("/w/a.dart", false, Change::deleted)};
  h.show(props);
  EXPECT_FALSE(h.has("tarvik.editor.reload_from_disk_button"));
  EXPECT_TRUE(h.has("tarvik.editor.keep_my_edits_button"));
  EXPECT_FALSE(h.has("tarvik.editor.save_failure_banner"));
}

TEST(TarvikEditorStackPage, TabsSelectAndCloseThroughTheirCallbacks) {
  PageHarness h;
  std::vector<int> selected;
  std::vector<EditorTabId> closed;
  h.show({.tabs = {fileTab("/w/a.dart"), fileTab("/w/b.dart")},
          .onSelectTab = [&](int i) { selected.push_back(i); },
          .onCloseTab = [&](const EditorTabId& id) { closed.push_back(id); }});
  h.tap("tarvik.editor.tab.file:/w/b.dart");
  h.tap("tarvik.editor.tab_close_button.file:/w/a.dart");
  EXPECT_EQ(selected, std::vector<int>{1});
  EXPECT_EQ(closed, std::vector<EditorTabId>{EditorFileTabId{"/w/a.dart"}});
  // Resting on a close button names it.
  h.t.hover(h.t.getCenter(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.tab_close_button.file:/w/b.dart")))));
  h.t.pump(std::chrono::milliseconds(160));
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.t.exists(engine::find::text("탭 닫기")));
  h.show({.tabs = {fileTab("/w/a.dart")}});
  EXPECT_FALSE(h.has("tarvik.editor.tab_close_button.file:/w/a.dart"));

  // Without tabs the empty state's button opens a file.
  int opened = 0;
  h.show({.onOpenFile = [&] { ++opened; }});
  h.tap("tarvik.editor.empty_state_open_file_button");
  EXPECT_EQ(opened, 1);
}

TEST(TarvikEditorStackPage, TheTaskFileBannerLeadsTheBannersOfAFileTabWithMarks) {
  PageHarness h;
  std::vector<std::string> calls;
  TarvikEditorStackPage::Props props{
      .tabs = {fileTab("/w/a.dart", true, Change::modified), fileTab("/w/b.dart"),
               EditorTabData{.id = EditorToolTabId{}, .title = "미리보기", .body = EditorTabLoading{}}},
      .taskFileMarksOf = [](const std::string& path) {
        return path == "/w/b.dart" ? std::vector<views::TarvikTaskFileMark>{}
                                   : std::vector<views::TarvikTaskFileMark>{{"task-7"}};
      },
      .onShowTask = [&](const views::TarvikTaskFileMark& mark) { calls.push_back("show " + mark.taskId); },
      .onDismissTaskMarks = [&](const std::string& path) { calls.push_back("dismiss " + path); }};
  h.show(props);
  ASSERT_TRUE(h.has("tarvik.editor.task_file_banner"));
  const auto top = [&](const char* key) { return h.t.getRect(engine::find::byKey(engine::ValueKey(std::string(key)))).top; };
  EXPECT_LT(top("tarvik.editor.task_file_banner"), top("tarvik.editor.external_change_banner"));
  h.tap("tarvik.editor.task_file_banner_show_task_button.task-7");
  h.tap("tarvik.editor.task_file_banner_close_button");
  EXPECT_EQ(calls, (std::vector<std::string>{"show task-7", "dismiss /w/a.dart"}));

  for (int active : {1, 2}) {  // a file without marks, a tool tab
    props.activeIndex = active;
    h.show(props);
    EXPECT_FALSE(h.has("tarvik.editor.task_file_banner")) << active;
  }
}

/// A PNG that claims `width` × `height` pixels and holds none.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  const auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  const auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string{8, 6, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc(ihdr));
}

/// A folder of this process's image fixtures, removed when the process ends.
std::filesystem::path fixtureDir() {
  struct Dir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tarvik-editor-stack-" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Dir dir;
  return dir.path;
}

std::string writeFixtureImage(const std::string& name = "sunset.png", int width = 96, int height = 64) {
  const std::string path = (fixtureDir() / name).string();
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * 3;
      p[0] = guchar(200 + x / 2);
      p[1] = guchar(60 + y * 2);
      p[2] = guchar(120 - y);
    }
  }
  gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return path;
}

std::string writeFile(const std::string& name, const std::string& bytes) {
  const std::string path = (fixtureDir() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(TarvikImagePreview, APictureTooLargeForItsHeaderIsRefusedBeforeDecoding) {
  const std::string huge = writeFile("huge.png", pngHeaderOnly(20000, 20000));
  const std::string fine = writeFixtureImage();
  for (const auto& [path, fails] : std::vector<std::pair<std::string, bool>>{{huge, true}, {fine, false}}) {
    PageHarness h;
    h.show({.tabs = {EditorTabData{.id = EditorFileTabId{path},
                                   .title = "image.png",
                                   .body = EditorTabWidget{.view = TarvikImagePreview({.path = path})}}}});
    h.t.runAsync([&] { return !h.has("tarvik.editor.image_loading"); });
    h.t.pumpAndSettle();
    EXPECT_EQ(h.has("tarvik.editor.image_error_alert"), fails) << path;
  }
}

TEST(TarvikImagePreview, FitUndoesPanAndZoomAndRefreshReadsTheFileAgain) {
  const std::string path = writeFixtureImage("refresh.png", 96, 64);
  PageHarness h;
  h.show({.tabs = {EditorTabData{.id = EditorFileTabId{path},
                                 .title = "refresh.png",
                                 .body = EditorTabWidget{.view = TarvikImagePreview({.path = path})}}}});
  const auto settle = [&] {
    ASSERT_TRUE(h.t.runAsync([&] {
      h.t.pump();
      return !h.has("tarvik.editor.image_loading");
    }));
    h.t.pumpAndSettle();
  };
  settle();
  const engine::Finder image = engine::find::byType<engine::RawImage>();
  const engine::Rect fitted = h.t.getRect(image);
  h.t.scrollAt(fitted.center(), {0, -240});
  h.t.pumpAndSettle();
  EXPECT_GT(h.t.getRect(image).width(), fitted.width() * 2) << "the wheel zooms in";
  h.tap("tarvik.editor.image_fit_button");
  EXPECT_EQ(h.t.getRect(image), fitted);

  // The file changes on disk: a refresh shows a spinner, refuses a second refresh until
  // the pass is done, and then shows the new picture at the fitted view.
  h.t.scrollAt(fitted.center(), {0, -240});
  writeFixtureImage("refresh.png", 32, 64);
  h.t.tap(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.image_reload_button"))));
  h.t.host().pumpFrame();  // a frame before the loop may hand back the new picture
  EXPECT_TRUE(h.has("tarvik.editor.image_loading"));
  EXPECT_FALSE(h.t.widget<kit::Button>(engine::find::byKey(engine::ValueKey(std::string("tarvik.editor.image_reload_button"))))
                   .props.onPressed);
  settle();
  const engine::Image shown = h.t.widget<engine::RawImage>(image).props.config.image;
  EXPECT_EQ(shown.size(), (engine::Size{32, 64}));
  EXPECT_EQ(h.t.getRect(image), fitted) << "the view is reset with each pass";
}

TEST(TarvikEditorStackPageGolden, BadgesBannersBodiesAndTheEmptyState) {
  engine::ReducedMotion::Scope motion(true);
  const std::string image = writeFixtureImage();
  const std::string broken = writeFile("broken.png", "not a picture");
  const auto widgetTab = [](std::string path) {
    return EditorTabData{.id = EditorFileTabId{path},
                         .title = path.substr(path.rfind('/') + 1),
                         .body = EditorTabWidget{.view = TarvikImagePreview({.path = path}), .imagePath = path}};
  };
  EditorTabData unreadable = fileTab("/w/lib/blob.bin");
  unreadable.body = EditorTabUnreadable{"UTF-8 텍스트가 아닙니다 (바이트 1024)"};
  EditorTabData loading = fileTab("/w/lib/big.dart");
  loading.body = EditorTabLoading{};
  const EditorTabData clean = fileTab("/w/lib/cart.dart");
  struct Case {
    const char* name;
    std::vector<EditorTabData> tabs;
    int active = 0;
    bool settleImage = false;
    /// The pointer rests on the active tab's close button.
    bool hoverClose = false;
  };
  const std::vector<Case> cases{
      {"editor_stack_modified_dirty", {fileTab("/w/lib/main.dart", true, Change::modified), clean}},
      {"editor_stack_modified_clean", {fileTab("/w/docs/readme.md", false, Change::modified), clean}},
      {"editor_stack_deleted", {clean, fileTab("/w/lib/old.dart", false, Change::deleted)}, 1},
      {"editor_stack_renamed_reload_failed",
       {fileTab("/w/lib/home.dart", true, Change::renamed, std::nullopt, "파일을 찾을 수 없습니다")}},
      {"editor_stack_save_permission", {fileTab("/w/lib/main.dart", true, Change::none, "Permission denied")}},
      {"editor_stack_save_other", {fileTab("/w/lib/main.dart", true, Change::none, "디스크 공간이 부족합니다")}},
      {"editor_stack_unreadable", {unreadable}},
      {"editor_stack_loading", {loading, clean}},
      {"editor_stack_empty", {}},
      {"editor_stack_image", {widgetTab(image)}, 0, true},
      {"editor_stack_image_failed", {widgetTab(broken)}, 0, true},
      {"editor_stack_close_tooltip",
       {clean, fileTab("/w/lib/widgets/product_detail_page.dart", true, Change::modified), fileTab("/w/test/cart_test.dart")},
       1, false, true},
  };
  for (const Case& c : cases) {
    for (const double scale : views::look_test::kTextScales) {
      SCOPED_TRACE(c.name + views::look_test::scaleSuffix(scale));
      PageHarness h({720, 420});
      h.t.host().setMedia({.textScaleFactor = scale});
      h.show({.tabs = c.tabs,
              .activeIndex = c.active,
              .onSelectTab = [](int) {},
              .onCloseTab = [](const EditorTabId&) {},
              .onOpenFile = [] {},
              .onRetrySave = [](const std::string&) {},
              .onReload = [](const std::string&) {},
              .onKeepMyEdits = [](const std::string&) {}});
      if (c.settleImage) {
        h.t.runAsync([&] { return !h.has("tarvik.editor.image_loading"); });
        h.t.pumpAndSettle();
      }
      if (c.hoverClose) {
        const EditorTabData& tab = c.tabs[static_cast<std::size_t>(c.active)];
        h.t.hover(h.t.getCenter(engine::find::byKey(engine::ValueKey("tarvik.editor.tab_close_button." + keyPartOf(tab.id)))));
        h.t.pump(std::chrono::milliseconds(160));
        h.t.pumpAndSettle();
      }
      views::look_test::expectLookGolden(h.t, c.name, scale);
    }
  }
}

}  // namespace tarvik::editor_stack_test
