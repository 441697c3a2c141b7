#include "app/projects/deployment_models.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

const std::string kSha(40, 'a');
const std::string kOtherSha(40, 'b');
const std::string kDigest = "sha256:" + std::string(64, 'c');
const std::string kOtherDigest = "sha256:" + std::string(64, 'd');

DeploymentIntentFields baseFields() {
  return DeploymentIntentFields{
      .requestId = "req_0123456789abcdefghij",
      .connection = DeploymentConnection("acme/shop", "deploy.yml", "main"),
      .environment = DeploymentEnvironment::staging,
      .sourceSha = kSha,
      .workflowSha = kOtherSha,
      .createdAt = parseIsoDateTime("2025-04-01T09:30:00.123456+09:00"),
      .sourceArtifactDigest = {},
      .expectedActiveSha = {},
      .expectedActiveDigest = {},
      .note = {},
  };
}

DeploymentFailureKind kindOf(const std::function<void()>& make) {
  try {
    make();
  } catch (const DeploymentFailure& failure) {
    return failure.kind();
  }
  return DeploymentFailureKind::closed;  // stands for "accepted" in the tables below
}

TEST(DeploymentIntent, ConstructionRules) {
  struct Case {
    const char* what;
    std::function<void(DeploymentIntentFields&)> change;
    bool accepted;
  };
  const std::vector<Case> cases{
      {"base", [](auto&) {}, true},
      {"short request id", [](auto& f) { f.requestId = "short"; }, false},
      {"request id with dot", [](auto& f) { f.requestId = "req.0123456789abcdefghij"; }, false},
      {"upper-case sha", [](auto& f) { f.sourceSha = std::string(39, 'a') + "A"; }, false},
      {"39 digits", [](auto& f) { f.sourceSha = std::string(39, 'a'); }, false},
      {"41 digits", [](auto& f) { f.workflowSha = std::string(41, 'a'); }, false},
      {"rollback without digest", [](auto& f) { f.operation = DeploymentOperation::rollback; }, false},
      {"rollback with digest",
       [](auto& f) {
         f.operation = DeploymentOperation::rollback;
         f.sourceArtifactDigest = kDigest;
       },
       true},
      {"bad digest", [](auto& f) { f.sourceArtifactDigest = "sha256:" + std::string(64, 'C'); }, false},
      {"expected sha alone", [](auto& f) { f.expectedActiveSha = kSha; }, false},
      {"expected digest alone", [](auto& f) { f.expectedActiveDigest = kDigest; }, false},
      {"note of 1000", [](auto& f) { f.note = std::string(1000, 'n'); }, true},
      {"note of 1000 Hangul", [](auto& f) {
         for (int i = 0; i < 1000; ++i) f.note += "가";
       }, true},
      {"note of 1001", [](auto& f) { f.note = std::string(1001, 'n'); }, false},
      {"note with NUL", [](auto& f) { f.note = std::string("a\0b", 3); }, false},
  };
  for (const auto& c : cases) {
    auto fields = baseFields();
    c.change(fields);
    const auto kind = kindOf([&] { DeploymentIntent intent(fields); });
    EXPECT_EQ(kind == DeploymentFailureKind::closed, c.accepted) << c.what;
    if (!c.accepted) {
      EXPECT_EQ(kind, DeploymentFailureKind::invalid) << c.what;
    }
  }
}

TEST(DeploymentIntent, JsonRoundTripIsStable) {
  auto fields = baseFields();
  fields.expectedActiveSha = kOtherSha;
  fields.expectedActiveDigest = kOtherDigest;
  fields.note = "첫 배포";
  const DeploymentIntent intent(fields);
  const auto text = intent.toJson().dump();
  EXPECT_EQ(text.substr(0, 60), R"({"schema":1,"requestId":"req_0123456789abcdefghij","reposito)");
  EXPECT_NE(text.find(R"("createdAt":"2025-04-01T00:30:00.123456Z")"), std::string::npos);
  EXPECT_EQ(DeploymentIntent::fromJson(Json::parse(text)).toJson().dump(), text);
}

