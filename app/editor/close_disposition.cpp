#include "app/editor/close_disposition.hpp"

#include "app/design/components/overlay/dialog.hpp"
#include "app/views/disposition_dialog.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/overlays/routes.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/this_coro.hpp>

#include <any>
#include <optional>
#include <utility>

namespace tarvik {

const TabCloseOutcome TabCloseOutcome::kClosed{.closed = true};
const TabCloseOutcome TabCloseOutcome::kNotClosed{.closed = false};

namespace close_disposition_detail {

using views::TarvikBatchDisposition;
using views::TarvikDispositionChoice;
using views::TarvikDispositionFailure;
using views::TarvikDispositionPhase;

constexpr std::string_view kLogger = "tarvik.editor.close_disposition";

class SingleHostState final : public engine::State<SingleDispositionHost> {
 public:
  void initState() override { tasks_.emplace(widget().props.executor, std::string(kLogger)); }
  void dispose() override { tasks_.reset(); }

  engine::WidgetRef build(engine::BuildContext&) override {
    return views::TarvikDirtyDispositionDialog(
        {.request = views::TarvikSingleDisposition{.phase = phase_, .name = widget().props.title},
         .onChoice = [this](TarvikDispositionChoice choice) { choose(choice); }});
  }

  void finish(const HumanWriteResult& result) {
    if (const auto* failed = std::get_if<HumanWriteFailed>(&result)) {
      kit::closeDialogRouteOf(context(), TabCloseOutcome{.closed = false, .message = failed->message});
      return;
    }
    widget().props.release(widget().props.pathKey, false);
    kit::closeDialogRouteOf(context(), TabCloseOutcome::kClosed);
  }

 private:
  void choose(TarvikDispositionChoice choice) {
    if (phase_ == TarvikDispositionPhase::saving) return;
    const auto& props = widget().props;
    switch (choice) {
      case TarvikDispositionChoice::save:
        setState([&] { phase_ = TarvikDispositionPhase::saving; });
        tasks_->spawn(saveOne(weak_.weak(), props.save, props.pathKey));
        return;
      case TarvikDispositionChoice::discard:
        props.release(props.pathKey, true);
        kit::closeDialogRouteOf(context(), TabCloseOutcome::kClosed);
        return;
      case TarvikDispositionChoice::cancel:
        kit::closeDialogRouteOf(context(), TabCloseOutcome::kNotClosed);
        return;
      default:
        return;
    }
  }

  static awaitable<void> saveOne(platform::WeakPtr<SingleHostState> self, DispositionSave save, std::string pathKey) {
    // A save once begun is written whole; a host that left the tree drops the result.
    HumanWriteResult result = co_await platform::runUncancellable(save(pathKey));
    if (SingleHostState* host = self.get(); host && host->mounted()) host->finish(result);
  }

  TarvikDispositionPhase phase_ = TarvikDispositionPhase::asking;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<SingleHostState> weak_{this};
};

class BatchHostState final : public engine::State<BatchDispositionHost> {
 public:
  void initState() override {
    request_ = widget().props.initial;
    targets_ = widget().props.targets;
    tasks_.emplace(widget().props.executor, std::string(kLogger));
  }
  void dispose() override { tasks_.reset(); }

  engine::WidgetRef build(engine::BuildContext&) override {
    return views::TarvikDirtyDispositionDialog(
        {.request = request_, .onChoice = [this](TarvikDispositionChoice choice) { choose(choice); }});
  }

  void finishPass(std::vector<std::string> failedKeys, std::vector<TarvikDispositionFailure> failures) {
    if (failures.empty()) {
      kit::closeDialogRouteOf(context(), WorkspaceCloseDecision::proceed);
      return;
    }
    setState([&] {
      // The failure layout names path keys and no projects, whatever the request was.
      request_ = TarvikBatchDisposition{.phase = TarvikDispositionPhase::asking,
                                        .dirtyNames = failedKeys,
                                        .runningSessions = request_.runningSessions,
                                        .failures = std::move(failures),
                                        .purpose = request_.purpose};
      targets_ = std::move(failedKeys);
    });
  }

