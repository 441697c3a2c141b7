#pragma once

#include "app/language/lsp_transport.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>

namespace tarvik {

class LaunchedProcess;

/// The language-server channel over a child's standard streams: frames go to its
/// standard input, chunks come from its standard output. Its standard error is read and
/// dropped as it arrives, so a server that writes much there never blocks on a full pipe.
/// `close` closes standard input and kills the process; the process handle is shared with
/// whoever launched it, who keeps watching its exit.
class ProcessLspTransport final : public LspTransport {
 public:
  ProcessLspTransport(boost::asio::any_io_executor executor, std::shared_ptr<LaunchedProcess> process);
  ~ProcessLspTransport() override;
  ProcessLspTransport(const ProcessLspTransport&) = delete;
  ProcessLspTransport& operator=(const ProcessLspTransport&) = delete;

  /// Frames queued while a write is under way go out together in the next write, in
  /// order.
  void send(std::string frame) override;
  awaitable<std::optional<std::string>> receive() override;
  awaitable<void> close() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
