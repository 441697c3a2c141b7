#include "app/customer/apps/customer_publishing.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/semantics/semantics.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {
namespace customer_publishing_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

TEST(PublicationUrlLabel, OnlyAnHttpsSchemeIsDropped) {
  for (auto [in, want] : {std::pair{"https://t.example/s/abc", "t.example/s/abc"},
                          {"http://127.0.0.1:8080/share/x", "http://127.0.0.1:8080/share/x"},
                          {"https:/short", "https:/short"},
                          {"HTTPS://upper.example", "HTTPS://upper.example"},
                          {"https://", ""}}) {
    EXPECT_EQ(publicationUrlLabel(in), want) << in;
  }
}

TEST(PublicationLocation, OnlyTheOverviewReadsWithoutASecondPart) {
  for (auto [page, want] : {std::pair{CustomerPublishingPage::overview, "공유 · 출시"},
                            {CustomerPublishingPage::domain, "공유 · 출시 / 내 도메인"},
                            {CustomerPublishingPage::preparation, "공유 · 출시 / 스토어"},
                            {CustomerPublishingPage::review, "공유 · 출시 / 스토어"}}) {
    EXPECT_EQ((CustomerPublishingLocation{.projectId = "p", .page = page}.label()), want);
  }
}

class Publishing : public ::testing::Test {
 protected:
  void show(double width, std::string projectId, std::optional<std::string> link, std::optional<std::string> message = {},
            double height = 820) {
    views::registerTarvikIcons();
    const Size size{width, height};
    if (!tester_) tester_ = std::make_unique<WidgetTester>(size);
    else tester_->host().setSize(size, 1.0);
    std::function<void()> copy;
    if (link) copy = [this] { ++copies_; };
    tester_->pumpWidget(views::look_test::lookRoot(
        engine::NotificationListener<CustomerPublishingLocationNotification>(
            {.onNotification =
                 [this](const CustomerPublishingLocationNotification& n) {
                   locations_.push_back(n.location);
                   return true;
                 },
             .child = CustomerPublishing({.projectId = projectId,
                                          .projectName = projectId == "p1" ? "동네 빵집 앱" : "꽃집 예약",
                                          .activeLink = std::move(link),
                                          .onCopy = std::move(copy),
                                          .onOpenLink = [this] { ++opened_; },
                                          .message = std::move(message)})}),
        1.0, size));
    tester_->pumpAndSettle();
  }
  WidgetTester& t() { return *tester_; }
  bool shows(const std::string& text) const { return tester_->exists(find::text(text)); }
  bool copyEnabled() const {
    return static_cast<bool>(tester_->widget<CustomerButton>(byKey("publication.copy")).props.onPressed);
  }
  void expectGolden(const std::string& name) {
    const auto result = t().matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  engine::ReducedMotion::Scope motion_{true};
  std::unique_ptr<WidgetTester> tester_;
  std::vector<CustomerPublishingLocation> locations_;
  int copies_ = 0;
  int opened_ = 0;
};

TEST_F(Publishing, WithoutALinkTheCardAsksForOneAndCopyingIsOff) {
  show(1100, "p1", std::nullopt);
  EXPECT_TRUE(shows("링크를 만들어 주세요"));
  EXPECT_TRUE(shows("닫힘"));
  EXPECT_FALSE(shows("완료"));
  EXPECT_FALSE(copyEnabled());
  // The own-address and store actions are there but disabled.
  EXPECT_FALSE(t().widget<CustomerButton>(byKey("publication.domain")).props.onPressed);
  EXPECT_FALSE(t().widget<CustomerButton>(byKey("publication.store")).props.onPressed);
  EXPECT_TRUE(t().exists(byKey("share.pro-soon")));
  expectGolden("publishing_no_link");
}

TEST_F(Publishing, AnHttpsLinkShowsWithoutItsSchemeAndCopies) {
  show(1100, "p1", "https://tarvik.example/s/Zk3q9", "링크를 복사했어요.");
  EXPECT_TRUE(shows("tarvik.example/s/Zk3q9"));
  EXPECT_FALSE(shows("https://tarvik.example/s/Zk3q9"));
  EXPECT_TRUE(shows("완료"));
  EXPECT_TRUE(shows("링크를 복사했어요."));
  ASSERT_TRUE(copyEnabled());
  t().tap(byKey("publication.copy"));
  t().pumpAndSettle();
  EXPECT_EQ(copies_, 1);
  expectGolden("publishing_link");

  // The link card is one button for assistive technology; the message is a live region.
  const engine::SemanticsNode* card = nullptr;
  const engine::SemanticsNode* live = nullptr;
  const engine::SemanticsNode tree = t().binding().semanticsOwner().tree();
  tree.visit([&](const engine::SemanticsNode& n) {
    if (n.label() == "미리보기 링크 관리") card = &n;
    if (n.properties.liveRegion) live = &n;
  });
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->properties.button);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->label(), "링크를 복사했어요.");
}

TEST_F(Publishing, CardsAndPanelsStackBelowNineHundred) {
  show(900, "p1", std::nullopt);
  EXPECT_DOUBLE_EQ(t().getRect(byKey("publication.link-card")).top, t().getRect(byKey("publication.store-card")).top);
  EXPECT_LT(t().getRect(byKey("publication.link-card")).right, t().getRect(byKey("publication.domain-card")).left);
  show(899, "p1", std::nullopt, std::nullopt, 1300);
  const auto link = t().getRect(byKey("publication.link-card"));
  const auto domain = t().getRect(byKey("publication.domain-card"));
  EXPECT_DOUBLE_EQ(link.left, domain.left);
  EXPECT_DOUBLE_EQ(link.width(), domain.width());
  EXPECT_LT(link.bottom, domain.top);
  EXPECT_LT(t().getRect(byKey("publication.domain")).bottom, t().getRect(byKey("publication.store")).top);
  expectGolden("publishing_narrow");
}

TEST_F(Publishing, EachAppAnnouncesItsOverviewAndTheLinkCardAnnouncesBeforeOpening) {
  show(1100, "p1", std::nullopt);
  ASSERT_EQ(locations_.size(), 1u);
  EXPECT_EQ(locations_[0].projectId, "p1");
  EXPECT_EQ(locations_[0].page, CustomerPublishingPage::overview);
  EXPECT_FALSE(locations_[0].back);

  // Another app: its overview goes out at once.
  show(1100, "p2", std::nullopt);
  ASSERT_EQ(locations_.size(), 2u);
  EXPECT_EQ(locations_[1].projectId, "p2");
  EXPECT_EQ(locations_[1].page, CustomerPublishingPage::overview);
  EXPECT_FALSE(locations_[1].back);
  // The same app again announces nothing new.
  show(1100, "p2", "https://tarvik.example/s/a");
  EXPECT_EQ(locations_.size(), 2u);

  t().tap(byKey("publication.link-card"));
  t().pumpAndSettle();
  ASSERT_EQ(locations_.size(), 3u);
  EXPECT_EQ(locations_[2].projectId, "p2");
  EXPECT_EQ(opened_, 1);
  // The other two cards do nothing.
  t().tap(byKey("publication.domain-card"));
  t().tap(byKey("publication.store-card"));
  t().pumpAndSettle();
  EXPECT_EQ(locations_.size(), 3u);
  EXPECT_EQ(opened_, 1);
}

}  // namespace customer_publishing_test
}  // namespace tarvik
