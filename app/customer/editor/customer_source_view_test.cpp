#include "app/customer/editor/customer_source_view.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/editor/customer_source_syntax.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/design/core/tree/core_tree_node.hpp"
#include "app/editor/forge/forge_editor.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/overlays/overlay.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvik {
namespace customer_source_view_test {

using engine::LogicalKeyboardKey;
using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;
using namespace std::chrono_literals;

engine::Key keyOf(const std::string& name) { return engine::ValueKey(name); }

TEST(CustomerSourceView, TreePutsFoldersFirstAndUpperCaseBeforeLowerCase) {
  const std::vector<std::string> paths{"pubspec.yaml", "lib/main.dart", "lib/src/app.dart", "README.md"};
  const auto nodes = CustomerSourceView::nodes(paths);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].id, "lib");
  EXPECT_EQ(nodes[1].id, "README.md");
  EXPECT_EQ(nodes[2].id, "pubspec.yaml");
  ASSERT_EQ(nodes[0].children.size(), 2u);
  EXPECT_EQ(nodes[0].children[0].id, "lib/src");
  EXPECT_EQ(nodes[0].children[0].children.at(0).id, "lib/src/app.dart");
  EXPECT_EQ(nodes[0].children[0].children.at(0).label, "app.dart");
  EXPECT_EQ(nodes[0].children[1].id, "lib/main.dart");
  EXPECT_TRUE(nodes[0].expanded);

  std::map<std::string, std::string> files;
  for (const auto& p : paths) files[p] = "";
  EXPECT_EQ(CustomerSourceView::firstPath(files), "README.md");
  EXPECT_EQ(CustomerSourceView::firstPath({}), std::nullopt);
  // UTF-16 order puts U+FF21 (one unit) after U+1F600 (a surrogate pair), unlike UTF-8.
  EXPECT_EQ(CustomerSourceView::firstPath({{"\xEF\xBC\xA1.txt", ""}, {"\xF0\x9F\x98\x80.txt", ""}}), "\xF0\x9F\x98\x80.txt");
}

TEST(CustomerSourceView, ChosenLinesLeaveOutALineEndedAtItsStart) {
  const struct {
    int startLine, startColumn, endLine, endColumn;
    std::optional<CustomerSourceLines> lines;
  } cases[] = {
      {2, 4, 5, 0, CustomerSourceLines{3, 5}},
      {2, 4, 5, 3, CustomerSourceLines{3, 6}},
      {2, 0, 2, 7, CustomerSourceLines{3, 3}},
      {2, 4, 2, 4, std::nullopt},
      {0, 0, 1, 0, CustomerSourceLines{1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CustomerSourceView::linesOf(c.startLine, c.startColumn, c.endLine, c.endColumn), c.lines)
        << c.startLine << ":" << c.startColumn << "-" << c.endLine << ":" << c.endColumn;
  }
}

TEST(CustomerSourceSyntax, ExtensionTableFirstThenTheEditorsModesForTheName) {
  const struct {
    const char* path;
    HighlightModes modes;
  } cases[] = {
      {"lib/main.dart", {{"dart", HighlightGrammar::dart}}},
      {"web/INDEX.JSON", {{"json", HighlightGrammar::json}}},
      {"web/app.mjs", {{"mjs", HighlightGrammar::javascript}}},
      {"web/index.html", {{"html", HighlightGrammar::xml}}},
      {"Dockerfile", tarvikHighlightModesForFile("Dockerfile")},
      {"deploy/Dockerfile", tarvikHighlightModesForFile("Dockerfile")},
      {"pubspec.yaml", tarvikHighlightModesForFile("pubspec.yaml")},
      {"notes.txt", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(customerSourceSyntax(c.path), c.modes) << c.path;
  EXPECT_FALSE(customerSourceSyntax("Dockerfile").empty());
}

/// Answers `files`, or fails when `fail` is set; a call waits while `hold` is set.
class SourceFiles final : public UnconfiguredCustomerService {
 public:
  explicit SourceFiles(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}
  awaitable<std::map<std::string, std::string>> sourceFiles(std::string projectId, std::string revisionId) override {
    asked.push_back(projectId + ":" + revisionId);
    if (hold) {
      gate = std::make_shared<boost::asio::steady_timer>(executor_, 1h);
      auto timer = gate;
      boost::system::error_code ignored;
      co_await timer->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    }
    if (fail) throw std::runtime_error("offline");
    co_return files;
  }
  std::map<std::string, std::string> files;
  bool fail = false;
  bool hold = false;
  std::shared_ptr<boost::asio::steady_timer> gate;
  std::vector<std::string> asked;

 private:
  boost::asio::any_io_executor executor_;
};

std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "final line" + std::to_string(i) + " = 'value';\n";
  return text;
}

class SourceViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    views::registerTarvikIcons();
    client.files = {{"pubspec.yaml", "name: cafe\n"},
                    {"lib/main.dart", "void main() {\n  runApp(const CafeApp());\n}\n"},
                    {"lib/src/app.dart", numberedLines(60)},
                    {"README.md", "# 민아네 카페\n\n예약 앱이에요.\n"}};
  }

  void show(UnconfiguredCustomerService* source, std::string revision = "r1") {
    view = CustomerSourceView({.client = source,
                               .projectId = "p1",
                               .revisionId = std::move(revision),
                               .onAsk = [this](const std::string& path, int first, int last) {
                                 asks.push_back(path + " " + std::to_string(first) + "-" + std::to_string(last));
                               }});
    if (!entry) entry = std::make_shared<engine::OverlayEntry>([this](engine::BuildContext&) { return view; });
    entry->markNeedsBuild();
    tester.pumpWidget(views::look_test::lookRoot(engine::Overlay({.initialEntries = {entry}}), 1.0, kWindow));
    tester.pumpAndSettle();
  }

  ForgeController& code() {
    return *tester.widget<ForgeEditor>(find::byKey(keyOf("source.editor"))).props.controller;
  }

  void select(int base, int extent) {
    code().setSelection({base, extent});
    tester.pumpAndSettle();
  }

  static constexpr Size kWindow{900, 560};
  WidgetTester tester{kWindow};
  SourceFiles client{tester.loop().executor()};
  engine::WidgetRef view;
  engine::OverlayEntryRef entry;
  std::vector<std::string> asks;
};

