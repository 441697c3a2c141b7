#include "app/agent/agent_tools.hpp"
#include "app/agent/reviewed_request.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(InProcessRequests, SettleOnceAndForwardThroughAReviewedWrapper) {
  platform::EventLoop loop;
  ToolResultSink readSink("c1");
  InProcessFileReadRequest read("req-1", "a.txt", readSink);
  read.complete(FileReadResult{"본문"});
  read.fail(AgentRequestError(AgentRequestErrorCode::refused, "late"));
  EXPECT_EQ(loop.runUntilComplete(readSink.outcome()), (LlmToolOutcome{"c1", "본문", false}));

  ToolResultSink editSink("c2");
  auto edit = std::make_shared<InProcessFileEditRequest>("req-2", DeleteFileOperation{"b.txt"}, editSink);
  ReviewedFileEditRequest reviewed(edit, DeleteFileOperation{"b.txt"});
  EXPECT_EQ(reviewed.requestId(), "req-2");
  reviewed.fail(FileEditFailedError(DeleteFileOperation{"b.txt"}, std::make_exception_ptr(std::runtime_error("disk"))));
  EXPECT_TRUE(edit->isSettled());
  EXPECT_TRUE(reviewed.isSettled());
  edit->complete(FileEditApplied{});
  const auto outcome = loop.runUntilComplete(editSink.outcome());
  EXPECT_TRUE(outcome.isError);
  EXPECT_TRUE(outcome.text.starts_with("오류(hostFailure): FileEditFailedError(")) << outcome.text;
}

TEST(LlmRecords, CallsCompareByIdAndNameOnly) {
  const LlmToolCall a{"c1", "read_file", {{"path", "a"}}};
  const LlmToolCall b{"c1", "read_file", {{"path", "b"}}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.toString(), "LlmToolCall(read_file#c1)");
  const auto m1 = LlmMessage::assistant("t", {a});
  const auto m2 = LlmMessage::assistant("t", {b});
  EXPECT_EQ(m1, m2);
  EXPECT_EQ(std::hash<LlmMessage>{}(m1), std::hash<LlmMessage>{}(m2));
  EXPECT_NE(m1, LlmMessage::assistant("u", {a}));
  EXPECT_EQ(platform::enumToString(AgentToolName::readFile), "AgentToolName.readFile");
}

}  // namespace
}  // namespace tarvik
