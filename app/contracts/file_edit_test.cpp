#include "app/contracts/applied_edit.hpp"
#include "app/contracts/apply_file_edit_use_case.hpp"
#include "app/contracts/edit_lease.hpp"
#include "app/contracts/file_edit_context.hpp"
#include "app/contracts/file_edit_result.hpp"
#include "app/contracts/path_observation.hpp"
#include "app/contracts/test_file_protection.hpp"
#include "app/contracts/testing/contract_fakes.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_set>

namespace tarvik {
namespace {

using platform::ArgumentError;

TEST(FileEditContracts, PrintedForms) {
  const std::string hash = "sha256:" + std::string(64, 'a');
  const AppliedEdit created{"snap-1", "lib/a.dart", std::nullopt, std::nullopt, hash, 4, 0};
  EXPECT_EQ(toString(FileEditOperation(WriteFileOperation{"lib/a.dart", "hello"})), "WriteFileOperation(lib/a.dart, 5 bytes)");
  EXPECT_EQ(toString(FileEditOperation(DeleteFileOperation{"a"})), "DeleteFileOperation(a)");
  EXPECT_EQ(toString(FileEditOperation(RenameFileOperation{"a", "b"})), "RenameFileOperation(a → b)");
  EXPECT_EQ(FileEditContext("task-1").toString(), "FileEditContext(task=task-1, attempt=0)");
  EXPECT_EQ(FileEditContext("task-1", "s-9").toString(), "FileEditContext(task=task-1, attempt=0, session=s-9)");
  EXPECT_EQ(created.toString(), "AppliedEdit(snap-1, lib/a.dart, create, seq=4, attempt=0)");
  EXPECT_EQ(toString(FileEditResult(FileEditApplied{{created, created}})), "FileEditApplied(2건)");
  EXPECT_EQ(toString(FileEditResult(FileEditHeldForApproval{{"a", "b"}, "why"})), "FileEditHeldForApproval(a, b)");
  EXPECT_EQ(toString(FileEditResult(FileEditRejected{FileEditRejection::samePath, "same", "x"})),
            "FileEditRejected(samePath @ x: same)");
  EXPECT_EQ(toString(FileEditResult(FileEditConflict{FileEditConflictKind::rollbackInProgress, "busy", "y"})),
            "FileEditConflict(rollbackInProgress @ y: busy)");
  EXPECT_EQ((PathObservation{hash, true, "snap-1"}.toString()), "PathObservation(" + hash + ", last=snap-1)");
  EXPECT_EQ((PathObservation{std::nullopt, true, std::nullopt}.toString()), "PathObservation(부재, last=없음)");
  EXPECT_EQ((PathObservation{hash, false, std::nullopt}.toString()), "PathObservation(정규 파일 아님, last=없음)");
  const EditLease lease("t", "s", std::chrono::sys_days{std::chrono::year{2025} / 1 / 2} + std::chrono::hours{3} +
                                      std::chrono::milliseconds{4005});
  EXPECT_EQ(lease.toString(), "EditLease(task=t, session=s, at=2025-01-02 03:00:04.005Z)");
  EXPECT_EQ(std::string(EditLeaseRevokedException({"a", "b"}, "t", "session ended").what()),
            "EditLeaseRevokedException(a, b, task=t): session ended");
  EXPECT_EQ(platform::enumToString(FileEditRejection::tarvikInternalPath), "FileEditRejection.tarvikInternalPath");
}

TEST(FileEditContracts, AppliedEditKindAndIdentity) {
  const std::string h1 = "sha256:" + std::string(64, '1');
  const std::string h2 = "sha256:" + std::string(64, '2');
  EXPECT_EQ((AppliedEdit{"s", "b", "a", std::nullopt, std::nullopt}.kind()), EditSnapshotKind::rename);
  EXPECT_EQ((AppliedEdit{"s", "b", std::nullopt, std::nullopt, h1}.kind()), EditSnapshotKind::create);
  EXPECT_EQ((AppliedEdit{"s", "b", std::nullopt, h1, std::nullopt}.kind()), EditSnapshotKind::delete_);
  EXPECT_EQ((AppliedEdit{"s", "b", std::nullopt, h1, h2}.kind()), EditSnapshotKind::modify);
  EXPECT_EQ(platform::enumToString(EditSnapshotKind::delete_), "EditSnapshotKind.delete");
  // Equal by snapshot id alone.
  const AppliedEdit a{"snap", "x", std::nullopt, h1, h2, 1};
  const AppliedEdit b{"snap", "y", std::nullopt, std::nullopt, h2, 2};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<AppliedEdit>{}(a), std::hash<AppliedEdit>{}(b));
  EXPECT_EQ(FileEditResult(FileEditApplied{{a}}), FileEditResult(FileEditApplied{{b}}));
  // Operations: same kind and fields; writes compare their bytes.
  EXPECT_NE(FileEditOperation(WriteFileOperation{"p", "1"}), FileEditOperation(WriteFileOperation{"p", "2"}));
  EXPECT_NE(FileEditOperation(DeleteFileOperation{"p"}), FileEditOperation(WriteFileOperation{"p", ""}));
  EXPECT_EQ(std::unordered_set<FileEditOperation>({RenameFileOperation{"a", "b"}, RenameFileOperation{"a", "b"}}).size(), 1u);
}

TEST(FileEditContracts, RequiredIdentifiersAreRefused) {
  const auto now = std::chrono::system_clock::now();
  const auto refusal = [](auto build) -> std::pair<std::string, std::string> {
    try {
      build();
    } catch (const ArgumentError& e) {
      return {e.name(), e.message()};
    }
    return {};
  };
  using Refusal = std::pair<std::string, std::string>;
  EXPECT_EQ(refusal([] { FileEditContext(""); }), Refusal("taskId", "비어 있을 수 없다"));
  EXPECT_EQ(refusal([&] { EditLease("", "", now); }), Refusal("ownerTaskId", "비어 있을 수 없다"));
  EXPECT_EQ(refusal([&] { EditLease("t", "", now); }),
            Refusal("ownerSessionId", "비어 있을 수 없다 — 세션이 끝날 때 그 세션의 리스를 찾아 푸는 열쇠다"));
}

TEST(TestFileProtection, TestPaths) {
  for (const auto& [path, isTest] : std::vector<std::pair<std::string, bool>>{
           {"test/a_test.txt", true},
           {"lib/test", false},
           {"test", false},
           {"./app/integration_test/x.txt", true},
           {"Test/a.txt", false},
           {"packages\\ui\\widgetbook\\main.dart", true},
           {"//test//./a.dart", true},
           {"lib/testing/a.dart", false},
       }) {
    EXPECT_EQ(TestFileProtection::isTestPath(path), isTest) << path;
  }
}

TEST(TestFileProtection, OnlyChangesToExistingTestFilesAreHeld) {
  const auto existing = [](const std::string& path) { return path == "test/a_test.dart"; };
  const auto held = [&](FileEditOperation op) { return TestFileProtection::holdIfProtected(op, existing); };
  EXPECT_EQ(held(WriteFileOperation{"test/a_test.dart", "x"}),
            (FileEditHeldForApproval{{"test/a_test.dart"},
                                     "기존 테스트 파일의 변경은 사람의 명시적 승인 없이 적용되지 않는다 "
                                     "(변경의 성격은 판정하지 않는다)"}));
  EXPECT_TRUE(held(DeleteFileOperation{"test/a_test.dart"}));
  EXPECT_TRUE(held(RenameFileOperation{"test/a_test.dart", "lib/a.dart"}));
  EXPECT_FALSE(held(WriteFileOperation{"test/new_test.dart", "x"}));               // creating one is free
  EXPECT_FALSE(held(RenameFileOperation{"lib/a.dart", "test/a_test.dart"}));       // only the source counts
  EXPECT_FALSE(held(WriteFileOperation{"lib/a.dart", "x"}));
}

/// A request that records its outcome; `throwOnDelivery` makes delivery fail.
class RecordingEditRequest : public AgentRequestSettlement<FileEditRequested> {
 public:
  using AgentRequestSettlement::AgentRequestSettlement;
  std::vector<FileEditResult> results;
  std::vector<std::string> errors;
  std::vector<bool> errorIsFileEditFailed;
  bool throwOnDelivery = false;

