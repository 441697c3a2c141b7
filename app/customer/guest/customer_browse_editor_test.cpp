#include "app/customer/guest/customer_browse_editor.hpp"

#include "app/customer/guest/customer_example_preview.hpp"
#include "app/customer/guest/customer_guest_examples.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/components/components/control/button.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/semantics/semantics.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace customer_browse_editor_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

class BrowseEditor : public ::testing::Test {
 protected:
  void show(double width, double height = 760) {
    views::registerTarvikIcons();
    const Size size{width, height};
    if (!tester_) tester_ = std::make_unique<WidgetTester>(size);
    else tester_->host().setSize(size, 1.0);
    tester_->pumpWidget(views::look_test::lookRoot(
        CustomerBrowseEditor({.onSignUp = [this] { ++signUps_; },
                              .onExampleChosen = [this](std::string name) { reported_.push_back(std::move(name)); }}),
        1.0, size));
    tester_->pumpAndSettle();
  }
  WidgetTester& t() { return *tester_; }
  void tapKey(const std::string& key) {
    t().tap(byKey(key));
    t().pumpAndSettle();
  }
  bool shows(const std::string& text) const { return tester_->exists(find::text(text)); }
  bool has(const std::string& key) const { return tester_->exists(byKey(key)); }
  bool primaryEnabled() const { return tester_->widget<kit::Button>(byKey("browse.preview.primary")).enabled(); }
  std::string primaryLabel() const {
    const auto* label = dynamic_cast<const engine::Text*>(
        tester_->widget<kit::Button>(byKey("browse.preview.primary")).props.child.get());
    return label ? label->props.text : std::string("?");
  }
  void expectGolden(const std::string& name) {
    const auto result = t().matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  engine::ReducedMotion::Scope motion_{true};
  std::unique_ptr<WidgetTester> tester_;
  int signUps_ = 0;
  std::vector<std::string> reported_;
};

TEST(CustomerExamplePreviewTexts, PromptsAndSummaryFollowTheExample) {
  EXPECT_EQ(CustomerExamplePreview::prompt(0, CustomerExampleStep::select), "원하는 시간을 골라 주세요");
  EXPECT_EQ(CustomerExamplePreview::prompt(2, CustomerExampleStep::select), "원하는 항목을 골라 주세요");
  EXPECT_EQ(CustomerExamplePreview::prompt(1, CustomerExampleStep::review), "수강 신청 내용을 확인해 주세요");
  EXPECT_EQ(CustomerExamplePreview::prompt(3, CustomerExampleStep::complete), "선택 완료");
  EXPECT_EQ(CustomerExamplePreview::selectionText("10:30 예약 가능"), "10:30");
  EXPECT_EQ(CustomerExamplePreview::selectionText("A 예약 가능 B 예약 가능"), "A B");
  EXPECT_EQ(CustomerExamplePreview::selectionText("노트북 · 12대"), "노트북 · 12대");
  EXPECT_EQ(customerExampleReportedName(0), "피부과 예약");
  EXPECT_EQ(customerExampleReportedName(3), "사내 재고");
}

TEST_F(BrowseEditor, TourGoesThroughItsThreeStepsAndBack) {
  show(1280);
  EXPECT_TRUE(shows("원하는 시간을 골라 주세요"));
  EXPECT_EQ(primaryLabel(), "예약하기");
  EXPECT_FALSE(primaryEnabled());
  expectGolden("browse_select");

  tapKey("browse.preview.option.0");
  EXPECT_TRUE(primaryEnabled());
  tapKey("browse.preview.primary");
  EXPECT_TRUE(shows("예약 내용을 확인해 주세요"));
  EXPECT_TRUE(has("browse.preview.summary"));
  EXPECT_TRUE(shows("10:30"));
  EXPECT_TRUE(shows("선택한 내용으로 예약을 진행할까요?"));
  EXPECT_EQ(primaryLabel(), "예약 확정");
  expectGolden("browse_review");

  // Back to the options with the choice kept: the start button works at once.
  tapKey("browse.preview.back");
  EXPECT_TRUE(shows("원하는 시간을 골라 주세요"));
  EXPECT_FALSE(has("browse.preview.summary"));
  EXPECT_TRUE(primaryEnabled());
  tapKey("browse.preview.primary");
  tapKey("browse.preview.primary");
  EXPECT_TRUE(shows("예약 완료"));
  EXPECT_TRUE(shows("예시 체험을 완료했어요"));
  EXPECT_TRUE(shows("체험용 앱으로 실제 예약이나 신청은 접수되지 않아요."));
  EXPECT_FALSE(has("browse.preview.back"));
  EXPECT_EQ(primaryLabel(), "다시 체험하기");
  expectGolden("browse_complete");

  // Starting over forgets the choice.
  tapKey("browse.preview.primary");
  EXPECT_TRUE(shows("원하는 시간을 골라 주세요"));
  EXPECT_FALSE(primaryEnabled());
  EXPECT_EQ(signUps_, 0);
  EXPECT_TRUE(reported_.empty());
}

TEST_F(BrowseEditor, OtherExamplesReportTheirNamesAndStartTheTourAgain) {
  show(1280);
  EXPECT_FALSE(has("browse.example.0"));
  tapKey("browse.example.3");
  EXPECT_TRUE(shows("원하는 항목을 골라 주세요"));
  EXPECT_EQ(primaryLabel(), "선택하기");
  tapKey("browse.preview.option.1");
  tapKey("browse.preview.primary");
  EXPECT_TRUE(shows("선택한 내용으로 선택을 진행할까요?"));
  EXPECT_TRUE(shows("모니터 · 8대"));
  tapKey("browse.preview.primary");
  EXPECT_TRUE(shows("선택 완료"));

  // From `complete` another example begins at its first step with nothing chosen.
  tapKey("browse.example.1");
  EXPECT_TRUE(shows("원하는 항목을 골라 주세요"));
  EXPECT_EQ(primaryLabel(), "수강 신청");
  EXPECT_FALSE(primaryEnabled());
  EXPECT_TRUE(shows("수강 신청 버튼 초록색"));

  tapKey("browse.example.0");
  EXPECT_TRUE(shows("원하는 시간을 골라 주세요"));
  EXPECT_EQ(reported_, (std::vector<std::string>{"사내 재고", "학원 수강 · 출결", "피부과 예약"}));
}

TEST_F(BrowseEditor, EveryChangingActionLeadsToSignUp) {
  show(1280);
  EXPECT_FALSE(t().widget<views::TarvikButton>(byKey("browse.composer.send")).props.onPressed);
  for (const char* key : {"browse.sign-up", "browse.notice.sign-up", "browse.history.restore.1", "browse.history.restore.2"})
    tapKey(key);
  EXPECT_EQ(signUps_, 4);
  EXPECT_FALSE(has("browse.history.restore.0"));
  EXPECT_TRUE(shows("하루 전 알림 문자"));
  EXPECT_TRUE(shows("처음 만든 버전"));
}

TEST_F(BrowseEditor, LayoutFollowsTheWidthAndKeepsTheTour) {
  const struct {
    double width;
    bool badge, sideBySide, historyBeside, oneLineBar;
  } cases[] = {
      {599, false, false, false, false}, {600, true, false, false, false}, {849, true, false, false, false},
      {850, true, true, false, false},   {999, true, true, false, false},  {1000, true, true, false, true},
      {1099, true, true, false, true},   {1100, true, true, true, true},
  };
  show(1280);
  tapKey("browse.preview.option.2");
  tapKey("browse.preview.primary");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    show(c.width, 1200);
    EXPECT_EQ(shows("미리보기 중"), c.badge);
    const auto conversation = t().getRect(byKey("browse.conversation"));
    const auto stage = t().getRect(byKey("browse.stage"));
    // Between the two widths there is no room for the history at all.
    ASSERT_EQ(has("browse.history"), c.historyBeside || !c.sideBySide);
    const auto history = has("browse.history") ? t().getRect(byKey("browse.history")) : engine::Rect{};
    if (c.sideBySide) {
      EXPECT_EQ(conversation.width(), CustomerBrowseEditor::kConversationWidth);
      EXPECT_EQ(stage.left, conversation.right);
      EXPECT_EQ(conversation.top, stage.top);
    } else {
      EXPECT_EQ(conversation.height(), CustomerBrowseEditor::kStackedConversationHeight);
      EXPECT_EQ(stage.height(), CustomerBrowseEditor::kStackedStageHeight);
      EXPECT_EQ(stage.top, conversation.bottom);
      EXPECT_EQ(stage.width(), c.width);
    }
    // Beside the stage or under it, never both.
    if (c.historyBeside) {
      EXPECT_NEAR(history.left, stage.right, 1);  // past the divider
    }
    if (!c.sideBySide) {
      EXPECT_EQ(history.top, stage.bottom);
    }
    const auto appBar = t().getRect(byKey("browse.appbar"));
    const auto deviceSwitch = t().getRect(byKey("browse.device-switch"));
    const auto signUp = t().getRect(byKey("browse.sign-up"));
    EXPECT_EQ(deviceSwitch.top < signUp.bottom, c.oneLineBar);
    EXPECT_LE(appBar.bottom, std::min(conversation.top, stage.top));
    // The review reached before the layout changed is still there.
    EXPECT_TRUE(shows("예약 내용을 확인해 주세요"));
    EXPECT_TRUE(shows("13:30"));
  }
}

