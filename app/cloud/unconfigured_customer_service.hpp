#pragma once

#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/login_challenge.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/stream.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// Options of one call of the cloud API.
struct CustomerCallOptions {
  /// Aborts the request when cancelled (the IDE-AI turn).
  std::optional<platform::CancelSignal> abort;
  /// Sends the session's bearer token and allows one token refresh after a 401.
  bool authenticated = true;
  /// The call is refused before anything is sent unless this is the signed-in user.
  std::optional<std::string> expectedUserId;
};

/// The interface of the cloud client. This base stands for a program without a
/// configured cloud service: every operation fails with `CustomerServiceUnavailable`.
class UnconfiguredCustomerService {
 public:
  virtual ~UnconfiguredCustomerService();

  /// POST `endpoint`/`method` with `body`; the decoded reply object.
  virtual awaitable<Json> call(std::string endpoint, std::string method, Json body, CustomerCallOptions options = {});

  virtual std::optional<std::string> authenticatedUserId() const;
  virtual std::optional<std::string> basePreviewUrl() const;

  /// The stored session's snapshot, or none when nobody is signed in.
  virtual awaitable<std::optional<CustomerSnapshot>> restore();
  /// Resumes an e-mail sign-in that was pending when the program last ended.
  virtual awaitable<std::optional<LoginChallenge>> restorePendingLogin();
  virtual awaitable<LoginChallenge> beginLogin(LoginProvider provider, std::string email);
  /// The sign-in's result: one snapshot on success, or an error; ends with the sign-in.
  virtual platform::Stream<CustomerSnapshot> watchLogin(const LoginChallenge& challenge);
  virtual awaitable<void> cancelLogin(LoginChallenge challenge);
  virtual awaitable<std::optional<CustomerSnapshot>> completeLoginFromLink(std::string uri);
  virtual awaitable<void> signOut();
  virtual awaitable<void> deleteAccount(std::string confirmationEmail);
  /// Waits for running calls, stores the session, then runs `action` with every new call
  /// held back (the update installer's restart).
  virtual awaitable<void> restartWithSession(std::function<awaitable<void>()> action);

  virtual void analyticsActivity();
  virtual void analyticsForeground(bool active);

  virtual awaitable<void> dispose();
};

}  // namespace tarvik