 protected:
  void deliverResult(FileEditResult result) override {
    results.push_back(std::move(result));
    if (throwOnDelivery) throw std::runtime_error("delivery failed");
  }
  void deliverError(const AgentRequestError& error) override {
    errors.push_back(error.toString());
    errorIsFileEditFailed.push_back(dynamic_cast<const FileEditFailedError*>(&error) != nullptr);
    if (throwOnDelivery) throw std::runtime_error("delivery failed");
  }
};

class ApplyFileEditUseCaseTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingEditRequest> request(FileEditOperation op) {
    return std::make_shared<RecordingEditRequest>("req-1", std::move(op));
  }
  FileEditResult run(std::shared_ptr<RecordingEditRequest> r) { return loop.runUntilComplete(useCase.call(r, context)); }

  platform::EventLoop loop;
  testing::FakeWorkspaceFileGate gate;
  testing::FakeEditLockRegistry leases;
  ApplyFileEditUseCase useCase{gate, leases};
  FileEditContext context{"task-1", "session-1"};
};

TEST_F(ApplyFileEditUseCaseTest, LeasesThePathsThenAppliesAndCompletes) {
  auto rename = request(RenameFileOperation{"lib/old.dart", "lib/new.dart"});
  const FileEditResult applied = FileEditApplied{{AppliedEdit{"snap-1", "lib/new.dart", "lib/old.dart"}}};
  gate.answer = [&](auto&, auto&) { return applied; };
  EXPECT_EQ(run(rename), applied);
  ASSERT_EQ(leases.calls.size(), 1u);
  EXPECT_EQ(leases.calls[0].first, (std::vector<std::string>{"lib/old.dart", "lib/new.dart"}));
  EXPECT_EQ(leases.calls[0].second, context);
  ASSERT_EQ(gate.calls.size(), 1u);
  EXPECT_EQ(gate.calls[0].first, FileEditOperation(RenameFileOperation{"lib/old.dart", "lib/new.dart"}));
  EXPECT_EQ(rename->results, std::vector<FileEditResult>{applied});
  EXPECT_TRUE(rename->isSettled());

  run(request(DeleteFileOperation{"a.txt"}));
  EXPECT_EQ(leases.calls[1].first, std::vector<std::string>{"a.txt"});
}

