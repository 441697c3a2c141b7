#include "app/customer/controllers/customer_remote_failure.hpp"

#include "app/cloud/customer_errors.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/http_errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(CustomerRemoteCopy, FailureNoticeFollowsTheKindOfFailure) {
  using namespace CustomerRemoteCopy;
  const std::vector<std::pair<std::exception_ptr, CustomerRemoteNotice>> cases{
      {std::make_exception_ptr(CustomerRemoteException("REMOTE_SESSION_REQUIRED")), refusal("REMOTE_SESSION_REQUIRED")},
      {std::make_exception_ptr(CustomerRemoteException("remote_session_required")), genericNotice()},
      {std::make_exception_ptr(CustomerApiException(401)), signInAgainNotice()},
      {std::make_exception_ptr(CustomerApiException(403)), signInAgainNotice()},
      {std::make_exception_ptr(CustomerApiException(429)), tooManyRequestsNotice()},
      {std::make_exception_ptr(CustomerApiException(500)), genericNotice()},
      {std::make_exception_ptr(platform::HttpTimeoutError("slow")), connectionNotice()},
      {std::make_exception_ptr(platform::HttpAbortedError("aborted")), connectionNotice()},
      {std::make_exception_ptr(CustomerOfflineException()), connectionNotice()},
      {std::make_exception_ptr(platform::FormatError("Invalid API response")), genericNotice()},
  };
  for (const auto& [error, want] : cases) EXPECT_EQ(failure(error), want) << toString(want);
  EXPECT_TRUE(failure(std::make_exception_ptr(CustomerRemoteException("REMOTE_SESSION_REQUIRED"))).offersRestart);
}

}  // namespace
}  // namespace tarvik
