#include "app/shell/desktop_ide_ai_transport.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "platform/net/http_errors.hpp"

#include <boost/system/system_error.hpp>

namespace tarvik {

IdeAiFailureKind DesktopIdeAiTransport::kindOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CustomerIdeAiException& failure) {
    return ideAiFailureKindFromCode(failure.code());
  } catch (const CustomerApiException& failure) {
    switch (failure.status()) {
      case 401:
      case 403:
        return IdeAiFailureKind::signedOut;
      case 413:
        return IdeAiFailureKind::tooLarge;
      case 429:
        return IdeAiFailureKind::rateLimited;
      default:
        return IdeAiFailureKind::failed;
    }
  } catch (const platform::HttpTimeoutError&) {
    return IdeAiFailureKind::timeout;
  } catch (const boost::system::system_error&) {
    return IdeAiFailureKind::offline;
  } catch (const platform::HttpClientError&) {
    return IdeAiFailureKind::offline;
  } catch (...) {
    return IdeAiFailureKind::failed;
  }
}

awaitable<nlohmann::ordered_json> DesktopIdeAiTransport::turn(platform::CancelSignal cancel,
                                                              nlohmann::ordered_json request, std::string requestKey) {
  std::exception_ptr failure;
  try {
    co_return co_await client_.ideAiTurn(std::move(requestKey), std::move(request), std::move(cancel));
  } catch (...) {
    failure = std::current_exception();
  }
  throw IdeAiFailure(kindOf(failure));
}

}  // namespace tarvik
