#include "app/customer/account/customer_issue_form.hpp"

#include "app/customer/account/customer_account_test_support.hpp"
#include "app/customer/account/customer_screenshot_file.hpp"
#include "app/design/components/display/chip.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_theme.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/routes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tarvik {
namespace customer_issue_form_test {

using namespace account_test;
using Json = nlohmann::ordered_json;

std::string pngOfSize(std::size_t size) {
  std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR\0\0\0\x0a\0\0\0\x0a", 16);
  bytes.resize(size, 'x');
  return bytes;
}

class ScreenshotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() / ("tarvik-screenshot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = directory / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path directory;
};

TEST_F(ScreenshotFile, ReadsRegularFilesUpToTheLimitOnly) {
  using Outcome = CustomerScreenshotRead::Outcome;
  const auto fifo = directory / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::filesystem::path path;
    Outcome outcome;
    std::size_t size;
  } cases[] = {{write("exact.png", pngOfSize(1'048'576)), Outcome::read, 1'048'576},
               {write("over.png", pngOfSize(1'048'577)), Outcome::tooLarge, 0},
               {write("empty.png", ""), Outcome::read, 0},
               {fifo, Outcome::unreadable, 0},
               {directory, Outcome::unreadable, 0},
               {directory / "missing.png", Outcome::unreadable, 0},
               {"/dev/zero", Outcome::unreadable, 0}};
  for (const auto& c : cases) {
    const auto read = readCustomerScreenshotFile(c.path);
    EXPECT_EQ(read.outcome, c.outcome) << c.path;
    EXPECT_EQ(read.bytes.size(), c.size) << c.path;
  }
}

class IssueForm : public OverDevcloud {
 protected:
  IssueForm() : OverDevcloud({900, 1100}) {}
  void SetUp() override {
    OverDevcloud::SetUp();
    files = directory / "files";
    std::filesystem::create_directories(files);
  }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = files / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void show(std::string kind = "bug") {
    tester.pumpWidget(views::look_test::lookRoot(
        CustomerIssueForm({.server = client.get(),
                           .kind = kind,
                           .pickFile = [this]() -> awaitable<std::optional<std::filesystem::path>> {
                             auto answer = picked;
                             co_return co_await answer.get();
                           },
                           .onClose = [this](std::optional<std::int64_t> id) { closed.push_back(id); },
                           .executor = tester.loop().executor()}),
        1.0, engine::Size{900, 1100}));
    tester.pumpAndSettle();
  }
  /// The picker answers after the form drew itself busy, as a person's choice always does:
  /// the form's looks then never depend on how fast the file was read.
  void pick(std::optional<std::filesystem::path> path) {
    picked = {};
    tester.widget<views::TarvikButton>(find::byKey(keyOf("customer.issue.attach"))).props.onPressed();
    tester.pump();
    picked.set(std::move(path));
    ASSERT_TRUE(until([&] { return !busy(); }));
  }
  void press(const std::string& key) {
    tester.widget<views::TarvikButton>(find::byKey(keyOf(key))).props.onPressed();
    ASSERT_TRUE(until([&] { return !busy(); }));
  }
  bool busy() {
    tester.pump();
    return tester.exists(find::text("처리 중…"));
  }
  bool enabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(find::byKey(keyOf(key))).props.onPressed);
  }
  void type(const std::string& key, const std::string& text) {
    // Press the editable text itself: the field also holds its label and error line.
    engine::TextEditingController* controller =
        tester.widget<kit::TextField>(find::byKey(keyOf(key))).props.controller;
    tester.tap(find::byPredicate(
        [controller](const engine::Widget& w) {
          const auto* editable = dynamic_cast<const engine::EditableText*>(&w);
          return editable && editable->props.controller == controller;
        },
        key));
    tester.pump();
    ASSERT_NE(tester.dispatcher().textInputClient(), nullptr);
    tester.dispatcher().textInputClient()->replaceAllText(text);
    tester.pump();
    tester.pumpAndSettle();
  }
  std::size_t issues() {
    auto reply = run(client->feedback("list", Json{{"kind", ""}, {"status", ""}, {"search", ""}, {"mine", false},
                                                   {"newest", true}, {"offset", 0}}));
    return Json::parse(reply["items"].get<std::string>()).size();
  }

  std::filesystem::path files;
  platform::SharedResult<std::optional<std::filesystem::path>> picked;
  std::vector<std::optional<std::int64_t>> closed;
};

TEST_F(IssueForm, AttachesUpToOneMebibyteAndRefusesMoreAndPipes) {
  signIn("mina@example.com");
  show();
  pick(write("exact.png", pngOfSize(1'048'576)));
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.issue.detach"))));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.issue.error"))));

  pick(write("over.png", pngOfSize(1'048'577)));
  EXPECT_TRUE(tester.exists(find::text("스크린샷은 1MB 이하의 PNG 또는 JPEG를 선택해 주세요.")));
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.issue.detach"))));

  const auto fifo = files / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  pick(fifo);
  EXPECT_TRUE(tester.exists(find::text("파일을 열지 못했습니다. 다시 선택해 주세요.")));
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.issue.detach"))));

  // Cancelling the dialog keeps the screenshot and clears the error.
  pick(std::nullopt);
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.issue.error"))));
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.issue.detach"))));
}