 private:
  void choose(TarvikDispositionChoice choice) {
    if (request_.phase == TarvikDispositionPhase::saving) return;
    switch (choice) {
      case TarvikDispositionChoice::saveAllAndContinue:
      case TarvikDispositionChoice::retry:
        setState([&] { request_.phase = TarvikDispositionPhase::saving; });
        tasks_->spawn(savePass(weak_.weak(), widget().props.save, targets_));
        return;
      case TarvikDispositionChoice::discardAllAndContinue:
      case TarvikDispositionChoice::stopAndContinue:
      case TarvikDispositionChoice::discardFailedAndContinue:
        kit::closeDialogRouteOf(context(), WorkspaceCloseDecision::proceed);
        return;
      case TarvikDispositionChoice::cancel:
        kit::closeDialogRouteOf(context(), WorkspaceCloseDecision::cancel);
        return;
      case TarvikDispositionChoice::save:
      case TarvikDispositionChoice::discard:
        return;
    }
  }

  /// Every target is tried, one at a time and in order; failures are collected.
  static awaitable<void> savePass(platform::WeakPtr<BatchHostState> self, DispositionSave save,
                                  std::vector<std::string> targets) {
    std::vector<std::string> failedKeys;
    std::vector<TarvikDispositionFailure> failures;
    for (const std::string& key : targets) {
      HumanWriteResult result = co_await platform::runUncancellable(save(key));
      if (const auto* failed = std::get_if<HumanWriteFailed>(&result)) {
        failedKeys.push_back(key);
        failures.push_back({.name = key, .message = failed->message});
      }
      // A host that left the tree stops here.
      if (BatchHostState* host = self.get(); !host || !host->mounted()) co_return;
    }
    if (BatchHostState* host = self.get(); host && host->mounted()) host->finishPass(std::move(failedKeys), std::move(failures));
  }

  TarvikBatchDisposition request_{};
  std::vector<std::string> targets_{};
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<BatchHostState> weak_{this};
};

}  // namespace close_disposition_detail

std::unique_ptr<engine::StateBase> SingleDispositionHost::createState() const {
  return std::make_unique<close_disposition_detail::SingleHostState>();
}

std::unique_ptr<engine::StateBase> BatchDispositionHost::createState() const {
  return std::make_unique<close_disposition_detail::BatchHostState>();
}

awaitable<TabCloseOutcome> requestCloseTab(engine::BuildContext& context, bool isDirty, std::string title,
                                           std::string pathKey, DispositionRelease release, DispositionSave save) {
  if (!isDirty) {
    release(pathKey, false);
    co_return TabCloseOutcome::kClosed;
  }
  boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
  kit::DialogBuilder builder = [=](engine::BuildContext&) -> engine::WidgetRef {
    return SingleDispositionHost(
        {.pathKey = pathKey, .title = title, .save = save, .release = release, .executor = executor});
  };
  const std::shared_ptr<kit::DialogRoute> route =
      kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{.barrierDismissible = false});
  std::optional<TabCloseOutcome> outcome = co_await route->result<TabCloseOutcome>();
  co_return outcome.value_or(TabCloseOutcome::kNotClosed);
}

awaitable<WorkspaceCloseDecision> askWorkspaceDisposition(engine::BuildContext& context,
                                                          std::optional<std::string> projectName,
                                                          std::function<std::string(const std::string&)> labelOf,
                                                          WorkspaceClosePrompt prompt, views::TarvikClosePurpose purpose,
                                                          DispositionSave save,
                                                          std::optional<std::string> targetProjectName) {
  views::TarvikBatchDisposition request{.purpose = purpose,
                                        .projectName = std::move(projectName),
                                        .targetProjectName = std::move(targetProjectName)};
  for (const std::string& key : prompt.dirtyPathKeys) request.dirtyNames.push_back(labelOf(key));
  for (const std::string& name : prompt.runningSessionNames) request.runningSessions.push_back({name});
  if (!request.needsDecision()) co_return WorkspaceCloseDecision::proceed;

  boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
  kit::DialogBuilder builder = [=](engine::BuildContext&) -> engine::WidgetRef {
    return BatchDispositionHost(
        {.initial = request, .targets = prompt.dirtyPathKeys, .save = save, .executor = executor});
  };
  const std::shared_ptr<kit::DialogRoute> route =
      kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{.barrierDismissible = false});
  std::optional<WorkspaceCloseDecision> decision = co_await route->result<WorkspaceCloseDecision>();
  co_return decision.value_or(WorkspaceCloseDecision::cancel);
}

}  // namespace tarvik
