#include "app/preview_inspector/preview_inspect_controller.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/ignore_failure.hpp"

#include <algorithm>
#include <utility>

namespace tarvik {
namespace {

std::string controllerTrim(std::string_view text) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

awaitable<void> controllerIgnoringFailure(awaitable<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "a step on a preview that went away has nothing left to do");
  }
}

}  // namespace

PreviewInspectController::PreviewInspectController(const boost::asio::any_io_executor& executor)
    : tasks_(std::make_unique<platform::TaskSet>(executor, "tarvik.preview_inspect")) {}

PreviewInspectController::~PreviewInspectController() {
  subscription_.cancel();
  tasks_->cancelAll();
}

void PreviewInspectController::notify() {
  if (!disposed_) notifyListeners();
}

bool PreviewInspectController::isActive() const {
  return std::holds_alternative<PreviewInspectOn>(mode_) || std::holds_alternative<PreviewInspectArming>(mode_);
}

void PreviewInspectController::clearDraft() {
  draft_.reset();
  draftPath_.clear();
  hovered_.reset();
}

void PreviewInspectController::markAllStale() {
  for (auto& annotation : annotations_) annotation.stale = true;
}

void PreviewInspectController::attach(PreviewInspector& inspector) {
  if (disposed_) return;
  if (inspector_) detach();
  if (std::holds_alternative<PreviewInspectUnavailable>(mode_)) mode_ = PreviewInspectOff{};
  inspector_ = &inspector;
  subscription_ = inspector.listenEvents(platform::bindWeak(
      weak_.weak(), [](PreviewInspectController& self, const PreviewInspectorEvent& event) { self.onEvent(event); }));
  ++generation_;
}

void PreviewInspectController::detach(bool appGone, bool notifyListeners, PreviewInspector* only) {
  if (only && only != inspector_) return;
  subscription_.cancel();
  const bool had = inspector_ != nullptr;
  inspector_ = nullptr;
  ++generation_;
  if (!had || disposed_) return;
  const bool active = isActive();
  clearDraft();
  if (active) {
    if (appGone) {
      mode_ = PreviewInspectReset{};
    } else {
      mode_ = PreviewInspectOff{};
    }
  }
  if (active || !annotations_.empty()) markAllStale();
  if (notifyListeners) notify();
}

awaitable<void> PreviewInspectController::enable() {
  if (!inspector_ || isActive() || disposed_) co_return;
  auto weak = weak_.weak();
  const auto generation = generation_;
  auto* inspector = inspector_;
  mode_ = PreviewInspectArming{};
  notify();
  const auto current = [&] {
    return weak && !disposed_ && generation_ == generation && std::holds_alternative<PreviewInspectArming>(mode_);
  };
  std::optional<PreviewInspectorStatus> status;
  try {
    status = co_await inspector->connect();
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "a failed connection reads as no status");
  }
  if (!current()) co_return;
  if (!status) {
    mode_ = PreviewInspectUnavailable{std::string(kInspectConnectFailed), PreviewInspectorUnavailableCause::connectionFailed};
    notify();
    co_return;
  }
  if (auto* unavailable = std::get_if<PreviewInspectorUnavailable>(&*status)) {
    mode_ = PreviewInspectUnavailable{unavailable->message, unavailable->cause};
    notify();
    co_return;
  }
  try {
    co_await inspector->setSelectMode(true);
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "the select mode follows on the next arming");
  }
  if (!current()) co_return;
  mode_ = PreviewInspectOn{};
  notify();
  if (std::any_of(annotations_.begin(), annotations_.end(), [](const auto& a) { return a.stale; })) {
    tasks_->spawn(recheck());
  }
}

awaitable<void> PreviewInspectController::disable() {
  if (disposed_) co_return;
  clearDraft();
  mode_ = PreviewInspectOff{};
  notify();
  if (auto* inspector = inspector_) {
    try {
      co_await inspector->setSelectMode(false);
    } catch (...) {
      platform::ignoreFailure("tarvik.preview_inspector", "the inspection is off here whatever the preview says");
    }
  }
}

awaitable<void> PreviewInspectController::toggle() {
  if (isActive()) {
    co_await disable();
  } else {
    co_await enable();
  }
}

void PreviewInspectController::hover(std::optional<int> number) {
  if (number == hovered_ || disposed_) return;
  hovered_ = number;
  notify();
  if (!inspector_ || !isActive()) return;
  std::optional<std::string> valueId;
  if (!number) {
    if (draft_) valueId = draft_->valueId;
  } else {
    auto it = std::find_if(annotations_.begin(), annotations_.end(),
                           [&](const auto& a) { return a.number == *number && !a.stale; });
    if (it != annotations_.end()) valueId = it->selection.valueId;
  }
  if (!valueId) return;
  // Asked now, so that the inspector hears of every hover in order, even if it goes away
  // before the highlight runs.
  auto highlighting = inspector_->highlight(*valueId);
  tasks_->spawn(controllerIgnoringFailure(std::move(highlighting)));
}

