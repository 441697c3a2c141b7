#pragma once

#include "app/run/observed_terminal_backend.hpp"
#include "app/terminal/flutter_reload_event.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tarvik {

/// The terminal backend of a preview run (a Flutter web app or a Jaspr site): reports
/// the served address, each hot-reload event, and either the debug-service address
/// (Flutter) or each regenerated style sheet (Jaspr), while the terminal gets the output
/// unchanged. Owns the inner backend and a fresh set of run-output parsers.
class PreviewObservedBackend final : public ObservedTerminalBackend {
 public:
  /// The callback that does not fit `jaspr` is dropped: a Jaspr site has no debug
  /// service here and a Flutter app no generated style sheet.
  PreviewObservedBackend(boost::asio::any_io_executor executor, std::unique_ptr<TarvikTerminalBackend> inner,
                         std::function<void(const std::string& url)> onPreviewUrl, bool jaspr,
                         std::function<void()> onStylesheetGenerated,
                         std::function<void(const std::string& address)> onDebugService,
                         std::function<void(const FlutterReloadEvent& event)> onReload);
};

}  // namespace tarvik
