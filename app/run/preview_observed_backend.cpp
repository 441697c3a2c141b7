#include "app/run/preview_observed_backend.hpp"

#include "app/terminal/flutter_debug_service_parser.hpp"
#include "app/terminal/flutter_preview_url_parser.hpp"
#include "app/terminal/flutter_reload_output_parser.hpp"
#include "app/terminal/run_output_lines.hpp"
#include "platform/base/log.hpp"

namespace tarvik {
namespace {

constexpr std::size_t kStylesheetPendingLimit = 4096;

class PreviewInspector final : public RunOutputInspector {
 public:
  PreviewInspector(std::function<void(const std::string&)> onPreviewUrl, bool jaspr,
                   std::function<void()> onStylesheetGenerated, std::function<void(const std::string&)> onDebugService,
                   std::function<void(const FlutterReloadEvent&)> onReload)
      : onPreviewUrl_(std::move(onPreviewUrl)),
        jaspr_(jaspr),
        onStylesheetGenerated_(jaspr ? std::move(onStylesheetGenerated) : nullptr),
        onDebugService_(jaspr ? nullptr : std::move(onDebugService)),
        onReload_(std::move(onReload)),
        address_(jaspr ? FlutterPreviewUrlParser::kJasprPattern : FlutterPreviewUrlParser::kFlutterPattern),
        debugService_(FlutterDebugServiceParser::kFlutterPattern) {}

  void inspect(const std::string& chunk) override {
    if (auto url = address_.add(chunk); url && onPreviewUrl_) onPreviewUrl_(*url);
    for (const auto& event : reload_.add(chunk)) {
      if (onReload_) onReload_(event);
    }
    if (!jaspr_) {
      if (auto address = debugService_.add(chunk)) {
        platform::log(platform::LogLevel::debug, "tarvik.run.preview",
                      "debug service listening at " + FlutterDebugServiceParser::mask(*address));
        if (onDebugService_) onDebugService_(*address);
      }
      return;
    }
    auto lines = stylesheetLines_.add(chunk);
    stylesheetLines_.trimPending(kStylesheetPendingLimit);
    for (const auto& line : lines) {
      if (withoutAnsi(line).find("Generated main.css") != std::string::npos && onStylesheetGenerated_) {
        onStylesheetGenerated_();
      }
    }
  }

 private:
  std::function<void(const std::string&)> onPreviewUrl_;
  bool jaspr_;
  std::function<void()> onStylesheetGenerated_;
  std::function<void(const std::string&)> onDebugService_;
  std::function<void(const FlutterReloadEvent&)> onReload_;
  FlutterPreviewUrlParser address_;
  FlutterReloadOutputParser reload_;
  FlutterDebugServiceParser debugService_;
  RunOutputLines stylesheetLines_;
};

}  // namespace

PreviewObservedBackend::PreviewObservedBackend(boost::asio::any_io_executor executor,
                                               std::unique_ptr<TarvikTerminalBackend> inner,
                                               std::function<void(const std::string& url)> onPreviewUrl, bool jaspr,
                                               std::function<void()> onStylesheetGenerated,
                                               std::function<void(const std::string& address)> onDebugService,
                                               std::function<void(const FlutterReloadEvent& event)> onReload)
    : ObservedTerminalBackend(std::move(executor), std::move(inner),
                              std::make_shared<PreviewInspector>(std::move(onPreviewUrl), jaspr,
                                                                 std::move(onStylesheetGenerated),
                                                                 std::move(onDebugService), std::move(onReload))) {}

}  // namespace tarvik