TEST_F(IssueForm, WhileAFilePickRunsNothingStartsOrCloses) {
  signIn("mina@example.com");
  show();
  tester.widget<views::TarvikButton>(find::byKey(keyOf("customer.issue.attach"))).props.onPressed();
  tester.pump();
  EXPECT_FALSE(enabled("customer.issue.cancel"));
  EXPECT_FALSE(enabled("customer.issue.submit"));
  EXPECT_FALSE(tester.widget<kit::TextField>(find::byKey(keyOf("customer.issue.title"))).props.enabled);
  EXPECT_FALSE(tester.widget<engine::PopScope>(find::byType<engine::PopScope>()).props.canPop);
  picked.set(std::nullopt);
  ASSERT_TRUE(until([&] {
    tester.pump();
    return enabled("customer.issue.cancel");
  }));
  press("customer.issue.cancel");
  EXPECT_EQ(closed, std::vector<std::optional<std::int64_t>>{std::nullopt});
}

TEST_F(IssueForm, ValidatesOnSubmitAndSendsTrimmedTextsForTheKind) {
  signIn("mina@example.com");
  show();
  type("customer.issue.title", "   ");
  type("customer.issue.steps", "1. 앱을 연다");
  press("customer.issue.submit");
  EXPECT_EQ(tester.widget<kit::TextField>(find::byKey(keyOf("customer.issue.title"))).props.errorText,
            std::optional<std::string>("내용을 입력해 주세요."));
  EXPECT_TRUE(tester.widget<kit::TextField>(find::byKey(keyOf("customer.issue.description"))).props.errorText);
  EXPECT_EQ(issues(), 0u);
  expectGolden("customer_issue_form_invalid");

  type("customer.issue.title", " 저장이 안 돼요 ");
  type("customer.issue.description", "버튼을 눌러도 그대로예요");
  type("customer.issue.reason", "   ");
  tester.widget<kit::Chip>(find::byKey(keyOf("customer.issue.kind.improvement"))).props.onPressed();
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.issue.steps"))));
  EXPECT_TRUE(tester.exists(find::text("개선 제안 등록")));
  press("customer.issue.submit");
  ASSERT_TRUE(until([&] { return !closed.empty(); }));
  ASSERT_TRUE(closed.front().has_value());
  auto reply = run(client->feedback("detail", Json{{"issueId", *closed.front()}, {"commentOffset", 0}}));
  const auto issue = Json::parse(reply["issue"].get<std::string>());
  EXPECT_EQ(issue["kind"], "improvement");
  EXPECT_EQ(issue["title"], "저장이 안 돼요");
  EXPECT_EQ(issue["reason"], "");
  EXPECT_EQ(issue["steps"], "");
  EXPECT_TRUE(issue["screenshot"].is_null());
}

TEST_F(IssueForm, AFailedSubmissionKeepsEverything) {
  signIn("mina@example.com");
  show("improvement");
  type("customer.issue.title", "제목");
  type("customer.issue.description", "설명");
  pick(write("shot.png", pngOfSize(64)));
  // The picture is decoded off the loop; its refusal shows once that is done.
  ASSERT_TRUE(until([&] { return tester.exists(find::text("지원하지 않는 이미지입니다. PNG/JPEG를 선택해 주세요.")); }));
  cloud->close();
  run(cloud->drained());
  press("customer.issue.submit");
  EXPECT_TRUE(tester.exists(find::text("등록하지 못했습니다. 잠시 후 다시 시도해 주세요. 입력한 내용은 유지됩니다.")));
  EXPECT_TRUE(closed.empty());
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.issue.detach"))));
  EXPECT_EQ(tester.widget<kit::TextField>(find::byKey(keyOf("customer.issue.title"))).props.controller->text(), "제목");
  expectGolden("customer_issue_form_failed");
}

TEST_F(IssueForm, OpenedOverAnEightHundredPixelWindowItScrollsInsideIt) {
  signIn("mina@example.com");
  tester.host().setSize({800, 800}, 1.0);
  const engine::Key anchor = keyOf("board");
  tester.pumpWidget(kit::KuvoApp({.home = engine::SizedBox::expand(engine::SizedBox({.key = anchor})),
                                  .theme = views::TarvikTheme::dark(),
                                  .darkTheme = views::TarvikTheme::dark(),
                                  .themeMode = CoreThemeMode::dark}));
  tester.pumpAndSettle();
  auto open = [this, anchor]() -> awaitable<void> {
    co_await showCustomerIssueForm(tester.element(find::byKey(anchor)), *client, "bug", [] {
      return []() -> awaitable<std::optional<std::filesystem::path>> { co_return std::nullopt; }();
    });
  };
  platform::spawn(tester.loop().executor(), open(), "tarvik.test.issue_form");
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::byKey(keyOf("customer.issue.submit"))));
  const auto panel = tester.getRect(find::byKey(keyOf("customer.issue.panel")));
  EXPECT_GE(panel.top, 20);
  EXPECT_LE(panel.bottom, 800 - 20);
  expectGolden("customer_issue_form_800");
  // The buttons are reached by scrolling inside the panel, which stays where it is.
  tester.scrollAt(panel.center(), {0, 600});
  tester.pumpAndSettle();
  const auto submit = tester.getRect(find::byKey(keyOf("customer.issue.submit")));
  EXPECT_LE(submit.bottom, panel.bottom);
  EXPECT_EQ(tester.getRect(find::byKey(keyOf("customer.issue.panel"))), panel);
  expectGolden("customer_issue_form_800_scrolled");
}

}  // namespace customer_issue_form_test
}  // namespace tarvik