TEST_F(SourceViewTest, OpensTheFirstFileListsTheTreeAndFoldersOpenNothing) {
  client.hold = true;
  show(&client);
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("source.editor"))));
  client.hold = false;
  client.gate->cancel();
  tester.pumpAndSettle();
  EXPECT_EQ(client.asked, std::vector<std::string>{"p1:r1"});
  EXPECT_EQ(code().fullText(), client.files["README.md"]);
  EXPECT_TRUE(tester.exists(find::text("README.md")));
  std::vector<double> tops;
  for (const char* id : {"lib", "lib/src", "lib/src/app.dart", "lib/main.dart", "README.md", "pubspec.yaml"}) {
    tops.push_back(tester.getRect(find::byKey(keyOf(std::string("source.file.") + id))).top);
  }
  EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
  EXPECT_FALSE(tester.exists(find::text("이 부분 고쳐 줘")) &&
               tester.widget<CustomerButton>(find::byKey(keyOf("source.ask"))).props.onPressed);

  tester.tap(find::byKey(keyOf("source.file.lib/src")));
  tester.pumpAndSettle();
  EXPECT_EQ(code().fullText(), client.files["README.md"]);
  tester.tap(find::byKey(keyOf("source.file.lib/main.dart")));
  tester.pumpAndSettle();
  EXPECT_EQ(code().fullText(), client.files["lib/main.dart"]);
  views::look_test::expectLookGolden(tester, "customer_source_view", 1.0);

  tester.tap(find::byKey(keyOf("source.close")));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("source.editor"))));

  // Another revision is another load.
  show(&client, "r2");
  EXPECT_EQ(client.asked.back(), "p1:r2");
  EXPECT_EQ(code().fullText(), client.files["README.md"]);
}