TEST_F(ApplyFileEditUseCaseTest, HeldRejectedAndConflictCompleteTheRequest) {
  for (const FileEditResult& answer : {
           FileEditResult(FileEditHeldForApproval{{"test/a.dart"}, std::string(TestFileProtection::kHeldReason)}),
           FileEditResult(FileEditRejected{FileEditRejection::tarvikInternalPath, "no", ".tarvik/x"}),
           FileEditResult(FileEditConflict{FileEditConflictKind::recoveryPending, "later", "a"}),
       }) {
    gate.answer = [&](auto&, auto&) { return answer; };
    auto r = request(WriteFileOperation{"a", "x"});
    EXPECT_EQ(run(r), answer);
    EXPECT_EQ(r->results, std::vector<FileEditResult>{answer});
    EXPECT_TRUE(r->errors.empty());
  }
}

TEST_F(ApplyFileEditUseCaseTest, AnExceptionFailsTheRequestAndReachesTheCaller) {
  gate.answer = [](auto&, auto&) -> FileEditResult { throw platform::StateError("Unreviewed operation"); };
  auto r = request(WriteFileOperation{"lib/a.dart", "abc"});
  try {
    run(r);
    FAIL() << "no exception";
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.code(), "Unreviewed operation");
  }
  ASSERT_EQ(r->errors.size(), 1u);
  EXPECT_TRUE(r->errorIsFileEditFailed[0]);
  EXPECT_EQ(r->errors[0],
            "AgentRequestError(hostFailure: FileEditFailedError(WriteFileOperation(lib/a.dart, 3 bytes)): Bad state: "
            "Unreviewed operation)");
  EXPECT_TRUE(r->results.empty());

  // A refusal of the lease registry fails the request the same way; the gate is not asked.
  leases.refuseWith = std::make_exception_ptr(EditLeaseRevokedException({"a"}, "task-1", "session ended"));
  gate.calls.clear();
  auto revoked = request(WriteFileOperation{"a", ""});
  EXPECT_THROW(run(revoked), EditLeaseRevokedException);
  EXPECT_TRUE(gate.calls.empty());
  EXPECT_EQ(revoked->errors.size(), 1u);
}

TEST_F(ApplyFileEditUseCaseTest, ASettledRequestKeepsItsFirstOutcomeAndSettlingErrorsAreSwallowed) {
  auto early = request(WriteFileOperation{"a", "x"});
  early->fail(AgentRequestError(AgentRequestErrorCode::refused, "stopped"));
  EXPECT_EQ(run(early), FileEditResult(FileEditApplied{}));
  EXPECT_TRUE(early->results.empty());
  EXPECT_EQ(early->errors, std::vector<std::string>{"AgentRequestError(refused: stopped)"});

  auto throwing = request(WriteFileOperation{"a", "x"});
  throwing->throwOnDelivery = true;
  EXPECT_EQ(run(throwing), FileEditResult(FileEditApplied{}));
  EXPECT_TRUE(throwing->isSettled());

  gate.answer = [](auto&, auto&) -> FileEditResult { throw std::logic_error("gate broke"); };
  auto throwingOnFail = request(WriteFileOperation{"a", "x"});
  throwingOnFail->throwOnDelivery = true;
  EXPECT_THROW(run(throwingOnFail), std::logic_error);  // the gate's error, not the delivery's
}

/// Wraps an inner request the way the edit bridge does: same id and settled state,
/// settlement forwarded.
class WrappingRequest : public FileEditRequested {
 public:
  explicit WrappingRequest(std::shared_ptr<FileEditRequested> inner)
      : FileEditRequested(inner->requestId(), inner->operation()), inner_(std::move(inner)) {}
  const std::string& requestId() const override { return inner_->requestId(); }
  bool isSettled() const override { return inner_->isSettled(); }
  void complete(FileEditResult result) override { inner_->complete(std::move(result)); }
  void fail(const AgentRequestError& error) override { inner_->fail(error); }

 private:
  std::shared_ptr<FileEditRequested> inner_;
};

TEST_F(ApplyFileEditUseCaseTest, CompletingAWrappedRequestSettlesTheInnerOnce) {
  auto inner = request(WriteFileOperation{"a", "x"});
  auto wrapper = std::make_shared<WrappingRequest>(inner);
  EXPECT_FALSE(wrapper->isSettled());
  loop.runUntilComplete(useCase.call(wrapper, context));
  EXPECT_TRUE(inner->isSettled());
  EXPECT_TRUE(wrapper->isSettled());
  wrapper->fail(AgentRequestError(AgentRequestErrorCode::hostFailure, "late"));
  EXPECT_EQ(inner->results.size(), 1u);
  EXPECT_TRUE(inner->errors.empty());
}

}  // namespace
}  // namespace tarvik