TEST_F(BrowseEditor, DeviceSwitchResizesTheFrameAndKeepsTheTour) {
  show(1600, 1000);
  tapKey("browse.preview.option.1");
  const double border = 2 * kCustomerGuestFrameBorder;
  const auto devices = customerGuestDevices();
  for (std::size_t i : {2u, 1u, 0u}) {
    SCOPED_TRACE(i);
    tapKey("browse.device-switch." + std::to_string(i));
    const auto frame = t().getSize(byKey("browse.device"));
    EXPECT_NEAR(frame.width, devices[i].screenWidth + border, 0.01);
    EXPECT_NEAR(frame.height, devices[i].screenHeight + border, 0.01);
    EXPECT_TRUE(primaryEnabled());
  }
  tapKey("browse.device-switch.1");
  tapKey("browse.preview.primary");
  expectGolden("browse_tablet_review");

  // A stage smaller than the frame scales it down, keeping its proportions.
  show(1600, 420);
  const auto shown = t().getRect(byKey("browse.device"));
  const auto stage = t().getRect(byKey("browse.stage"));
  EXPECT_LE(shown.height(), stage.height());
  EXPECT_NEAR(shown.width() / shown.height(), (devices[1].screenWidth + border) / (devices[1].screenHeight + border), 0.01);
  EXPECT_TRUE(shows("예약 내용을 확인해 주세요"));
}

