#include "app/customer/controllers/customer_remote_failure.hpp"

#include "app/cloud/customer_errors.hpp"
#include "platform/net/http_errors.hpp"

namespace tarvik::CustomerRemoteCopy {

CustomerRemoteNotice failure(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CustomerRemoteException& refused) {
    return refusal(refused.code());
  } catch (const CustomerApiException& api) {
    if (api.status() == 401 || api.status() == 403) return signInAgainNotice();
    if (api.status() == 429) return tooManyRequestsNotice();
  } catch (const platform::HttpTimeoutError&) {
    return connectionNotice();
  } catch (const platform::HttpClientError&) {
    // Connection failures, their socket-level and aborted forms and the offline error.
    return connectionNotice();
  } catch (...) {
    return genericNotice();
  }
  // Also an API answer with a status of its own.
  return genericNotice();
}

}  // namespace tarvik::CustomerRemoteCopy
