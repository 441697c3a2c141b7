#include "app/projects/views/deployment_history.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::deployment_history_test {
namespace {

using engine::find::byKey;
using namespace std::chrono_literals;

DateTime at(std::chrono::microseconds offset = {}) {
  return DateTime{Microseconds{std::chrono::seconds(1773057600)} + offset, true};
}

DeploymentHistoryRecord record(std::int64_t id, DeploymentEnvironment environment, std::optional<std::string> state,
                               DateTime createdAt, nlohmann::ordered_json payload = nlohmann::ordered_json::object()) {
  DeploymentHistoryRecord r;
  r.deploymentId = id;
  r.requestId = "req-" + std::to_string(id);
  r.sha = "abcdef0123456789abcdef0123456789abcdef0" + std::to_string(id % 10);
  r.environment = environment;
  r.actor = "kim";
  r.createdAt = createdAt;
  r.state = std::move(state);
  r.payload = std::move(payload);
  return r;
}

TEST(DeploymentRecordState, RollbackErrorAndFailureReadApart) {
  const std::vector<std::tuple<std::optional<std::string>, nlohmann::ordered_json, DeploymentRecordState>> cases{
      {"failure", {{"rollback_verified", true}}, {"롤백됨", false, false}},
      {"failure", {{"rollback_verified", "true"}}, {"실패", false, true}},
      {"failure", nlohmann::ordered_json::object(), {"실패", false, true}},
      {"success", nlohmann::ordered_json::object(), {"성공", true, false}},
      {"error", nlohmann::ordered_json::object(), {"실패", false, false}},
      {"queued", nlohmann::ordered_json::object(), {"진행 중", false, false}},
      {"in_progress", nlohmann::ordered_json::object(), {"진행 중", false, false}},
      {"inactive", nlohmann::ordered_json::object(), {"미확인", false, false}},
      {std::nullopt, nlohmann::ordered_json::object(), {"미확인", false, false}},
  };
  for (const auto& [state, payload, want] : cases) {
    EXPECT_EQ(deploymentRecordState(record(1, DeploymentEnvironment::staging, state, at(), payload)), want)
        << state.value_or("none") << payload.dump();
  }
}

std::vector<ProjectDeploymentSnapshot> apps() {
  ProjectDeploymentSnapshot shop;
  shop.project.name = "Shop";
  shop.project.path = "/p/shop";
  shop.catalog = DeploymentCatalogSnapshot{
      .versions = {DeploymentVersion{.label = "v1.4.0", .sha = "abcdef0123456789abcdef0123456789abcdef01"}},
      .history = {record(1, DeploymentEnvironment::production, "success", at(-90min)),
                  record(2, DeploymentEnvironment::development, "error", at(-3h)),
                  record(3, DeploymentEnvironment::production, "failure", at(-26h), {{"rollback_verified", true}})}};
  ProjectDeploymentSnapshot blog;
  blog.project.name = "Blog";
  blog.project.path = "/p/blog";
  blog.catalog = DeploymentCatalogSnapshot{
      .versions = {}, .history = {record(7, DeploymentEnvironment::staging, "in_progress", at(-2min))}};
  ProjectDeploymentSnapshot bare;
  bare.project.name = "Bare";
  bare.project.path = "/p/bare";
  return {shop, blog, bare};
}

std::vector<std::int64_t> idsOf(const std::vector<DeploymentHistoryRow>& rows) {
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) ids.push_back(row.record->deploymentId);
  return ids;
}

