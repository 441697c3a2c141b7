#pragma once

#include "app/preview_inspector/preview_inspector.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace boost::asio {
class any_io_executor;
}
namespace tarvik::platform {
class TaskSet;
}

namespace tarvik {

struct PreviewInspectOff {
  bool operator==(const PreviewInspectOff&) const = default;
};
/// Connecting to the app and switching its select mode on.
struct PreviewInspectArming {
  bool operator==(const PreviewInspectArming&) const = default;
};
/// Picks from the app become the draft.
struct PreviewInspectOn {
  bool operator==(const PreviewInspectOn&) const = default;
};
struct PreviewInspectUnavailable {
  std::string message;
  PreviewInspectorUnavailableCause cause = PreviewInspectorUnavailableCause::connectionFailed;
  bool operator==(const PreviewInspectUnavailable&) const = default;
};
/// The app restarted and picking was switched off.
struct PreviewInspectReset {
  bool operator==(const PreviewInspectReset&) const = default;
};

using PreviewInspectMode =
    std::variant<PreviewInspectOff, PreviewInspectArming, PreviewInspectOn, PreviewInspectUnavailable, PreviewInspectReset>;

enum class PreviewAnnotationIntent { change, question };

/// A numbered change-or-question request about a picked element.
struct PreviewAnnotation {
  int number = 0;
  PreviewAnnotationIntent intent = PreviewAnnotationIntent::change;
  std::string note;
  PreviewSelection selection;
  /// The element's id may no longer be valid in the running app.
  bool stale = false;
  bool operator==(const PreviewAnnotation&) const = default;
};

inline constexpr std::string_view kInspectConnectFailed = "요소 선택에 연결하지 못했어요";

/// The observable state behind element picking in the preview of one run target: the
/// mode, the element just picked (the draft) with its path chips, the numbered requests
/// and the one under the pointer. It drives an inspector it does not own and turns the
/// inspector's events into these states. No operation fails towards its caller.
class PreviewInspectController : public engine::ChangeNotifier {
 public:
  explicit PreviewInspectController(const boost::asio::any_io_executor& executor);
  ~PreviewInspectController() override;

  const PreviewInspectMode& mode() const { return mode_; }
  const std::optional<PreviewSelection>& draft() const { return draft_; }
  const std::vector<PreviewPathNode>& draftPath() const { return draftPath_; }
  std::vector<PreviewAnnotation> annotations() const { return annotations_; }
  std::optional<int> hovered() const { return hovered_; }
  PreviewInspector* inspector() const { return inspector_; }

  /// Binds an inspector that must outlive its attachment.
  void attach(PreviewInspector& inspector);
  void detach(bool appGone = true, bool notify = true, PreviewInspector* only = nullptr);
  awaitable<void> enable();
  awaitable<void> disable();
  awaitable<void> toggle();
  void hover(std::optional<int> number);
  void addAnnotation(PreviewAnnotationIntent intent, std::string_view note);
  void removeAnnotation(int number);
  void clearAnnotations();
  void cancelDraft();
  /// Moves the draft to another element of its path.
  awaitable<void> changeTarget(std::string valueId);
  /// Finds the elements of stale annotations again.
  awaitable<void> recheck();
  /// Runs one of the operations above for a view that does not wait for it; the controller's
  /// end stops it.
  void start(awaitable<void> operation);
  void dispose() override;

 private:
  void onEvent(const PreviewInspectorEvent& event);
  void clearDraft();
  void markAllStale();
  void notify();
  bool isActive() const;

  PreviewInspectMode mode_;
  std::optional<PreviewSelection> draft_;
  std::vector<PreviewPathNode> draftPath_;
  std::vector<PreviewAnnotation> annotations_;
  std::optional<int> hovered_;
  PreviewInspector* inspector_ = nullptr;
  platform::Subscription subscription_;
  std::uint64_t generation_ = 0;
  bool disposed_ = false;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<PreviewInspectController> weak_{this};
};

/// The workbench's single flag that an inspect was requested.
class PreviewInspectRequests : public engine::ChangeNotifier {
 public:
  void request();
  /// The flag, cleared; listeners are not told.
  bool take();

 private:
  bool requested_ = false;
};

}  // namespace tarvik
