#include "app/cloud/customer_action_runner.hpp"

#include "app/cloud/customer_errors.hpp"
#include "platform/net/http_errors.hpp"

#include <boost/system/system_error.hpp>

namespace tarvik {

std::optional<std::string> customerActionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CustomerServiceUnavailable&) {
    return "이 기능은 아직 준비 중이에요. 잠시 후 다시 확인해 주세요.";
  } catch (const CustomerBuildFailed& failure) {
    const auto code = failure.code().value_or("");
    if (code == "ai_credit_limit") return "사용 가능한 AI 예산에 도달했어요. 포함 사용량과 크레딧 잔액을 확인해 주세요.";
    if (code == "ai_company_limit") return "이번 달 회사 AI 한도에 도달했어요. 회사 관리자에게 문의해 주세요.";
    if (code == "GENERATION_TIMEOUT") {
      return "AI 가 답을 주기까지 너무 오래 걸렸어요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.";
    }
    if (code == "GENERATION_UNAVAILABLE") {
      return "AI 서비스가 지금 응답하지 않아요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.";
    }
    if (code == "GENERATION_INVALID") {
      return "AI 가 앱을 올바른 형태로 만들어 주지 못했어요. 다시 시도하면 대부분 해결돼요. 입력한 내용은 그대로 남아 "
             "있어요.";
    }
    if (code == "WORKER_RETRIES_EXHAUSTED") return "서버에서 여러 번 시도했지만 끝내지 못했어요. 잠시 후 다시 시도해 주세요.";
    return "앱을 만드는 중에 서버에서 문제가 생겼어요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.";
  } catch (const CustomerBuildCancelled&) {
    return std::nullopt;
  } catch (const CustomerApiException& failure) {
    const int status = failure.status();
    if (status == 401 || status == 403) return "계정 권한을 확인하지 못했어요. 설정에서 다시 로그인해 주세요.";
    if (status == 429) return "요청이 많아 잠시 쉬고 있어요. 잠시 후 다시 시도해 주세요.";
    if (status < 500) return "요청을 처리하지 못했어요. 입력한 내용을 확인하고 다시 시도해 주세요.";
    return "서비스에서 요청을 처리하지 못했어요. 잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.";
  } catch (const CustomerAiTokenLimit&) {
    return "무료 AI 토큰 한도에 도달했어요. 일일 한도는 한국 시간 오전 9시에 초기화돼요.";
  } catch (const platform::HttpTimeoutError&) {
    return "응답을 기다리는 시간이 길어지고 있어요. 잠시 후 다시 시도해 주세요.";
  } catch (const platform::HttpClientError&) {
    return "서비스에 연결하지 못했어요. 인터넷 연결을 확인하고 다시 시도해 주세요.";
  } catch (const boost::system::system_error&) {
    return "서비스에 연결하지 못했어요. 인터넷 연결을 확인하고 다시 시도해 주세요.";
  } catch (...) {
    return "요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요.";
  }
}

CustomerActionRunner::CustomerActionRunner(std::function<void()> emit) : emit_(std::move(emit)) {}

awaitable<bool> CustomerActionRunner::run(Action action) {
  if (busy_ || disposed_) co_return false;
  busy_ = true;
  const auto generation = runGeneration_.next();
  message_.reset();
  if (emit_) emit_();
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  const bool current = runGeneration_.isCurrent(generation);
  if (!failure) {
    if (current) {
      busy_ = false;
      if (emit_ && !disposed_) emit_();
    }
    co_return true;
  }
  if (current && !disposed_) message_ = customerActionMessage(failure);
  if (current) {
    busy_ = false;
    if (emit_ && !disposed_) emit_();
  }
  co_return false;
}

void CustomerActionRunner::release() {
  runGeneration_.invalidate();
  busy_ = false;
}

}  // namespace tarvik
