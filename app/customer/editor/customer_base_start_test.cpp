// The base app start page over the session controller against devcloud on loopback.

#include "app/customer/editor/customer_base_start.hpp"

#include "app/customer/editor/customer_editor_test_support.hpp"
#include "app/customer/editor/customer_web_preview.hpp"
#include "app/customer/preview/customer_base_preview.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_theme.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace customer_base_start_test {

namespace find = engine::find;
using editor_test::byKey;
using namespace std::chrono_literals;

class BaseStartOverDevcloud : public editor_test::EditorDevcloudTest {
 protected:
  explicit BaseStartOverDevcloud(engine::Size window = {1280, 800}) : EditorDevcloudTest(window) {}

  void SetUp() override { startSignedIn(false); }

  /// The page as the shell shows it on its home page, `width` wide (none: the window's),
  /// with the shell's start action.
  void show(std::optional<double> width = std::nullopt, bool webView = true) {
    CustomerController* c = controller.get();
    engine::WidgetsBinding* binding = &tester.binding();
    auto previews = &previewCalls;
    // The app root keeps its first home: start from an empty tree.
    tester.pumpWidget(engine::SizedBox({}));
    tester.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = engine::Color(0xFF0D0F12u),
              .child = engine::ListenableBuilder(
                  {.listenable = c,
                   .builder = [c, binding, previews, width, webView](engine::BuildContext&,
                                                                     const engine::WidgetRef&) -> engine::WidgetRef {
                     std::function<void()> onStart;
                     if (!c->busy() && !c->building() && !c->startingFromBase()) {
                       onStart = [c, binding] { binding->spawn(c->startFromBase()); };
                     }
                     CustomerPreviewBuilder builder;
                     if (webView) {
                       builder = [previews](const std::string& url, int token) -> engine::WidgetRef {
                         previews->push_back(url + "#" + std::to_string(token));
                         // The base app's page, drawn by the native mock.
                         return CustomerBasePreviewViewport({.appName = "단골 예약"});
                       };
                     }
                     engine::WidgetRef page = CustomerBaseStart(
                         {.controller = c, .onStart = std::move(onStart), .previewBuilder = std::move(builder)});
                     if (!width) return page;
                     return engine::Align({.alignment = engine::Alignment::topLeft(),
                                           .child = engine::SizedBox({.width = *width, .child = std::move(page)})});
                   }})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  bool startEnabled() {
    return static_cast<bool>(tester.widget<views::TarvikButton>(byKey("customer.base.start-button")).props.onPressed);
  }

  /// What the browser tells the views above the page: `loaded`, or whether its failure view shows.
  void pageReports(bool loaded, bool failed = false) {
    engine::Element& page = tester.element(find::byType<CustomerBasePreview>());
    const std::string url = *client->basePreviewUrl();
    if (loaded) {
      page.dispatchNotification(views::TarvikPreviewLoaded(url));
    } else {
      page.dispatchNotification(views::TarvikPreviewRecovery(url, failed));
    }
    tester.pumpAndSettle();
  }
  bool covered(const char* key) { return tester.exists(byKey(key)); }

  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  engine::ReducedMotion::Scope motion_{true};
  std::vector<std::string> previewCalls;
};

TEST_F(BaseStartOverDevcloud, AnAccountWithoutAppsIsAskedToStartFromTheBaseApp) {
  show();
  EXPECT_TRUE(shows("기본 앱에서 바로 시작해요"));
  EXPECT_TRUE(shows("앱마다 따로 고치고 따로 출시해요. 지금 앱은 0개예요."));
  EXPECT_TRUE(shows("1  기본 앱 열기"));
  EXPECT_TRUE(startEnabled());
  ASSERT_FALSE(previewCalls.empty());
  EXPECT_EQ(previewCalls.back(), *client->basePreviewUrl() + "#0");
  EXPECT_NEAR(tester.getSize(byKey("customer.base.phone")).width, 179.159, 0.01);
  pageReports(true);
  EXPECT_FALSE(covered(CustomerWebPreview::kLoadingKey));
  expectGolden("customer_base_start_dark");

  // Without a web view the phone shows the native mock.
  previewCalls.clear();
  show(std::nullopt, false);
  EXPECT_TRUE(previewCalls.empty());
  EXPECT_TRUE(tester.exists(find::byType<CustomerBasePreview>()));
}

TEST_F(BaseStartOverDevcloud, ThePhoneSaysItIsLoadingUntilThePageArrivesAndWhatFailedWhenItCannot) {
  show();
  EXPECT_TRUE(covered(CustomerWebPreview::kLoadingKey)) << "not a blank screen while the page is on its way";
  expectGolden("customer_base_start_loading_dark");

  // The browser's own failure view (its error code, the word for the developer's runner)
  // stays under the customer's notice.
  pageReports(false, true);
  EXPECT_TRUE(covered(CustomerWebPreview::kFailureKey));
  EXPECT_TRUE(shows("미리보기를 열지 못했어요"));
  EXPECT_TRUE(shows("연결을 확인하고 다시 불러와 주세요."));
  expectGolden("customer_base_start_preview_failed_dark");
  const std::size_t before = previewCalls.size();
  tester.tap(byKey(CustomerWebPreview::kRetryKey));
  tester.pumpAndSettle();
  ASSERT_GT(previewCalls.size(), before);
  EXPECT_EQ(previewCalls.back(), *client->basePreviewUrl() + "#1") << "loaded again";
  EXPECT_FALSE(covered(CustomerWebPreview::kFailureKey));
  EXPECT_TRUE(covered(CustomerWebPreview::kLoadingKey));
  pageReports(true);
  EXPECT_FALSE(covered(CustomerWebPreview::kLoadingKey));
}

TEST_F(BaseStartOverDevcloud, TheCardAndTheStepsChooseTheirLayoutsByTheirOwnWidths) {
  const struct {
    double width;
    bool cardSideBySide;
    bool stepsInRow;
  } cases[] = {
      {1280, true, true},
      // The card's inner width is under 620 while the page is still 700 wide.
      {720, false, true},
      {680, false, false},
  };
  for (const auto& c : cases) {
    show(c.width);
    const engine::Rect phone = tester.getRect(byKey("customer.base.phone"));
    const engine::Rect button = tester.getRect(byKey("customer.base.start-button"));
    EXPECT_EQ(button.left > phone.right, c.cardSideBySide) << c.width;
    EXPECT_EQ(button.top > phone.bottom, !c.cardSideBySide) << c.width;
    const engine::Rect first = tester.getRect(find::text("1  기본 앱 열기"));
    const engine::Rect third = tester.getRect(find::text("3  고치고 공유"));
    EXPECT_EQ(first.top == third.top, c.stepsInRow) << c.width;
  }
}

TEST_F(BaseStartOverDevcloud, StartingOpensTheEditorPageAndOffersNoSecondStart) {
  show();
  // A second tap lands before the page is rebuilt without its action: the controller
  // still starts only once.
  tester.tap(byKey("customer.base.start-button"));
  tester.tap(byKey("customer.base.start-button"));
  tester.pump();
  EXPECT_EQ(controller->page(), CustomerPage::editor) << "the editor page shows at once";
  // devcloud shares the test's loop, so the start may already be over after one pump.
  if (controller->startingFromBase()) {
    EXPECT_FALSE(startEnabled()) << "no second start while the first is under way";
  }
  ASSERT_TRUE(until([&] { return idle() && controller->project(); }, 10));
  ASSERT_EQ(controller->snapshot()->projects.size(), 1u);
  EXPECT_EQ(controller->project()->name, "내 가게 앱");
  EXPECT_TRUE(startEnabled());
}

class BaseStartNarrow : public BaseStartOverDevcloud {
 protected:
  BaseStartNarrow() : BaseStartOverDevcloud({720, 1100}) {}
};

TEST_F(BaseStartNarrow, AFailedStartShowsTheMessageAndStartsAgainOnceIdle) {
  run(controller->startFromBase());
  run(controller->startFromBase());
  controller->navigate(CustomerPage::home);
  show();
  EXPECT_TRUE(shows("새 앱도 기본 앱에서 시작해요"));
  EXPECT_TRUE(shows("앱마다 따로 고치고 따로 출시해요. 지금 앱은 2개예요."));

  cloud->close();
  run(cloud->drained());
  tester.tap(byKey("customer.base.start-button"));
  ASSERT_TRUE(until([&] { return idle() && shows("기본 앱을 열지 못했어요"); }, 20));
  EXPECT_EQ(controller->page(), CustomerPage::home);
  ASSERT_TRUE(controller->message());
  EXPECT_TRUE(shows(*controller->message()));
  EXPECT_TRUE(startEnabled());
  EXPECT_EQ(controller->snapshot()->projects.size(), 2u);
  pageReports(true);
  expectGolden("customer_base_start_failed_720_dark");
}

}  // namespace customer_base_start_test
}  // namespace tarvik