void PreviewInspectController::addAnnotation(PreviewAnnotationIntent intent, std::string_view note) {
  if (disposed_) return;
  auto trimmed = controllerTrim(note);
  if (!draft_ || trimmed.empty()) return;
  annotations_.push_back(PreviewAnnotation{static_cast<int>(annotations_.size()) + 1, intent, std::move(trimmed),
                                           std::move(*draft_), false});
  draft_.reset();
  draftPath_.clear();
  notify();
}

void PreviewInspectController::removeAnnotation(int number) {
  const auto before = annotations_.size();
  std::erase_if(annotations_, [&](const auto& a) { return a.number == number; });
  if (annotations_.size() == before) return;
  int next = 1;
  for (auto& annotation : annotations_) annotation.number = next++;
  hovered_.reset();
  notify();
}

void PreviewInspectController::clearAnnotations() {
  if (annotations_.empty()) return;
  annotations_.clear();
  hovered_.reset();
  notify();
}

void PreviewInspectController::cancelDraft() {
  if (!draft_) return;
  draft_.reset();
  draftPath_.clear();
  notify();
}

awaitable<void> PreviewInspectController::changeTarget(std::string valueId) {
  if (!inspector_ || disposed_ || (draft_ && draft_->valueId == valueId)) co_return;
  auto weak = weak_.weak();
  const auto generation = generation_;
  auto* inspector = inspector_;
  std::optional<PreviewSelection> selection;
  try {
    selection = co_await inspector->select(valueId);
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "a failed selection selects nothing");
  }
  if (!weak || disposed_ || generation_ != generation || !selection) co_return;
  draft_ = std::move(selection);
  notify();
}

awaitable<void> PreviewInspectController::recheck() {
  if (!inspector_ || disposed_) co_return;
  auto weak = weak_.weak();
  const auto generation = generation_;
  auto* inspector = inspector_;
  const auto snapshot = annotations_;
  for (const auto& annotation : snapshot) {
    if (!annotation.stale) continue;
    auto query = PreviewResolveQuery::fromSelection(annotation.selection);
    if (!query) continue;
    std::optional<PreviewSelection> found;
    try {
      found = co_await inspector->resolve(std::move(*query));
    } catch (...) {
      platform::ignoreFailure("tarvik.preview_inspector", "an annotation that cannot be found again stays stale");
    }
    if (!weak || disposed_ || generation_ != generation) co_return;
    if (!found) continue;
    // Identity: the same annotation, not renumbered or edited meanwhile.
    auto it = std::find(annotations_.begin(), annotations_.end(), annotation);
    if (it == annotations_.end()) continue;
    *it = PreviewAnnotation{it->number, it->intent, it->note, std::move(*found), false};
  }
  notify();
}

void PreviewInspectController::onEvent(const PreviewInspectorEvent& event) {
  if (disposed_) return;
  if (const auto* changed = std::get_if<PreviewSelectionChanged>(&event)) {
    if (!std::holds_alternative<PreviewInspectOn>(mode_)) return;
    draft_ = changed->selection;
    const bool onPath = std::any_of(draftPath_.begin(), draftPath_.end(),
                                    [&](const auto& node) { return node.valueId == changed->selection.valueId; });
    if (!onPath) draftPath_ = changed->selection.path;
    notify();
  } else if (const auto* gone = std::get_if<PreviewInspectorDisconnected>(&event)) {
    clearDraft();
    markAllStale();
    mode_ = PreviewInspectUnavailable{gone->message, PreviewInspectorUnavailableCause::connectionFailed};
    notify();
  } else if (const auto* reset = std::get_if<PreviewSelectModeReset>(&event)) {
    clearDraft();
    if (reset->reason == PreviewSelectModeResetReason::exitedInApp) {
      mode_ = PreviewInspectOff{};
    } else {
      markAllStale();
      mode_ = PreviewInspectReset{};
    }
    notify();
  }
}

void PreviewInspectController::start(awaitable<void> operation) { tasks_->spawn(std::move(operation)); }

void PreviewInspectController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  subscription_.cancel();
  inspector_ = nullptr;
  tasks_->cancelAll();
  ChangeNotifier::dispose();
}

void PreviewInspectRequests::request() {
  requested_ = true;
  notifyListeners();
}

bool PreviewInspectRequests::take() {
  return std::exchange(requested_, false);
}

}  // namespace tarvik
