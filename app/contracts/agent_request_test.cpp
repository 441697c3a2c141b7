#include "app/contracts/agent_request.hpp"
#include "app/contracts/agent_runtime.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tarvik {
namespace {

class RecordingReadRequest : public AgentRequestSettlement<FileReadRequested> {
 public:
  using AgentRequestSettlement::AgentRequestSettlement;
  std::vector<std::string> delivered;

 protected:
  void deliverResult(FileReadResult result) override { delivered.push_back("result:" + result.text); }
  void deliverError(const AgentRequestError& error) override { delivered.push_back(error.toString()); }
};

TEST(AgentRequest, SettlesAtMostOnce) {
  RecordingReadRequest failedFirst("req-1", "lib/a.dart");
  EXPECT_FALSE(failedFirst.isSettled());
  failedFirst.fail(AgentRequestError(AgentRequestErrorCode::refused, "denied"));
  failedFirst.complete(FileReadResult{"text"});
  failedFirst.fail(AgentRequestError(AgentRequestErrorCode::hostFailure, "again"));
  EXPECT_TRUE(failedFirst.isSettled());
  EXPECT_EQ(failedFirst.delivered, std::vector<std::string>{"AgentRequestError(refused: denied)"});

  RecordingReadRequest completedFirst("req-2", "a");
  completedFirst.complete(FileReadResult{"text"});
  completedFirst.fail(AgentRequestError(AgentRequestErrorCode::refused, "late"));
  EXPECT_EQ(completedFirst.delivered, std::vector<std::string>{"result:text"});
}

TEST(AgentRequest, ConstructionChecksItsFields) {
  EXPECT_THROW(RecordingReadRequest("req-1", ""), platform::ArgumentError);
  EXPECT_THROW(RecordingReadRequest("req-1", std::string("a\0b", 3)), platform::ArgumentError);
  EXPECT_THROW(RecordingReadRequest("", "a"), platform::ArgumentError);
  struct Command : AgentRequestSettlement<CommandRequested> {
    using AgentRequestSettlement::AgentRequestSettlement;
    void deliverResult(CommandResult) override {}
    void deliverError(const AgentRequestError&) override {}
  };
  EXPECT_THROW(Command("req-1", {}), platform::ArgumentError);
  EXPECT_THROW(Command("req-1", {"", "x"}), platform::ArgumentError);
  EXPECT_THROW(Command("req-1", {"git", std::string("a\0", 2)}), platform::ArgumentError);
  EXPECT_EQ(Command("req-1", {"git", ""}).argv().size(), 2u);
}

TEST(AgentRequest, ErrorsCompareByClassCodeAndMessage) {
  const AgentRequestError refused(AgentRequestErrorCode::refused, "x");
  EXPECT_EQ(refused, AgentRequestError(AgentRequestErrorCode::refused, "x"));
  EXPECT_NE(refused, AgentRequestError(AgentRequestErrorCode::unsupported, "x"));
  const auto cause = std::make_exception_ptr(std::runtime_error("disk full"));
  const FileEditFailedError failed(DeleteFileOperation{"a"}, cause);
  EXPECT_EQ(failed.code(), AgentRequestErrorCode::hostFailure);
  EXPECT_EQ(failed.message(), "FileEditFailedError(DeleteFileOperation(a)): disk full");
  EXPECT_EQ(failed, FileEditFailedError(DeleteFileOperation{"a"}, cause));
  EXPECT_NE(failed, FileEditFailedError(DeleteFileOperation{"b"}, cause));
  EXPECT_NE(failed, AgentRequestError(failed.code(), failed.message()));  // another class
  EXPECT_EQ(std::hash<AgentRequestError>{}(failed), std::hash<AgentRequestError>{}(FileEditFailedError(DeleteFileOperation{"a"}, cause)));
  EXPECT_EQ((AgentProvider{"tarvik", "Tarvik AI", AgentBackendKind::tarvikAgent, ""}.toString()),
            "AgentProvider(tarvik, tarvikAgent)");
}

}  // namespace
}  // namespace tarvik