TEST_F(SourceViewTest, SelectionCountsLinesAndAsksWithTheOpenFile) {
  show(&client);
  tester.tap(find::byKey(keyOf("source.file.lib/src/app.dart")));
  tester.pumpAndSettle();
  const ForgeText& text = code().text();
  // From the middle of line 3 to the start of line 6, then to the middle of line 6.
  select(text.offsetOf({2, 4}), text.offsetOf({5, 0}));
  EXPECT_TRUE(tester.exists(find::text("3줄 선택")));
  tester.tap(find::byKey(keyOf("source.selection.ask")));
  select(text.offsetOf({2, 4}), text.offsetOf({5, 3}));
  EXPECT_TRUE(tester.exists(find::text("4줄 선택")));
  views::look_test::expectLookGolden(tester, "customer_source_view_selection", 1.0);
  tester.tap(find::byKey(keyOf("source.ask")));
  EXPECT_EQ(asks, (std::vector<std::string>{"lib/src/app.dart 3-5", "lib/src/app.dart 3-6"}));

  // The band and the chip move with the code; the chip never leaves the editor area.
  const auto bandBefore = tester.getRect(find::byKey(keyOf("source.band")));
  tester.scroll(find::byKey(keyOf("source.editor")), {0, 42});
  tester.pumpAndSettle();
  const auto bandAfter = tester.getRect(find::byKey(keyOf("source.band")));
  EXPECT_NEAR(bandBefore.top - bandAfter.top, 42, 0.5);
  for (const double dy : {400.0, 2000.0}) {
    tester.scroll(find::byKey(keyOf("source.editor")), {0, dy});
    tester.pumpAndSettle();
    const auto area = tester.getRect(find::byKey(keyOf("source.surface")));
    const auto chip = tester.getRect(find::byKey(keyOf("source.chip")));
    EXPECT_GE(chip.top, area.top);
    EXPECT_LE(chip.top, area.bottom);
    EXPECT_GE(chip.left, area.left);
  }
}

TEST_F(SourceViewTest, KeysAndTypingNeverChangeTheTextWhileSelectingStillWorks) {
  show(&client);
  tester.tap(find::byKey(keyOf("source.file.lib/main.dart")));
  tester.pumpAndSettle();
  const std::string original = code().fullText();
  tester.tap(find::byKey(keyOf("source.editor")));
  tester.pumpAndSettle();
  tester.typeText("x");
  tester.imeCompose("한");
  tester.pump();
  EXPECT_EQ(code().preedit(), "") << "a composition is not shown in read-only code";
  tester.imeCommit("한");
  for (auto key : {LogicalKeyboardKey::backspace, LogicalKeyboardKey::delete_, LogicalKeyboardKey::enter,
                   LogicalKeyboardKey::tab}) {
    tester.sendKeyEvent(key);
  }
  tester.sendKeyEvent(LogicalKeyboardKey::arrowDown, {.alt = true});
  tester.sendKeyEvent(LogicalKeyboardKey::keyV, {.control = true});
  tester.sendKeyEvent(LogicalKeyboardKey::keyX, {.control = true});
  tester.pumpAndSettle();
  EXPECT_EQ(code().fullText(), original);

  code().setSelection({0, 0});
  tester.sendKeyEvent(LogicalKeyboardKey::arrowRight, {.shift = true});
  tester.sendKeyEvent(LogicalKeyboardKey::arrowRight, {.shift = true});
  tester.pumpAndSettle();
  EXPECT_EQ(code().selectedText(), "vo");
  EXPECT_TRUE(tester.exists(find::text("1줄 선택")));
  // The chip that came with the selection leaves the control in place, focused.
  EXPECT_TRUE(tester.sendKeyEvent(LogicalKeyboardKey::keyC, {.control = true}));
  tester.pumpAndSettle();
  EXPECT_EQ(tester.loop().runUntilComplete(tester.dispatcher().clipboard().getText()), std::optional<std::string>("vo"));
  EXPECT_EQ(code().fullText(), original);
}

TEST_F(SourceViewTest, FailuresOfferRetryAndAnEmptyReplyShowsNoTree) {
  client.fail = true;
  show(&client);
  EXPECT_TRUE(tester.exists(find::text("코드를 불러오지 못했어요.")));
  client.fail = false;
  client.files.clear();
  tester.tap(find::text("다시 시도"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("표시할 소스 파일이 없어요.")));
  EXPECT_FALSE(tester.exists(find::text("파일")));

  show(nullptr);
  EXPECT_TRUE(tester.exists(find::text("코드를 불러오지 못했어요.")));
}

TEST_F(SourceViewTest, AnOlderLoadArrivingLateIsDropped) {
  client.hold = true;
  show(&client);
  auto first = client.gate;
  client.hold = false;
  client.files = {{"new.dart", "// 새 버전\n"}};
  show(&client, "r2");
  EXPECT_EQ(code().fullText(), "// 새 버전\n");
  first->cancel();  // the first load now answers with the same table, but for r1
  client.files = {{"old.dart", "// 옛 버전\n"}};
  tester.pumpAndSettle();
  EXPECT_EQ(code().fullText(), "// 새 버전\n");
}

}  // namespace customer_source_view_test
}  // namespace tarvik