TEST_F(BrowseEditor, AssistiveTechnologyHearsThePromptAndTheChoice) {
  show(1280);
  tapKey("browse.preview.option.0");
  const engine::SemanticsNode* composer = nullptr;
  const engine::SemanticsNode* running = nullptr;
  const engine::SemanticsNode* prompt = nullptr;
  std::vector<std::string> selected;
  const engine::SemanticsNode tree = t().binding().semanticsOwner().tree();
  tree.visit([&](const engine::SemanticsNode& n) {
    if (n.label() == "가입 후 사용할 수 있는 수정 입력") composer = &n;
    if (n.label() == "예시 앱의 실행 상태") running = &n;
    if (n.properties.liveRegion) prompt = &n;
    if (n.properties.selected == true && n.properties.inMutuallyExclusiveGroup) selected.push_back(n.label());
  });
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->properties.enabled, false);
  EXPECT_TRUE(composer->children.empty());
  ASSERT_TRUE(running);
  EXPECT_TRUE(running->children.empty());
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->label(), "원하는 시간을 골라 주세요");
  // The device switch's phone and the chosen option.
  EXPECT_EQ(selected, (std::vector<std::string>{"휴대폰", "10:30 예약 가능"}));
}

TEST_F(BrowseEditor, NarrowWindowStacksEverything) {
  show(600, 900);
  expectGolden("browse_600");
}

}  // namespace customer_browse_editor_test
}  // namespace tarvik
