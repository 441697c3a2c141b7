#pragma once

#include "app/preview_inspector/inspector_node.hpp"
#include "app/preview_inspector/vm_service_client.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/clock.hpp"

#include <nlohmann/json_fwd.hpp>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik {

/// The answer of the app-generation check.
enum class InspectorGeneration { yes, no, unknown };

/// A service-extension call that did not answer within its limit.
class InspectorCallTimeout : public std::runtime_error {
 public:
  InspectorCallTimeout() : std::runtime_error("inspector call timed out") {}
};

/// One attached isolate of the previewed app: the only caller of the widget inspector's
/// service extensions. Every call names the isolate, tags object references with the
/// session's object group and waits at most 5 s. It also keeps what makes an element id
/// trustworthy later: the ids it issued, with what each stood for, and the pub-root
/// marker whose presence in the app proves that the app has not restarted since attach.
/// Used only from the inspector's queue and clean-up.
class InspectorSession {
 public:
  static constexpr std::size_t kMaxIssuedIds = 4096;
  static constexpr const char* kExtensionPrefix = "ext.flutter.inspector.";

  struct Issued {
    std::optional<std::string> sourceKey;
    std::string widgetType;
    bool operator==(const Issued&) const = default;
  };

  InspectorSession(std::shared_ptr<VmServiceClient> client, platform::Clock& clock, std::string isolateId,
                   std::vector<std::string> extensions, std::string objectGroup, std::string marker);

  const std::string& isolateId() const { return isolateId_; }
  const std::string& objectGroup() const { return objectGroup_; }
  const std::string& marker() const { return marker_; }
  /// "/__tarvik_preview_inspector__/<digits>/".
  const std::string& markerPath() const { return markerPath_; }

  /// Calls "ext.flutter.inspector.<method>" and decodes the answer's "result" (texts that
  /// hold JSON are parsed). Throws `InspectorCallTimeout` after 5 s and every client error.
  awaitable<nlohmann::json> call(std::string method, VmServiceArguments arguments = {});

  awaitable<bool> isWidgetTreeReady();
  awaitable<std::optional<bool>> isWidgetCreationTracked();
  awaitable<void> addPubRoots(std::vector<std::string> roots);
  awaitable<void> removeMarker();
  awaitable<void> disposeGroup();
  /// Unknown without the pub-root query; a connection-lost error passes to the caller.
  awaitable<InspectorGeneration> isSameGeneration();
  awaitable<std::optional<InspectorNode>> summaryTree();
  awaitable<std::optional<InspectorNode>> selectedSummary();
  awaitable<std::optional<InspectorNode>> selectedRaw();
  awaitable<void> setSelection(std::string valueId);
  /// True only when the app confirms the mode sent.
  awaitable<bool> setSelectMode(bool on);
  awaitable<std::optional<bool>> selectModeEnabled();
  awaitable<std::optional<std::string>> textData(std::string valueId);
  awaitable<std::optional<std::pair<double, double>>> sizeOf(std::string valueId);

  void remember(const std::string& valueId, std::string widgetType, std::optional<std::string> sourceKey);
  bool isIssued(const std::string& valueId) const { return issuedIndex_.contains(valueId); }
  std::optional<Issued> issued(const std::string& valueId) const;
  std::size_t issuedCount() const { return issued_.size(); }

  /// Whether the isolate offered the pub-root query at attach.
  bool has() const { return hasPubRootQuery_; }
  /// Time since the app generation was last confirmed (or the session created).
  platform::Duration sinceGenerationConfirmed() const { return clock_.now() - generationConfirmedAt_; }

  static bool isConnectionLost(const std::exception_ptr& error);

 private:
  std::shared_ptr<VmServiceClient> client_;
  platform::Clock& clock_;
  std::string isolateId_;
  std::vector<std::string> extensions_;
  std::string objectGroup_;
  std::string marker_;
  std::string markerPath_;
  bool hasPubRootQuery_ = false;
  platform::TimePoint generationConfirmedAt_;
  std::list<std::pair<std::string, Issued>> issued_;
  std::unordered_map<std::string, std::list<std::pair<std::string, Issued>>::iterator> issuedIndex_;
};

}  // namespace tarvik
