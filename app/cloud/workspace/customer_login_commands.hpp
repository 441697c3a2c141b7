#pragma once

#include "app/cloud/login_challenge.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tarvik {

class CustomerController;

/// What the login screen's buttons start, each as a task of its own that ends with the
/// commands: a sign-in that lands in the browser step opens the provider page, and an
/// address that cannot be opened leaves `kOpenFailed` as the controller's message.
class CustomerLoginCommands {
 public:
  using UrlOpener = std::function<awaitable<bool>(std::string uri)>;
  static constexpr std::string_view kOpenFailed = "창을 열지 못했어요. 다시 열기를 눌러 주세요.";

  /// `controller` must outlive the commands.
  CustomerLoginCommands(CustomerController& controller, UrlOpener openUrl, boost::asio::any_io_executor executor);
  ~CustomerLoginCommands();
  CustomerLoginCommands(const CustomerLoginCommands&) = delete;
  CustomerLoginCommands& operator=(const CustomerLoginCommands&) = delete;

  /// `email` is used only for `LoginProvider::email`.
  void login(LoginProvider provider, std::string email);
  void openUrl(std::string uri);
  void cancelLogin();
  void browse();
  /// Completes once every started task has ended.
  awaitable<void> drain();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik
