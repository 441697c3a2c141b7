#pragma once

#include "app/preview_inspector/preview_inspector.hpp"
#include "app/preview_inspector/vm_service_client.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class any_io_executor;
}
namespace tarvik::platform {
class Clock;
}

namespace tarvik {

/// Opens a VM-service client for a "ws" address.
using VmServiceOpener = std::function<awaitable<std::shared_ptr<VmServiceClient>>(std::string uri)>;
/// Four random bytes.
using InspectorTokenSource = std::function<std::uint32_t()>;

/// The one object that talks to one run of the previewed app over its VM service: finds
/// the isolate with the widget inspector, attaches to it, switches the app's select mode,
/// polls the element the user picked every 250 ms, notices app restarts, and reports on
/// its event stream. Every wait on the app is bounded; conversations with the app run one
/// at a time in call order, and polls and health checks are dropped while anything else
/// runs. Only loopback "ws" addresses are opened. The address holds a secret: it is never
/// written out unmasked.
class VmServicePreviewInspector final : public PreviewInspector {
 public:
  /// Throws `ArgumentError` ("projectRoot") for a relative project root. The opener and
  /// the token source default to the WebSocket client and the system's secure random.
  VmServicePreviewInspector(std::string_view projectRoot, std::string_view vmServiceUri,
                            const boost::asio::any_io_executor& executor, platform::Clock& clock,
                            VmServiceOpener opener = {}, InspectorTokenSource tokens = {});
  ~VmServicePreviewInspector() override;
  VmServicePreviewInspector(const VmServicePreviewInspector&) = delete;
  VmServicePreviewInspector& operator=(const VmServicePreviewInspector&) = delete;

  platform::Subscription listenEvents(std::function<void(const PreviewInspectorEvent&)> onEvent) override;
  awaitable<PreviewInspectorStatus> connect() override;
  awaitable<void> setSelectMode(bool on) override;
  awaitable<std::optional<PreviewSelection>> select(std::string valueId) override;
  awaitable<void> highlight(std::string valueId) override;
  awaitable<std::optional<PreviewSelection>> resolve(PreviewResolveQuery query) override;
  /// Idempotent; the app's select mode is switched off and its state released in the
  /// background, each step bounded to 1 s.
  void dispose();

  /// The normalised address, masked.
  std::string maskedAddress() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

/// "VmServicePreviewInspector(ws://127.0.0.1:50123/<token>/ws)".
std::string toString(const VmServicePreviewInspector& inspector);

}  // namespace tarvik
