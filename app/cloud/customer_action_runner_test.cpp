#include "app/cloud/customer_action_runner.hpp"

#include "app/cloud/customer_errors.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(CustomerActionRunner, MessagesByError) {
  auto message = [](auto error) { return customerActionMessage(std::make_exception_ptr(error)); };
  EXPECT_EQ(message(CustomerApiException(429)), "요청이 많아 잠시 쉬고 있어요. 잠시 후 다시 시도해 주세요.");
  EXPECT_EQ(message(CustomerApiException(404)), "요청을 처리하지 못했어요. 입력한 내용을 확인하고 다시 시도해 주세요.");
  EXPECT_EQ(message(CustomerApiException(503)),
            "서비스에서 요청을 처리하지 못했어요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.");
  EXPECT_EQ(message(CustomerApiException(403)), "계정 권한을 확인하지 못했어요. 설정에서 다시 로그인해 주세요.");
  EXPECT_EQ(message(CustomerBuildCancelled()), std::nullopt);
  EXPECT_EQ(message(CustomerBuildFailed("ai_company_limit")),
            "이번 달 회사 AI 한도에 도달했어요. 회사 관리자에게 문의해 주세요.");
  EXPECT_EQ(message(CustomerBuildFailed(std::nullopt)),
            "앱을 만드는 중에 서버에서 문제가 생겼어요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.");
  EXPECT_EQ(message(CustomerServiceUnavailable()), "이 기능은 아직 준비 중이에요. 잠시 후 다시 확인해 주세요.");
  EXPECT_EQ(message(CustomerAiTokenLimit()), "무료 AI 토큰 한도에 도달했어요. 일일 한도는 한국 시간 오전 9시에 초기화돼요.");
  EXPECT_EQ(message(platform::HttpTimeoutError("t")), "응답을 기다리는 시간이 길어지고 있어요. 잠시 후 다시 시도해 주세요.");
  for (auto text : {message(platform::HttpClientError("c")), message(platform::HttpAbortedError("a")),
                    message(CustomerOfflineException())}) {
    EXPECT_EQ(text, "서비스에 연결하지 못했어요. 인터넷 연결을 확인하고 다시 시도해 주세요.");
  }
  for (auto text : {message(platform::ArgumentError("email", "x")), message(platform::StateError("X")),
                    message(std::runtime_error("?"))}) {
    EXPECT_EQ(text, "요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요.");
  }
}

TEST(CustomerActionRunner, SingleFlightAndSupersededOutcomesAreDropped) {
  platform::EventLoop loop;
  int emits = 0;
  CustomerActionRunner runner([&] { ++emits; });
  platform::CancelSignal finish;
  bool firstResult = false;
  auto slow = [finish]() -> awaitable<void> {
    co_await finish.wait();
    throw CustomerApiException(500);
  };
  auto first = [](CustomerActionRunner& r, CustomerActionRunner::Action action, bool& out) -> awaitable<void> {
    out = co_await r.run(std::move(action));
  };
  loop.spawn(first(runner, slow, firstResult));
  loop.poll();
  EXPECT_TRUE(runner.busy());
  EXPECT_EQ(emits, 1);
  // A second run while one is in flight is refused and changes nothing.
  auto quick = []() -> awaitable<void> { co_return; };
  EXPECT_FALSE(loop.runUntilComplete(runner.run(quick)));
  EXPECT_TRUE(runner.busy());

  // A stop released the runner from outside: the late failure leaves no message.
  runner.release();
  finish.cancel();
  loop.poll();
  EXPECT_FALSE(firstResult);
  EXPECT_FALSE(runner.busy());
  EXPECT_FALSE(runner.message());

  auto cancelled = []() -> awaitable<void> { throw CustomerBuildCancelled(); co_return; };
  EXPECT_FALSE(loop.runUntilComplete(runner.run(cancelled)));
  EXPECT_FALSE(runner.busy());
  EXPECT_FALSE(runner.message());

  auto limited = []() -> awaitable<void> { throw CustomerApiException(429); co_return; };
  EXPECT_FALSE(loop.runUntilComplete(runner.run(limited)));
  EXPECT_EQ(runner.message(), "요청이 많아 잠시 쉬고 있어요. 잠시 후 다시 시도해 주세요.");
  EXPECT_TRUE(loop.runUntilComplete(runner.run(quick)));
  EXPECT_FALSE(runner.message());
}

}  // namespace
}  // namespace tarvik