TEST(DeploymentIntent, FromJsonDefaultsAndRefusals) {
  auto json = DeploymentIntent(baseFields()).toJson();
  json.erase("automaticRollback");
  json.erase("firstDeployment");
  const auto read = DeploymentIntent::fromJson(json);
  EXPECT_TRUE(read.automaticRollback());
  EXPECT_FALSE(read.firstDeployment());
  for (auto [key, value] : {std::pair<const char*, Json>{"schema", 2}, {"schema", "1"}, {"environment", "qa"},
                            {"createdAt", "yesterday"}, {"repository", "acme"}, {"note", nullptr},
                            {"automaticRollback", "true"}}) {
    auto broken = DeploymentIntent(baseFields()).toJson();
    broken[key] = value;
    EXPECT_EQ(kindOf([&] { DeploymentIntent::fromJson(broken); }), DeploymentFailureKind::invalid) << key;
  }
}

TEST(DeploymentIntent, DispatchBodyOfAFirstDeployment) {
  auto fields = baseFields();
  fields.firstDeployment = true;
  EXPECT_EQ(DeploymentIntent(fields).dispatchBody().dump(),
            R"({"ref":"main","inputs":{"request_id":"req_0123456789abcdefghij","environment":"staging",)"
            R"("source_sha":")" + kSha + R"(","expected_workflow_sha":")" + kOtherSha +
                R"(","operation":"deploy","artifact_digest":"build","expected_active_revision":"none",)"
                R"("expected_active_digest":"none","note":"","automatic_rollback":true}})");
  fields.sourceArtifactDigest = kDigest;
  EXPECT_EQ(DeploymentIntent(fields).dispatchBody()["inputs"]["artifact_digest"], kDigest);
  EXPECT_EQ(DeploymentIntent(fields).runTitle(), "tarvik-deploy:req_0123456789abcdefghij");
}

class DeploymentOutcomeTest : public ::testing::Test {
 protected:
  DeploymentObservation observation(DeploymentIntentFields fields, std::string conclusion) {
    const auto now = parseIsoDateTime("2025-04-01T10:00:00Z");
    DeploymentObservation o{
        .intent = DeploymentIntent(std::move(fields)),
        .run = {.id = 7, .runAttempt = 1, .status = "completed", .conclusion = conclusion, .actorLogin = "kim",
                .createdAt = now, .htmlUrl = "https://github.com/acme/shop/actions/runs/7"},
        .phases = {},
        .receipt = DeploymentReceipt{kDigest, kSha, kDigest, true, false},
        .release = DeploymentReleaseObservation{"ACME/shop", DeploymentEnvironment::staging, "req_0123456789abcdefghij",
                                                kSha, kDigest, true, now, "https://shop.example.com"},
        .observedAt = now,
    };
    for (auto phase : {DeploymentPhase::build, DeploymentPhase::check, DeploymentPhase::upload,
                       DeploymentPhase::switchTraffic, DeploymentPhase::health}) {
      o.phases[phase] = {phase, "completed", "success", std::nullopt, std::nullopt};
    }
    return o;
  }
};

