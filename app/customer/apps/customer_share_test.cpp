#include "app/customer/apps/customer_share.hpp"

#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/customer/apps/customer_publishing.hpp"
#include "app/customer/apps/customer_share_qr.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/semantics/semantics.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tarvik {
namespace customer_share_test {

using namespace std::chrono_literals;
using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

// 25 characters: a version-2 symbol at level M in byte mode.
constexpr const char* kLink = "https://t.example/s/ab12c";

/// What `zbarimg` reads from `frame`'s QR codes, one per line without the trailing newline;
/// a failure message when the scanner cannot run.
std::string scanQrCodes(const engine::Image& frame) {
  char folder[] = "/tmp/tarvik-qr.XXXXXX";
  if (!::mkdtemp(folder)) return "no temporary folder";
  const std::string png = std::string(folder) + "/frame.png";
  const std::string out = std::string(folder) + "/read.txt";
  {
    const std::vector<std::uint8_t> bytes = frame.encodePng();
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> arguments{"zbarimg", "--raw", "--quiet", "-Sdisable", "-Sqrcode.enable", png};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "zbarimg", &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  std::ostringstream read;
  read << std::ifstream(out).rdbuf();
  std::filesystem::remove_all(folder);
  if (spawned != 0) return "zbarimg could not start (scripts/setup installs zbar-tools)";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "zbarimg found no code";
  std::string text = read.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

CustomerProject app(std::string id, std::string name, std::optional<std::string> url = std::nullopt,
                    std::optional<platform::WallTime> expires = std::nullopt) {
  CustomerProject project;
  project.id = std::move(id);
  project.name = std::move(name);
  project.currentRevisionId = "r1";
  project.shareUrl = std::move(url);
  project.shareExpiresAt = expires;
  CustomerRevision base;
  base.id = "r1";
  base.label = "기본 앱";
  project.revisions = {base};
  return project;
}

TEST(CustomerShareStatus, DaysLeftAreWholeSecondsRoundedUpToDays) {
  const platform::WallTime now = platform::WallTime(std::chrono::seconds(1'800'000'000));
  struct Case {
    std::optional<std::string> url;
    std::optional<platform::WallTime> expires;
    const char* want;
  };
  const std::vector<Case> cases{
      {std::nullopt, now + 10h, "닫힘"},
      {kLink, std::nullopt, "만료됨"},
      {kLink, now, "만료됨"},
      {kLink, now - 1ms, "만료됨"},
      {kLink, now + 36h, "열림 · 2일"},
      {kLink, now + 24h + 400ms, "열림 · 1일"},
      {kLink, now + 24h + 1s, "열림 · 2일"},
      {kLink, now + 24h, "열림 · 1일"},
      {kLink, now + 1s, "열림 · 1일"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(customerShareStatus(app("p1", "앱", c.url, c.expires), now), c.want) << c.want;
  }
}

TEST(CustomerShareQrSymbol, TwentyFiveBytesNeedVersionTwoAndTooMuchGivesNone) {
  const auto small = encodeQrSymbol(std::string(kLink).substr(0, 14));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->version, 1);
  EXPECT_EQ(small->size, 21);
  const auto symbol = encodeQrSymbol(kLink);
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->version, 2);
  EXPECT_EQ(symbol->size, 25);
  // The top-left finder: a dark ring, a light ring, a dark core.
  EXPECT_TRUE(symbol->isDark(0, 0) && symbol->isDark(0, 6) && symbol->isDark(6, 6));
  EXPECT_FALSE(symbol->isDark(1, 1) || symbol->isDark(7, 7));
  EXPECT_TRUE(symbol->isDark(3, 3));
  // The format information beside the top-left finder, masked with 0x5412, starts with the
  // error-correction level: 00 is M.
  int format = 0;
  auto bit = [&](int row, int column) { format = (format << 1) | (symbol->isDark(row, column) ? 1 : 0); };
  for (int column = 0; column <= 5; ++column) bit(8, column);
  bit(8, 7);
  bit(8, 8);
  bit(7, 8);
  for (int row = 5; row >= 0; --row) bit(row, 8);
  EXPECT_EQ(((format ^ 0x5412) >> 13) & 0x3, 0);
  // Multi-byte text counts its UTF-8 bytes: 9 Hangul syllables are 27 bytes, past version 2.
  EXPECT_EQ(encodeQrSymbol("가나다라마바사아자")->version, 3);
  EXPECT_FALSE(encodeQrSymbol(std::string(2400, 'a')));
}

/// A clipboard that refuses every write.
class FailingClipboard final : public engine::Clipboard {
 public:
  awaitable<std::optional<std::string>> getText() override { co_return std::nullopt; }
  awaitable<void> setText(std::string) override {
    throw std::runtime_error("the clipboard is owned elsewhere");
    co_return;
  }
};

/// A clipboard that takes a second of `clock` to take the text.
class SlowClipboard final : public engine::Clipboard {
 public:
  explicit SlowClipboard(platform::Clock& clock) : clock_(clock) {}
  awaitable<std::optional<std::string>> getText() override { co_return text; }
  awaitable<void> setText(std::string value) override {
    co_await clock_.sleepFor(std::chrono::seconds(1));
    text = std::move(value);
  }
  std::optional<std::string> text;

 private:
  platform::Clock& clock_;
};

class Share : public ::testing::Test {
 protected:
  Share() { views::registerTarvikIcons(); }

  void setApps(std::vector<CustomerProject> projects) {
    CustomerSnapshot snapshot;
    snapshot.account.email = "owner@example.com";
    snapshot.account.displayName = "민아";
    snapshot.projects = std::move(projects);
    controller_->setSnapshot(std::move(snapshot));
  }
  platform::WallTime now() { return tester_.clock().wallNow(); }

  void show(double width = 1100, double height = 760) {
    const Size size{width, height};
    tester_.host().setSize(size, 1.0);
    tester_.pumpWidget(views::look_test::lookRoot(CustomerShare({.controller = controller_.get()}), 1.0, size));
    tester_.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    tester_.tap(byKey(key));
    tester_.pumpAndSettle();
  }
  void openLinkPage() { tapKey("publication.link-card"); }
  bool shows(const std::string& text) const { return tester_.exists(find::text(text)); }
  bool enabled(const std::string& key) const {
    return static_cast<bool>(tester_.widget<CustomerButton>(byKey(key)).props.onPressed);
  }
  std::string label(const std::string& key) const { return tester_.widget<CustomerButton>(byKey(key)).props.label; }
  std::string boxText() const { return tester_.widget<engine::Text>(byKey("share.link")).props.text; }
  std::optional<std::string> clipboard() {
    return dynamic_cast<engine::MemoryClipboard&>(tester_.dispatcher().clipboard()).text();
  }
  void expectGolden(const std::string& name) {
    const auto result = tester_.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  engine::ReducedMotion::Scope motion_{true};
  WidgetTester tester_{Size{1100, 760}};
  testing::OfflineCustomerController controller_{tester_.loop(), tester_.clock()};
};

TEST_F(Share, AnAppWithoutALinkOffersOnlyToMakeOne) {
  setApps({app("p1", "동네 빵집 앱")});
  show();
  openLinkPage();
  EXPECT_TRUE(tester_.exists(byKey("share.link-panel")));
  EXPECT_TRUE(shows("닫힘"));
  EXPECT_EQ(boxText(), "아직 공유 링크가 없어요");
  EXPECT_EQ(label("share.create"), "링크 만들기");
  EXPECT_TRUE(enabled("share.create"));
  EXPECT_FALSE(enabled("share.close"));
  EXPECT_FALSE(enabled("share.copy"));
  EXPECT_FALSE(enabled("share.kakao"));
  EXPECT_TRUE(tester_.exists(byKey("share.qr-placeholder")));
  EXPECT_FALSE(tester_.exists(byKey("share.qr")));
  expectGolden("share_no_link");

  // The first button returns to the overview.
  tapKey("share.back");
  EXPECT_TRUE(tester_.exists(byKey("publication.link-card")));
  EXPECT_FALSE(tester_.exists(byKey("share.link-panel")));
}

TEST_F(Share, ALinkThatExpiredAMomentAgoCanBeRenewedOrClosedButNotCopied) {
  setApps({app("p1", "동네 빵집 앱", kLink, now() - 1ms)});
  show(860, 900);
  openLinkPage();
  EXPECT_TRUE(shows("만료됨"));
  EXPECT_EQ(boxText(), "링크가 만료됐어요. 다시 만들어 주세요.");
  EXPECT_EQ(label("share.create"), "링크 다시 만들기");
  EXPECT_TRUE(enabled("share.close"));
  EXPECT_FALSE(enabled("share.copy"));
  EXPECT_TRUE(tester_.exists(byKey("share.qr-placeholder")));
  // Below 900 the QR panel sits under the link panel at full width.
  const auto link = tester_.getRect(byKey("share.link-panel"));
  const auto qr = tester_.getRect(byKey("share.qr-panel"));
  EXPECT_LT(link.bottom, qr.top);
  EXPECT_DOUBLE_EQ(link.width(), qr.width());
  expectGolden("share_expired_narrow");
}

TEST_F(Share, AnOpenLinkCountsDaysAndCopiesWithItsScheme) {
  setApps({app("p1", "동네 빵집 앱", kLink, now() + 36h)});
  show();
  // The overview's copy button copies too.
  tapKey("publication.copy");
  EXPECT_EQ(clipboard(), kLink);
  EXPECT_TRUE(shows("링크를 복사했어요."));
  openLinkPage();
  EXPECT_TRUE(shows("열림 · 2일"));
  EXPECT_EQ(boxText(), "t.example/s/ab12c");
  // The message belongs to the app and stays on the link page.
  EXPECT_TRUE(shows("링크를 복사했어요."));
  tapKey("share.kakao");
  EXPECT_EQ(clipboard(), kLink);
  EXPECT_TRUE(shows("링크를 복사했어요. 카카오톡에서 받을 사람의 채팅방에 붙여넣어 보내 주세요."));
  EXPECT_EQ(tester_.widget<CustomerShareQr>(byKey("share.qr")).props.link, kLink);
  EXPECT_EQ(tester_.getRect(byKey("share.qr-panel")).width(), CustomerShare::kQrPanelWidth);
  expectGolden("share_open");

  // Modules of 140 ÷ 33: 25 modules and a quiet zone of 4 on each side. The top-left
  // finder's outer ring spans modules 4 to 10, the light separator is module 11.
  const auto square = tester_.getRect(byKey("share.qr"));
  const double m = 140.0 / 33.0;
  const engine::Image frame = tester_.capture();
  auto darkAt = [&](double column, double row) {
    const std::uint32_t argb = frame.pixel(static_cast<int>(square.left + column * m + m / 2),
                                           static_cast<int>(square.top + row * m + m / 2));
    return (argb & 0xFFu) < 0x80u;
  };
  EXPECT_FALSE(darkAt(3, 3));
  EXPECT_TRUE(darkAt(4, 4));
  EXPECT_TRUE(darkAt(10, 4));
  EXPECT_FALSE(darkAt(11, 4));
  EXPECT_FALSE(darkAt(5, 5));
  EXPECT_TRUE(darkAt(7, 7));
  EXPECT_TRUE(darkAt(28, 4));
  EXPECT_FALSE(darkAt(29, 4));
  EXPECT_TRUE(darkAt(4, 28));
  // A phone camera's reading, as a scanner reads the painted frame.
  EXPECT_EQ(scanQrCodes(frame), kLink);
}

TEST_F(Share, OnANarrowWindowBothViewsStackInsideTheWidth) {
  setApps({app("p1", "동네 빵집 앱", kLink, now() + 36h)});
  show(420, 1500);
  expectGolden("share_overview_420");
  openLinkPage();
  EXPECT_LE(tester_.getRect(byKey("share.copy")).right, 420 - 20 - 24);
  EXPECT_GE(tester_.getRect(byKey("share.link-panel")).left, 20);
  expectGolden("share_open_420");
}

TEST_F(Share, TheDayCountDropsOnTheTimerAlone) {
  setApps({app("p1", "동네 빵집 앱", "http://127.0.0.1:8080/share/x", now() + 24h + 1500ms)});
  show();
  openLinkPage();
  EXPECT_TRUE(shows("열림 · 2일"));
  // Another scheme shows whole.
  EXPECT_EQ(boxText(), "http://127.0.0.1:8080/share/x");
  tester_.pump(1000ms);
  EXPECT_TRUE(shows("열림 · 1일"));
}

TEST_F(Share, AtTheExpiryMomentThePageTurnsWithinASecond) {
  setApps({app("p1", "동네 빵집 앱", kLink, now() + 2500ms)});
  show();
  openLinkPage();
  ASSERT_TRUE(tester_.exists(byKey("share.qr")));
  tester_.pump(2500ms);
  tester_.pump(999ms);
  EXPECT_TRUE(shows("만료됨"));
  EXPECT_TRUE(tester_.exists(byKey("share.qr-placeholder")));
  EXPECT_FALSE(enabled("share.copy"));
}

awaitable<void> sleepFiveSeconds(platform::Clock& clock) { co_await clock.sleepFor(5s); }

/// Keeps the controller busy with an action of five seconds on `clock`.
awaitable<void> holdBusy(CustomerController& controller, platform::Clock& clock, bool& finished) {
  CustomerController::Action action = [&clock] { return sleepFiveSeconds(clock); };
  co_await controller.run(std::move(action));
  finished = true;
}

TEST_F(Share, WhileTheControllerIsBusyEveryLinkActionWaits) {
  setApps({app("p1", "동네 빵집 앱", kLink, now() + 36h)});
  show();
  openLinkPage();
  bool done = false;
  tester_.binding().spawn(holdBusy(*controller_, tester_.clock(), done));
  tester_.pump();
  ASSERT_TRUE(controller_->busy());
  EXPECT_TRUE(tester_.exists(byKey("share.progress")));
  for (const char* key : {"share.copy", "share.kakao", "share.create", "share.close"}) EXPECT_FALSE(enabled(key)) << key;
  std::vector<std::string> labels;
  const engine::SemanticsNode tree = tester_.binding().semanticsOwner().tree();
  tree.visit([&](const engine::SemanticsNode& n) { labels.push_back(n.label()); });
  EXPECT_NE(std::find(labels.begin(), labels.end(), "공유 링크 처리 중"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "휴대폰 카메라로 미리보기 링크 열기"), labels.end());
  tester_.pump(5000ms);
  tester_.pumpAndSettle();
  ASSERT_TRUE(done);
  EXPECT_FALSE(tester_.exists(byKey("share.progress")));
  for (const char* key : {"share.copy", "share.kakao", "share.create", "share.close"}) EXPECT_TRUE(enabled(key)) << key;
}

TEST_F(Share, AFailedCopyAsksForACopyByHand) {
  setApps({app("p1", "동네 빵집 앱", kLink, now() + 36h)});
  FailingClipboard failing;
  tester_.dispatcher().setClipboard(&failing);
  show();
  openLinkPage();
  tapKey("share.copy");
  EXPECT_TRUE(shows("복사하지 못했어요. 링크를 선택해 직접 복사해 주세요."));
  // The copy is over: the button works again.
  EXPECT_TRUE(enabled("share.copy"));
  tester_.dispatcher().setClipboard(nullptr);
}

TEST_F(Share, ACopyRunsAloneAndLeavesNoMessageOnceItsAppIsGone) {
  setApps({app("p1", "동네 빵집 앱", kLink, now() + 36h), app("p2", "꽃집 예약", kLink, now() + 36h)});
  SlowClipboard slow(tester_.clock());
  tester_.dispatcher().setClipboard(&slow);
  show();
  openLinkPage();
  tester_.tap(byKey("share.copy"));
  tester_.pump();
  // While the copy runs, neither copy button works.
  EXPECT_FALSE(enabled("share.copy"));
  EXPECT_FALSE(enabled("share.kakao"));
  controller_->setSelectedProjectId("p2");
  tester_.pump(1500ms);
  tester_.pumpAndSettle();
  EXPECT_EQ(slow.text, kLink);
  EXPECT_FALSE(shows("링크를 복사했어요."));
  controller_->setSelectedProjectId("p1");
  tester_.pumpAndSettle();
  EXPECT_FALSE(shows("링크를 복사했어요."));
  EXPECT_TRUE(enabled("share.copy"));
  tester_.dispatcher().setClipboard(nullptr);
}

TEST_F(Share, TheLinkPageAndTheMessageBelongToOneApp) {
  setApps({app("p1", "동네 빵집 앱", kLink, now() + 36h), app("p2", "꽃집 예약")});
  show();
  openLinkPage();
  tapKey("share.copy");
  ASSERT_TRUE(shows("링크를 복사했어요."));
  controller_->setSelectedProjectId("p2");
  tester_.pumpAndSettle();
  // Another app: its overview, without the first app's message.
  EXPECT_TRUE(tester_.exists(byKey("publication.link-card")));
  EXPECT_TRUE(shows("꽃집 예약"));
  EXPECT_FALSE(shows("링크를 복사했어요."));
  controller_->setSelectedProjectId("p1");
  tester_.pumpAndSettle();
  EXPECT_TRUE(tester_.exists(byKey("share.link-panel")));
  EXPECT_TRUE(shows("링크를 복사했어요."));
}

TEST_F(Share, WithoutAnAppThePageLeadsToTheAppsList) {
  setApps({});
  show();
  EXPECT_TRUE(shows("먼저 앱을 만들어 주세요."));
  EXPECT_FALSE(tester_.exists(byKey("share.link-panel")));
  tapKey("share.apps");
  EXPECT_EQ(controller_->page(), CustomerPage::apps);
}

TEST_F(Share, ThePhoneDialogLeadsToTheSharePage) {
  setApps({app("p1", "동네 빵집 앱")});
  tester_.pumpWidget(kit::KuvoApp({.home = engine::Builder({.builder = [this](engine::BuildContext& context) {
                                     return CustomerButton({.key = engine::ValueKey("open"),
                                                            .label = "열기",
                                                            .onPressed = [this, &context] {
                                                              showCustomerPhoneDialog(context, *controller_);
                                                            }});
                                   }}),
                                   .theme = views::TarvikTheme::dark(),
                                   .darkTheme = views::TarvikTheme::dark(),
                                   .themeMode = CoreThemeMode::dark}));
  tester_.pumpAndSettle();
  tapKey("open");
  ASSERT_TRUE(tester_.exists(byKey("share.phone-dialog")));
  expectGolden("share_phone_dialog");
  tapKey("share.phone-dialog.close");
  EXPECT_FALSE(tester_.exists(byKey("share.phone-dialog")));
  EXPECT_EQ(controller_->page(), CustomerPage::home);

  tapKey("open");
  tapKey("share.phone-dialog.share");
  EXPECT_FALSE(tester_.exists(byKey("share.phone-dialog")));
  EXPECT_EQ(controller_->page(), CustomerPage::share);
}

}  // namespace customer_share_test
}  // namespace tarvik
