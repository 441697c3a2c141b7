#pragma once

#include "app/shell/workbench_services.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>

namespace tarvik {

/// The platform's request to end the program. The window's close button and the quit
/// command both arrive here; the open workbench answers (after asking about unsaved edits
/// and running sessions), and the program ends only when it answers `exit`. Loop thread
/// only.
///
/// A request that arrives while one is being answered is dropped, so a second click on
/// the close button does not open a second question. Without a handler the program ends
/// at once; a handler that fails keeps it open.
class AppExitRequest {
 public:
  using Handler = std::function<awaitable<AppExitResponse>()>;

  /// `exit` ends the program (closes the window).
  AppExitRequest(boost::asio::any_io_executor executor, std::function<void()> exit);
  ~AppExitRequest();
  AppExitRequest(const AppExitRequest&) = delete;
  AppExitRequest& operator=(const AppExitRequest&) = delete;

  /// Makes `handler` the one that answers; the id lets its owner take it away again.
  std::uint64_t setHandler(Handler handler);
  /// Takes the handler away when it is still the one set under `id`.
  void clearHandler(std::uint64_t id);

  /// Asks the handler; `exit` runs when it answers `exit`.
  void request();
  bool pending() const { return pending_; }

 private:
  static awaitable<void> answer(platform::WeakPtr<AppExitRequest> weak, Handler handler);

  std::function<void()> exit_;
  Handler handler_;
  std::uint64_t handlerId_ = 0;
  bool pending_ = false;
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<AppExitRequest> weak_{this};
};

}  // namespace tarvik