TEST_F(DeploymentOutcomeTest, EvidenceDecides) {
  auto proven = observation(baseFields(), "success");
  EXPECT_EQ(proven.outcome(), DeploymentOutcome::succeeded);

  auto running = proven;
  running.run.status = "in_progress";
  EXPECT_EQ(running.outcome(), DeploymentOutcome::running);

  auto noReceipt = proven;
  noReceipt.receipt.reset();
  EXPECT_EQ(noReceipt.outcome(), DeploymentOutcome::awaitingEvidence);

  auto stale = proven;
  stale.observedAt.instant += std::chrono::seconds(31);
  EXPECT_EQ(stale.outcome(), DeploymentOutcome::awaitingEvidence);
  stale.observedAt.instant -= std::chrono::seconds(1);
  EXPECT_EQ(stale.outcome(), DeploymentOutcome::succeeded);

  for (auto [conclusion, want] : {std::pair{"timed_out", DeploymentOutcome::failed},
                                  {"startup_failure", DeploymentOutcome::awaitingEvidence},
                                  {"cancelled", DeploymentOutcome::cancelled},
                                  {"action_required", DeploymentOutcome::failed}}) {
    auto o = noReceipt;
    o.run.conclusion = conclusion;
    EXPECT_EQ(o.outcome(), want) << conclusion;
  }

  auto skippedBuild = proven;
  skippedBuild.phases[DeploymentPhase::build].conclusion = "skipped";
  EXPECT_EQ(skippedBuild.outcome(), DeploymentOutcome::awaitingEvidence);
}

TEST_F(DeploymentOutcomeTest, RollbacksAndRolledBack) {
  auto fields = baseFields();
  fields.operation = DeploymentOperation::rollback;
  fields.sourceArtifactDigest = kDigest;
  auto rollback = observation(fields, "success");
  for (auto phase : {DeploymentPhase::build, DeploymentPhase::check, DeploymentPhase::upload}) {
    rollback.phases[phase].conclusion = "skipped";
  }
  EXPECT_EQ(rollback.outcome(), DeploymentOutcome::succeeded);

  auto withExpected = baseFields();
  withExpected.expectedActiveSha = kOtherSha;
  withExpected.expectedActiveDigest = kOtherDigest;
  auto rolledBack = observation(withExpected, "failure");
  rolledBack.receipt = DeploymentReceipt{kDigest, kOtherSha, kOtherDigest, false, true};
  rolledBack.release->sourceSha = kOtherSha;
  rolledBack.release->artifactDigest = kOtherDigest;
  rolledBack.phases[DeploymentPhase::health].conclusion = "failure";
  rolledBack.phases[DeploymentPhase::rollback] = {DeploymentPhase::rollback, "completed", "success", {}, {}};
  EXPECT_EQ(rolledBack.outcome(), DeploymentOutcome::rolledBack);

  auto first = rolledBack;
  first.intent = DeploymentIntent(baseFields());
  EXPECT_EQ(first.outcome(), DeploymentOutcome::failed);
}

TEST(DeploymentConnectionTest, ShapeTable) {
  struct Case {
    const char* repository;
    const char* file;
    std::string ref;
    bool accepted;
  };
  for (const auto& c : std::vector<Case>{{"my_org.x/app-1.2", "deploy.yaml", std::string(200, 'r'), true},
                                         {".org/app", "deploy.yml", "main", false},
                                         {"org/.app", "deploy.yml", "main", false},
                                         {"org/app/x", "deploy.yml", "main", false},
                                         {"orgapp", "deploy.yml", "main", false},
                                         {"org/my app", "deploy.yml", "main", false},
                                         {"org/app", "deploy.json", "main", false},
                                         {"org/app", "ci/deploy.yml", "main", false},
                                         {"org/app", "deploy.yml", std::string(201, 'r'), false},
                                         {"org/app", "deploy.yml", "", false},
                                         {"org/app", "deploy.yml", "my branch", false}}) {
    const auto kind = kindOf([&] { DeploymentConnection connection(c.repository, c.file, c.ref); });
    EXPECT_EQ(kind == DeploymentFailureKind::closed, c.accepted) << c.repository << " " << c.file << " " << c.ref;
  }
  EXPECT_EQ(DeploymentConnection("acme/shop", "d.yml", "main").apiPath(),
            (std::vector<std::string>{"repos", "acme", "shop"}));
  EXPECT_EQ(DeploymentFailure(DeploymentFailureKind::uncertain).toString(), "DeploymentFailure(uncertain)");
}

}  // namespace
}  // namespace tarvik
