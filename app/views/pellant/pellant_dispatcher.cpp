#include "app/views/pellant/pellant_dispatcher.hpp"

#include "app/views/pellant/drop_target.hpp"

#include "engine/embedding/method_channel.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/rendering/render_view.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

namespace tarvik::pellant {

namespace {

constexpr std::string_view kLogger = "tarvik.pellant";

bool contains(const std::vector<DropTargetNode*>& list, const DropTargetNode* target) {
  return std::find(list.begin(), list.end(), target) != list.end();
}

bool isActive(const DropTargetNode& target) { return target.isMounted() && target.enabled() && target.box(); }

engine::Offset localOf(const DropTargetNode& target, engine::Offset global) {
  engine::RenderBox* box = target.box();
  return box ? box->globalToLocal(global) : engine::Offset{};
}

/// Whether what is dragged suits a target taking `accepted`. While the offer is not
/// complete, a file may still turn out to be a folder.
bool matches(const std::set<DropItemKind>& accepted, bool complete, const std::vector<DropItemPreview>& previews) {
  if (previews.empty()) return !complete;
  return std::any_of(previews.begin(), previews.end(), [&](const DropItemPreview& p) {
    if (accepted.contains(p.kind)) return true;
    return !complete && p.kind == DropItemKind::file && accepted.contains(DropItemKind::directory);
  });
}

void report(std::string_view context, const std::exception_ptr& error) {
  platform::logError(kLogger, "Exception " + std::string(context) + ": " + platform::errorText(error));
}

}  // namespace

struct PellantDispatcher::Hit {
  DropTargetNode* target;
  engine::Offset local;
  DropDetails details;
};

PellantDispatcher& PellantDispatcher::instance() {
  static PellantDispatcher dispatcher;
  return dispatcher;
}

PellantDispatcher::PellantDispatcher() = default;
PellantDispatcher::~PellantDispatcher() = default;

void PellantDispatcher::attach(engine::BinaryMessenger& messenger) {
  detach();
  channel_ = std::make_unique<engine::MethodChannel>(messenger, kChannel);
  if (!targets_.empty()) init();
}

void PellantDispatcher::detach() {
  channel_.reset();
  initialized_ = false;
  hovered_.clear();
  lastPosition_.reset();
  lastPreviews_.reset();
  lastComplete_ = false;
}

void PellantDispatcher::init() {
  if (!channel_) return;
  channel_->setMethodCallHandler(
      [this](const engine::MethodCall& call, engine::MethodResult result) { handleMethodCall(call, std::move(result)); });
  initialized_ = true;
}

void PellantDispatcher::registerTarget(DropTargetNode& target) {
  if (!initialized_ || targets_.empty()) init();
  if (!contains(targets_, &target)) targets_.push_back(&target);
}

void PellantDispatcher::unregisterTarget(DropTargetNode& target) {
  std::erase(hovered_, &target);
  std::erase(targets_, &target);
}

void PellantDispatcher::notifyTargetDisabled(DropTargetNode& target) {
  if (!contains(hovered_, &target)) return;
  std::erase(hovered_, &target);
  const engine::Offset global = lastPosition_.value_or(engine::Offset{});
  if (target.props().onDragExited) target.props().onDragExited({localOf(target, global), global});
}

bool PellantDispatcher::isHovered(const DropTargetNode& target) const { return contains(hovered_, &target); }

void PellantDispatcher::handleMethodCall(const engine::MethodCall& call, engine::MethodResult result) {
  const std::string& m = call.method;
  try {
    if (m == "onDragEntered" || m == "entered") {
      onEnter(call.arguments);
    } else if (m == "onDragUpdated" || m == "updated") {
      onUpdate(call.arguments);
    } else if (m == "onDragExited" || m == "exited") {
      onExit(call.arguments);
    } else if (m == "onDragDropped" || m == "performOperation") {
      onDrop(call.arguments);
    } else {
      platform::logWarning(kLogger, "Unhandled method " + m);
      result.notImplemented();
      return;
    }
  } catch (const std::exception& e) {
    result.error("error", platform::errorText(e));
    return;
  }
  result.success();
}

awaitable<engine::EncodableValue> PellantDispatcher::invokeMethod(std::string method, engine::EncodableValue arguments) {
  if (!channel_) throw engine::MissingPluginException(kChannel, method);
  co_return co_await channel_->call(std::move(method), std::move(arguments));
}

void PellantDispatcher::onEnter(const engine::EncodableValue& arguments) {
  const engine::Offset position = positionOf(arguments).value_or(engine::Offset{});
  DropOffer offer = offerOf(arguments).value_or(DropOffer{.previews = std::vector<DropItemPreview>{DropItemPreview{}}, .isComplete = false});
  lastPosition_ = position;
  lastPreviews_ = std::move(offer.previews);
  lastComplete_ = offer.isComplete;
  dispatchHover(position);
}

void PellantDispatcher::onUpdate(const engine::EncodableValue& arguments) {
  const engine::Offset position = positionOf(arguments).value_or(lastPosition_.value_or(engine::Offset{}));
  if (auto offer = offerOf(arguments)) {
    lastPreviews_ = std::move(offer->previews);
    lastComplete_ = offer->isComplete;
  }
  lastPosition_ = position;
  dispatchHover(position);
}

void PellantDispatcher::onExit(const engine::EncodableValue& arguments) {
  const engine::Offset position = positionOf(arguments).value_or(lastPosition_.value_or(engine::Offset{}));
  lastPosition_.reset();
  lastPreviews_.reset();
  lastComplete_ = false;
  exitAll(position);
}

void PellantDispatcher::onDrop(const engine::EncodableValue& arguments) {
  const engine::Offset fallback = lastPosition_.value_or(engine::Offset{});
  DropCompleteEvent event = dropEventOf(arguments);
  const engine::Offset position = event.location.value_or(fallback);
  lastPosition_.reset();
  lastPreviews_.reset();
  lastComplete_ = false;

  std::vector<DropItemPreview> previews;
  for (const PellantItemRef& item : event.items) previews.push_back(previewOf(*item));
  std::exception_ptr failure;
  try {
    const auto hit = hitTest(position, true, previews);
    if (!hovered_.empty()) exitAll(position);
    if (hit && hit->target->props().onDragDropped) {
      try {
        hit->target->props().onDragDropped({event.items, hit->local, position});
      } catch (...) {
        report("in DropTarget drop callback", std::current_exception());
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The plug-in keeps what it lent for the drop until it hears the session is over.
  if (!event.sessionId.empty()) releaseSession(event.sessionId);
  if (failure) std::rethrow_exception(failure);
}

void PellantDispatcher::releaseSession(const std::string& sessionId) {
  if (!channel_) return;
  channel_->invokeMethod("releaseDropSession", engine::EncodableMap{{"sessionId", sessionId}},
                         [sessionId](engine::MethodReply reply) {
                           if (const auto* error = std::get_if<engine::MethodError>(&reply))
                             platform::logError(kLogger, "releaseDropSession " + sessionId + " failed: " + error->code);
                         });
}

std::optional<PellantDispatcher::Hit> PellantDispatcher::hitTest(engine::Offset global, bool complete,
                                                                 const std::vector<DropItemPreview>& previews) {
  std::vector<DropTargetNode*> active;
  std::vector<engine::WidgetsBinding*> views;
  for (DropTargetNode* t : targets_) {
    if (!isActive(*t)) continue;
    active.push_back(t);
    if (t->view() && std::find(views.begin(), views.end(), t->view()) == views.end()) views.push_back(t->view());
  }
  if (active.empty()) return std::nullopt;

  std::vector<std::pair<DropTargetNode*, engine::Offset>> candidates;
  for (engine::WidgetsBinding* view : views) {
    const engine::HitTestResult result = view->renderView().hitTestAt(global);
    for (const engine::HitTestEntry& entry : result.path()) {
      DropTargetNode* target = dropTargetOfHitEntry(entry.target());
      if (!target || !contains(active, target)) continue;
      if (std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.first == target; })) continue;
      candidates.emplace_back(target, entry.transform().transformPoint(global));
    }
  }
  for (const auto& [target, local] : candidates) {
    const DropTarget::Props& p = target->props();
    if (p.acceptedKinds.empty() || !matches(p.acceptedKinds, complete, previews)) continue;
    DropDetails details{.items = previews, .localPosition = local, .globalPosition = global};
    if (p.onWillAccept) {
      bool accepted = false;
      try {
        accepted = p.onWillAccept(details);
      } catch (...) {
        report("in DropTarget.onWillAccept", std::current_exception());
      }
      if (!accepted) continue;
    }
    return Hit{target, local, std::move(details)};
  }
  return std::nullopt;
}

void PellantDispatcher::sendExit(DropTargetNode& target, engine::Offset global) {
  if (!target.isMounted() || !target.enabled() || !target.props().onDragExited) return;
  target.props().onDragExited({localOf(target, global), global});
}

void PellantDispatcher::dispatchHover(engine::Offset global) {
  const auto hit = hitTest(global, lastComplete_, lastPreviews_.value_or(std::vector<DropItemPreview>{}));
  DropTargetNode* hitTarget = hit ? hit->target : nullptr;
  for (DropTargetNode* t : std::vector<DropTargetNode*>(hovered_)) {
    if (t == hitTarget) continue;
    std::erase(hovered_, t);
    sendExit(*t, global);
  }
  if (!hitTarget) return;
  const DropHoverDetails details{hit->local, global};
  if (!contains(hovered_, hitTarget)) {
    hovered_.push_back(hitTarget);
    if (hitTarget->props().onDragEntered) hitTarget->props().onDragEntered(details);
  } else if (hitTarget->props().onDragUpdated) {
    hitTarget->props().onDragUpdated(details);
  }
}

void PellantDispatcher::exitAll(engine::Offset global) {
  const std::vector<DropTargetNode*> hovered = std::exchange(hovered_, {});
  for (DropTargetNode* t : hovered) sendExit(*t, global);
}

std::optional<std::filesystem::path> pickedPath(const engine::EncodableValue& answer) {
  const std::string* path = std::get_if<std::string>(&answer);
  if (const auto* map = std::get_if<engine::EncodableMap>(&answer)) {
    auto it = map->find(engine::EncodableValue(std::string("path")));
    path = it != map->end() ? std::get_if<std::string>(&it->second) : nullptr;
  }
  if (!path || path->empty()) return std::nullopt;
  return std::filesystem::path(*path);
}

}  // namespace tarvik::pellant
