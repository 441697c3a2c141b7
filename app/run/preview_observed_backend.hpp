#pragma once

#include "app/run/observed_terminal_backend.hpp"
#include "app/run/preview_output_parsers.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tarvik {

/// The terminal backend of a preview run (a Flutter web app or a Jaspr site): reports
/// the served address, hot-reload events through the parsers' `reload`, and either the
/// debug-service address (Flutter) or each regenerated style sheet (Jaspr), while the
/// terminal gets the output unchanged. Owns the inner backend.
class PreviewObservedBackend final : public ObservedTerminalBackend {
 public:
  /// The callback that does not fit `jaspr` is dropped: a Jaspr site has no debug
  /// service here and a Flutter app no generated style sheet.
  PreviewObservedBackend(boost::asio::any_io_executor executor, std::unique_ptr<TarvikTerminalBackend> inner,
                         PreviewOutputParsers parsers, std::function<void(const std::string& url)> onPreviewUrl,
                         bool jaspr, std::function<void()> onStylesheetGenerated,
                         std::function<void(const std::string& address)> onDebugService);
};

}  // namespace tarvik