TEST(DeploymentHistoryRows, FilteredNewestFirstAndOnlyTheProjectsOwn) {
  const auto snapshots = apps();
  EXPECT_EQ(idsOf(deploymentHistoryRows(snapshots, std::nullopt, "all")), (std::vector<std::int64_t>{7, 1, 2, 3}));
  EXPECT_EQ(idsOf(deploymentHistoryRows(snapshots, std::nullopt, "production")), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(idsOf(deploymentHistoryRows(snapshots, std::nullopt, "staging")), (std::vector<std::int64_t>{7}));
  EXPECT_EQ(idsOf(deploymentHistoryRows(snapshots, "/p/shop", "all")), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(deploymentHistoryRows(snapshots, "/p/bare", "all").empty());
  EXPECT_EQ(deploymentRecordVersion(snapshots[0], snapshots[0].catalog->history.front()), "v1.4.0");
  EXPECT_EQ(deploymentRecordVersion(snapshots[1], snapshots[1].catalog->history.front()), "abcdef0");
}

struct HistoryHarness {
  explicit HistoryHarness(engine::Size size) : t(size), size(size) {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
  }
  void show(DeploymentHistoryList::Props props) {
    props.onOpen = [this](const ProjectDeploymentSnapshot& s, const DeploymentHistoryRecord& r) {
      opened.emplace_back(s.project.path, r.deploymentId);
    };
    props.onFilterChanged = [this](std::string value) { filters.push_back(value); };
    props.now = [] { return at(); };
    t.pumpWidget(views::look_test::lookPage(
        engine::SizedBox({.width = size.width - 32, .height = size.height - 32, .child = DeploymentHistoryList(props)}),
        1.0, size));
    t.pump();
  }
  bool rowEnabled(const std::string& path, int id) {
    return t.widget<kit::Clickable>(byKey(engine::ValueKey("deployment.history." + path + "." + std::to_string(id))))
        .props.enabled;
  }
  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester t;
  engine::Size size;
  std::vector<std::pair<std::string, std::int64_t>> opened;
  std::vector<std::string> filters;
};

TEST(DeploymentHistoryList, AllProjectsRowsDetailsAndTheFilter) {
  HistoryHarness h({960, 420});
  h.show({.snapshots = apps()});
  EXPECT_TRUE(h.t.exists(engine::find::text("kim · 1시간 전")));
  EXPECT_TRUE(h.t.exists(byKey(engine::ValueKey(std::string("deployment.history.details./p/shop.1")))));
  EXPECT_FALSE(h.t.exists(byKey(engine::ValueKey(std::string("deployment.history.details./p/shop.3")))));
  views::look_test::expectLookGolden(h.t, "deployment_history_all", 1.0);
  h.t.tap(byKey(engine::ValueKey(std::string("deployment.history./p/shop.3"))));
  h.t.tap(byKey(engine::ValueKey(std::string("deployment.history.details./p/shop.1"))));
  h.t.tap(byKey(engine::ValueKey(std::string("deployment.history.filter.production"))));
  EXPECT_EQ(h.opened, (std::vector<std::pair<std::string, std::int64_t>>{{"/p/shop", 3}, {"/p/shop", 1}}));
  EXPECT_EQ(h.filters, (std::vector<std::string>{"production"}));

  // While the controller works nothing opens.
  h.show({.snapshots = apps(), .busy = true});
  EXPECT_FALSE(h.rowEnabled("/p/shop", 3));
  EXPECT_FALSE(static_cast<bool>(
      h.t.widget<views::TarvikButton>(byKey(engine::ValueKey(std::string("deployment.history.details./p/shop.1"))))
          .props.onPressed));
}

TEST(DeploymentHistoryList, OneProjectWithItsNewButtonAndTheEmptyList) {
  HistoryHarness h({760, 360});
  int created = 0;
  h.show({.snapshots = apps(), .projectPath = std::string("/p/shop"), .onNewDeployment = [&] { ++created; }});
  views::look_test::expectLookGolden(h.t, "deployment_history_project", 1.0);
  h.t.tap(byKey(engine::ValueKey(std::string("deployment.project.new"))));
  EXPECT_EQ(created, 1);
  h.show({.snapshots = apps(), .busy = true, .projectPath = std::string("/p/shop"), .onNewDeployment = [&] { ++created; }});
  EXPECT_FALSE(static_cast<bool>(
      h.t.widget<views::TarvikButton>(byKey(engine::ValueKey(std::string("deployment.project.new")))).props.onPressed));
  h.show({.snapshots = apps(), .projectPath = std::string("/p/bare")});
  EXPECT_TRUE(h.t.exists(engine::find::text("확인된 배포 기록이 없어요.")));
}

}  // namespace
}  // namespace tarvik::deployment_history_test
