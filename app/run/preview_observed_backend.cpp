#include "app/run/preview_observed_backend.hpp"

#include "app/run/run_output_lines.hpp"
#include "platform/base/log.hpp"

namespace tarvik {
namespace {

constexpr std::size_t kPreviewPendingLimit = 4096;

class PreviewInspector final : public RunOutputInspector {
 public:
  PreviewInspector(PreviewOutputParsers parsers, std::function<void(const std::string&)> onPreviewUrl, bool jaspr,
                   std::function<void()> onStylesheetGenerated, std::function<void(const std::string&)> onDebugService)
      : parsers_(std::move(parsers)),
        onPreviewUrl_(std::move(onPreviewUrl)),
        jaspr_(jaspr),
        onStylesheetGenerated_(jaspr ? std::move(onStylesheetGenerated) : nullptr),
        onDebugService_(jaspr ? nullptr : std::move(onDebugService)) {}

  void inspect(const std::string& chunk) override {
    if (auto url = parsers_.servedAddress(chunk); url && onPreviewUrl_) onPreviewUrl_(*url);
    parsers_.reload(chunk);
    if (!jaspr_) {
      if (auto address = parsers_.debugService(chunk)) {
        platform::log(platform::LogLevel::debug, "tarvik.run.preview",
                      "debug service listening at " + parsers_.mask(*address));
        if (onDebugService_) onDebugService_(*address);
      }
      return;
    }
    auto lines = takeCompleteLines(pending_, chunk);
    keepLastCharacters(pending_, kPreviewPendingLimit);
    for (const auto& line : lines) {
      if (withoutControlSequences(line).find("Generated main.css") != std::string::npos && onStylesheetGenerated_) {
        onStylesheetGenerated_();
      }
    }
  }

 private:
  PreviewOutputParsers parsers_;
  std::function<void(const std::string&)> onPreviewUrl_;
  bool jaspr_;
  std::function<void()> onStylesheetGenerated_;
  std::function<void(const std::string&)> onDebugService_;
  std::string pending_;
};

}  // namespace

std::string_view previewAddressPattern(bool jaspr) {
  return jaspr ? "\\bServing at\\s+(https?://\\S+)" : "\\bis being served at\\s+(https?://\\S+)";
}

PreviewObservedBackend::PreviewObservedBackend(boost::asio::any_io_executor executor,
                                               std::unique_ptr<TarvikTerminalBackend> inner,
                                               PreviewOutputParsers parsers,
                                               std::function<void(const std::string& url)> onPreviewUrl, bool jaspr,
                                               std::function<void()> onStylesheetGenerated,
                                               std::function<void(const std::string& address)> onDebugService)
    : ObservedTerminalBackend(std::move(executor), std::move(inner),
                              std::make_shared<PreviewInspector>(std::move(parsers), std::move(onPreviewUrl), jaspr,
                                                                 std::move(onStylesheetGenerated),
                                                                 std::move(onDebugService))) {}

}  // namespace tarvik
