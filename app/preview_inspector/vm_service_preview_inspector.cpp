#include "app/preview_inspector/vm_service_preview_inspector.hpp"

#include "app/preview_inspector/exclusive_queue.hpp"
#include "app/preview_inspector/inspector_session.hpp"
#include "app/preview_inspector/project_paths.hpp"
#include "app/preview_inspector/selection_assembler.hpp"
#include "app/preview_inspector/time_limit.hpp"
#include "app/preview_inspector/vm_service_uri_masking.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

constexpr auto kInspectorPollInterval = 250ms;
constexpr auto kInspectorRequestLimit = 5s;
constexpr auto kInspectorCleanupLimit = 1s;
constexpr auto kInspectorGenerationRecheck = 1s;
constexpr auto kInspectorTreeWait = 100ms;
constexpr int kInspectorTreeTries = 30;
constexpr int kInspectorHeavyEvery = 4;
constexpr int kInspectorUnreachableAfter = 8;
constexpr const char* kInspectorLogger = "tarvik.preview_inspector";
constexpr const char* kInspectorGroupPrefix = "tarvik-preview-";
constexpr const char* kInspectorMarkerPrefix = "file:///__tarvik_preview_inspector__/";

std::uint32_t inspectorSecureRandom() {
  std::uint32_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
    throw std::runtime_error("secure random source failed");
  }
  return value;
}

awaitable<void> inspectorCleanupStep(platform::Clock& clock, awaitable<void> step) {
  try {
    co_await detail::withinLimit(clock, kInspectorCleanupLimit, std::move(step));
  } catch (...) {
    platform::ignoreFailure("tarvik.preview_inspector", "a cleanup step that fails or runs out of time is passed over");
  }
}

awaitable<void> inspectorSelectModeOff(std::shared_ptr<InspectorSession> session) {
  co_await session->setSelectMode(false);
}

}  // namespace

std::string_view messageOf(PreviewInspectorUnavailableCause cause) {
  switch (cause) {
    case PreviewInspectorUnavailableCause::connectionFailed:
      return "디버그 서비스에 연결하지 못했습니다.";
    case PreviewInspectorUnavailableCause::noIsolate:
      return "실행 중인 앱을 찾지 못했습니다. 앱이 완전히 시작된 뒤 다시 시도하세요.";
    case PreviewInspectorUnavailableCause::noInspector:
      return "이 앱에는 위젯 인스펙터가 없습니다. 디버그 빌드에서만 요소를 고를 수 있습니다.";
    case PreviewInspectorUnavailableCause::widgetCreationNotTracked:
      return "위젯 생성 위치 추적이 꺼져 있어 소스 위치를 알 수 없습니다.";
    case PreviewInspectorUnavailableCause::disposed:
      return "이미 해제된 인스펙터입니다.";
  }
  return {};
}

struct VmServicePreviewInspector::Impl : std::enable_shared_from_this<Impl> {
  using Session = std::shared_ptr<InspectorSession>;
  struct AttachOutcome {
    Session session;
    PreviewInspectorUnavailableCause cause = PreviewInspectorUnavailableCause::connectionFailed;
  };

  Impl(std::string_view projectRoot, std::string_view uri, boost::asio::any_io_executor executor,
       platform::Clock& clock, VmServiceOpener opener, InspectorTokenSource tokens)
      : executor(executor),
        clock(clock),
        opener(std::move(opener)),
        tokens(std::move(tokens)),
        paths(projectRoot),
        tasks(executor, kInspectorLogger),
        cleanups(executor, kInspectorLogger) {
    address = normalizeVmServiceUri(uri).value_or("");
    addressAllowed = isLoopbackVmServiceUri(address);
    if (!this->opener) {
      this->opener = [executor](std::string target) { return openWebSocketVmServiceClient(executor, std::move(target)); };
    }
    if (!this->tokens) this->tokens = inspectorSecureRandom;
  }

  boost::asio::any_io_executor executor;
  platform::Clock& clock;
  VmServiceOpener opener;
  InspectorTokenSource tokens;
  ProjectPaths paths;
  std::string address;
  bool addressAllowed = false;

  std::shared_ptr<VmServiceClient> client;
  Session session;
  std::optional<platform::SharedResult<PreviewInspectorStatus>> pendingConnect;
  std::vector<platform::Subscription> subscriptions;
  ExclusiveQueue queue;
  platform::Broadcast<PreviewInspectorEvent> events;
  platform::TaskSet tasks;
  /// The old session's and client's close once the inspector is going. Each holds this
  /// state, so they close after the inspector has gone.
  platform::TaskSet cleanups;
  bool disposed = false;
  bool armed = false;
  platform::Subscription pollTimer;
  int pollCount = 0;
  int failures = 0;
  bool healthRequested = false;
  std::optional<std::string> lastReported;
  std::optional<std::string> lastNonProject;
  std::optional<std::string> pendingHighlight;

  std::string masked() const { return address.empty() ? "<invalid>" : maskVmServiceUri(address); }

  std::string token() {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(tokens()));
    return text;
  }

  void emit(const PreviewInspectorEvent& event) {
    if (disposed) return;
    events.emit(event);
  }

  template <class T>
  awaitable<T> limited(awaitable<T> work) {
    return detail::withinLimit(clock, kInspectorRequestLimit, std::move(work));
  }

  // --- connection -------------------------------------------------------------------

  static awaitable<PreviewInspectorStatus> runConnect(std::shared_ptr<Impl> self) {
    if (!self->client) {
      if (!self->addressAllowed) {
        platform::logWarning(kInspectorLogger, "refused a debug-service address that is not loopback ws: " +
                                                   self->masked());
        co_return PreviewInspectorUnavailable::of(PreviewInspectorUnavailableCause::connectionFailed);
      }
      std::shared_ptr<VmServiceClient> opened;
      try {
        auto opening = self->opener(self->address);
        opened = co_await self->limited(std::move(opening));
      } catch (...) {
        platform::logInfo(kInspectorLogger, "could not open " + self->masked());
        co_return PreviewInspectorUnavailable::of(PreviewInspectorUnavailableCause::connectionFailed);
      }
      if (self->disposed) {
        co_await inspectorCleanupStep(self->clock, opened->close());
        co_return PreviewInspectorUnavailable::of(PreviewInspectorUnavailableCause::disposed);
      }
      self->adopt(opened);
    }
    auto current = self->client;
    auto outcome = co_await attach(self, current);
    if (self->disposed) co_return PreviewInspectorUnavailable::of(PreviewInspectorUnavailableCause::disposed);
    if (outcome.session) {
      if (self->client == current) self->session = outcome.session;
      co_return PreviewInspectorReady{};
    }
    if (self->client == current) co_await self->closeClient();
    co_return PreviewInspectorUnavailable::of(outcome.cause);
  }

  void adopt(std::shared_ptr<VmServiceClient> opened) {
    client = opened;
    std::weak_ptr<Impl> weak = weak_from_this();
    subscriptions.push_back(opened->listenEvents([weak](const VmServiceEvent& event) {
      if (auto self = weak.lock()) self->onVmEvent(event);
    }));
    subscriptions.push_back(opened->listenDone([weak, raw = opened.get()] {
      if (auto self = weak.lock()) self->onConnectionEnded(raw);
    }));
  }

  static awaitable<AttachOutcome> attach(std::shared_ptr<Impl> self, std::shared_ptr<VmServiceClient> client) {
    using Cause = PreviewInspectorUnavailableCause;
    try {
      auto askVm = client->getVm();
      auto isolates = co_await self->limited(std::move(askVm));
      if (isolates.empty()) co_return AttachOutcome{nullptr, Cause::noIsolate};
      std::stable_partition(isolates.begin(), isolates.end(),
                            [](const VmIsolateRef& isolate) { return isolate.name.starts_with("main"); });
      for (const auto& isolate : isolates) {
        VmIsolateInfo info;
        try {
          auto askIsolate = client->getIsolate(isolate.id);
          info = co_await self->limited(std::move(askIsolate));
        } catch (const VmServiceSentinel&) {
          continue;
        } catch (const VmServiceRpcError&) {
          if (InspectorSession::isConnectionLost(std::current_exception())) throw;
          continue;
        }
        const auto offers = [&](std::string_view name) {
          return std::find(info.extensionRpcs.begin(), info.extensionRpcs.end(), name) != info.extensionRpcs.end();
        };
        if (!offers("ext.flutter.inspector.show") || !offers("ext.flutter.inspector.getSelectedSummaryWidget")) {
          continue;
        }
        const std::string group = kInspectorGroupPrefix + self->token();
        const std::string marker = kInspectorMarkerPrefix + self->token() + "/";
        auto session = std::make_shared<InspectorSession>(client, self->clock, info.id, info.extensionRpcs, group,
                                                          marker);
        auto tracked = co_await session->isWidgetCreationTracked();
        if (tracked != true) co_return AttachOutcome{nullptr, Cause::widgetCreationNotTracked};
        std::vector<std::string> roots{self->paths.rootUri(), session->marker()};
        co_await session->addPubRoots(std::move(roots));
        const std::vector<std::string> streams{std::string("Extension"), std::string("Isolate")};
        for (const auto& stream : streams) {
          try {
            auto listen = client->streamListen(stream);
            co_await self->limited(std::move(listen));
          } catch (...) {
            platform::ignoreFailure("tarvik.preview_inspector", "a stream the app does not offer is not listened to");
          }
        }
        co_return AttachOutcome{session, Cause::connectionFailed};
      }
      co_return AttachOutcome{nullptr, Cause::noInspector};
    } catch (...) {
      co_return AttachOutcome{nullptr, Cause::connectionFailed};
    }
  }

  /// The session to talk through, attaching anew when there is none or the app restarted.
  static awaitable<Session> sessionForUse(std::shared_ptr<Impl> self) {
    if (!self->client || self->disposed) co_return nullptr;
    if (auto current = self->session) {
      auto generation = InspectorGeneration::unknown;
      try {
        generation = co_await current->isSameGeneration();
      } catch (...) {
        platform::ignoreFailure("tarvik.preview_inspector", "an unanswered generation check counts as unknown");
      }
      if (self->disposed) co_return nullptr;
      if (generation != InspectorGeneration::no) co_return self->session == current ? current : nullptr;
      self->handleAppRestart();
    }
    auto client = self->client;
    if (!client) co_return nullptr;
    auto outcome = co_await attach(self, client);
    if (self->disposed || self->client != client) co_return nullptr;
    self->session = outcome.session;
    co_return self->session;
  }

  void dropSession() {
    session = nullptr;
    armed = false;
    pollTimer.cancel();
    lastReported.reset();
    lastNonProject.reset();
    failures = 0;
  }

  void handleAppRestart() {
    const bool wasArmed = armed;
    dropSession();
    if (wasArmed) emit(PreviewSelectModeReset{PreviewSelectModeResetReason::appRestarted});
  }

  void onConnectionEnded(VmServiceClient* ended) {
    if (disposed || client.get() != ended) return;
    client = nullptr;
    dropSession();
    auto old = std::move(subscriptions);
    subscriptions.clear();
    emit(PreviewInspectorDisconnected{std::string(kInspectorSocketClosed)});
  }

  awaitable<void> closeClient() {
    auto old = std::exchange(client, nullptr);
    dropSession();
    auto oldSubscriptions = std::move(subscriptions);
    subscriptions.clear();
    oldSubscriptions.clear();
    if (old) co_await inspectorCleanupStep(clock, old->close());
  }

  // --- select mode and polling -------------------------------------------------------

  void armFailure() {
    if (!client) {
      emit(PreviewInspectorDisconnected{std::string(kInspectorNotConnected)});
    } else {
      emit(PreviewSelectModeReset{PreviewSelectModeResetReason::appRestarted});
    }
  }

  static awaitable<void> arm(std::shared_ptr<Impl> self) {
    auto session = co_await sessionForUse(self);
    if (!session) {
      if (!self->disposed) self->armFailure();
      co_return;
    }
    try {
      const bool on = co_await session->setSelectMode(true);
      if (!on) {
        self->armFailure();
        co_return;
      }
      auto raw = co_await session->selectedRaw();
      if (raw) {
        co_await session->setSelectMode(false);
        const bool again = co_await session->setSelectMode(true);
        if (!again) {
          self->armFailure();
          co_return;
        }
      }
      self->lastReported.reset();
      self->lastNonProject.reset();
      if (self->disposed || self->session != session) co_return;
      self->armed = true;
      self->failures = 0;
      self->pollCount = 0;
      self->healthRequested = false;
      self->startTimer();
    } catch (...) {
      if (!InspectorSession::isConnectionLost(std::current_exception())) self->armFailure();
    }
  }

  static awaitable<void> disarm(std::shared_ptr<Impl> self) {
    self->armed = false;
    self->pollTimer.cancel();
    if (auto session = self->session) {
      try {
        co_await session->setSelectMode(false);
      } catch (...) {
        platform::ignoreFailure("tarvik.preview_inspector", "the app is disarmed here whatever it answers");
      }
    }
  }

  void startTimer() {
    std::weak_ptr<Impl> weak = weak_from_this();
    pollTimer = clock.callAfter(kInspectorPollInterval, [weak] {
      if (auto self = weak.lock()) self->tick();
    });
  }

  void tick() {
    if (disposed || !armed) return;
    startTimer();
    tasks.spawn(offerPoll(shared_from_this()));
  }

  static awaitable<void> offerPoll(std::shared_ptr<Impl> self) {
    auto task = [self]() -> awaitable<void> { co_await poll(self); };
    co_await self->queue.tryRun(std::move(task));
  }

  static awaitable<void> poll(std::shared_ptr<Impl> self) {
    if (!self->session || !self->armed || self->disposed) co_return;
    auto session = self->session;
    ++self->pollCount;
    const auto stale = [&] { return self->disposed || !self->armed || self->session != session; };
    try {
      auto node = co_await session->selectedSummary();
      if (stale()) co_return;
      self->failures = 0;
      if (!node) {
        self->lastReported.reset();
        if (self->pollCount % kInspectorHeavyEvery == 0) {
          auto raw = co_await session->selectedRaw();
          if (stale()) co_return;
          if (!raw) {
            self->lastNonProject.reset();
          } else if (raw->valueId != self->lastNonProject) {
            self->lastNonProject = raw->valueId;
            PreviewSelection picked;
            picked.valueId = raw->valueId;
            picked.widgetType = raw->typeName;
            self->emit(PreviewSelectionChanged{std::move(picked)});
          }
        }
      } else if (node->valueId != self->lastReported) {
        SelectionAssembler assembler(*session, self->paths);
        auto selection = co_await assembler.fromSummary(*node);
        if (stale()) co_return;
        if (selection) {
          self->lastReported = selection->valueId;
          self->lastNonProject.reset();
          self->emit(PreviewSelectionChanged{std::move(*selection)});
        }
      }
    } catch (...) {
      if (self->disposed || InspectorSession::isConnectionLost(std::current_exception())) co_return;
      if (self->session != session) co_return;
      ++self->failures;
      if (self->failures == 1) self->requestHealthCheck();
      if (self->failures >= kInspectorUnreachableAfter) {
        self->dropSession();
        self->emit(PreviewInspectorDisconnected{std::string(kInspectorAppUnresponsive)});
      }
      co_return;
    }
    if (self->healthRequested || self->pollCount % kInspectorHeavyEvery == 0) {
      self->healthRequested = false;
      co_await healthCheck(self);
    }
  }

  // --- health checks ----------------------------------------------------------------

  void requestHealthCheck() {
    if (disposed) return;
    healthRequested = true;
    tasks.spawn(offerHealthCheck(shared_from_this()));
  }

  static awaitable<void> offerHealthCheck(std::shared_ptr<Impl> self) {
    auto task = [self]() -> awaitable<void> {
      if (!self->healthRequested) co_return;
      self->healthRequested = false;
      co_await healthCheck(self);
    };
    co_await self->queue.tryRun(std::move(task));
  }

  static awaitable<void> healthCheck(std::shared_ptr<Impl> self) {
    auto session = self->session;
    if (!session || self->disposed) co_return;
    const auto replaced = [&] { return self->disposed || self->session != session; };
    try {
      const auto generation = co_await session->isSameGeneration();
      if (replaced()) co_return;
      if (generation == InspectorGeneration::no) {
        self->handleAppRestart();
        co_return;
      }
      if (!self->armed) co_return;
      const auto enabled = co_await session->selectModeEnabled();
      if (replaced() || !self->armed) co_return;
      if (enabled != false) co_return;
      const auto again = co_await session->isSameGeneration();
      if (replaced() || !self->armed) co_return;
      if (again == InspectorGeneration::no) {
        self->handleAppRestart();
      } else if (again == InspectorGeneration::yes || !session->has()) {
        self->armed = false;
        self->pollTimer.cancel();
        self->emit(PreviewSelectModeReset{PreviewSelectModeResetReason::exitedInApp});
      }
    } catch (...) {
      platform::ignoreFailure("tarvik.preview_inspector", "a poll that fails tries again at the next tick");
    }
  }

  void onVmEvent(const VmServiceEvent& event) {
    if (disposed) return;
    bool wanted = false;
    if (event.streamId == "Isolate") {
      wanted = event.kind == "IsolateStart" || event.kind == "IsolateExit" || event.kind == "IsolateReload" ||
               (event.kind == "ServiceExtensionAdded" &&
                event.extensionRpc.starts_with(InspectorSession::kExtensionPrefix));
    } else if (event.streamId == "Extension") {
      wanted = event.extensionKind == "Flutter.FrameworkInitialization" ||
               event.extensionKind == "Flutter.ServiceExtensionStateChanged";
    }
    if (wanted) requestHealthCheck();
  }

  // --- queued operations ---------------------------------------------------------------

  static awaitable<std::optional<PreviewSelection>> doSelect(std::shared_ptr<Impl> self, std::string valueId) {
    try {
      auto session = co_await sessionForUse(self);
      if (!session || !session->isIssued(valueId)) co_return std::nullopt;
      co_await session->setSelection(valueId);
      auto node = co_await session->selectedSummary();
      if (self->disposed || self->session != session) co_return std::nullopt;
      if (!node || node->valueId != valueId) co_return std::nullopt;
      SelectionAssembler assembler(*session, self->paths);
      const auto issued = session->issued(valueId);
      const auto location = assembler.locationOf(*node);
      const std::optional<std::string> sourceKey = location ? std::optional(toString(*location)) : std::nullopt;
      if (!issued || issued->widgetType != node->typeName || issued->sourceKey != sourceKey) {
        self->handleAppRestart();
        co_return std::nullopt;
      }
      auto selection = co_await assembler.fromSummary(*node);
      if (self->disposed || self->session != session) co_return std::nullopt;
      if (selection) self->lastReported = selection->valueId;
      co_return selection;
    } catch (...) {
      co_return std::nullopt;
    }
  }

  static awaitable<void> doHighlight(std::shared_ptr<Impl> self) {
    auto valueId = std::exchange(self->pendingHighlight, std::nullopt);
    if (!valueId) co_return;
    auto session = self->session;
    if (!session || self->disposed || !session->isIssued(*valueId)) co_return;
    try {
      if (session->sinceGenerationConfirmed() > kInspectorGenerationRecheck) {
        const auto generation = co_await session->isSameGeneration();
        if (self->disposed || self->session != session) co_return;
        if (generation == InspectorGeneration::no) {
          self->handleAppRestart();
          co_return;
        }
      }
      co_await session->setSelection(*valueId);
      if (!self->disposed && self->session == session) self->lastReported = *valueId;
    } catch (...) {
      platform::ignoreFailure("tarvik.preview_inspector", "a selection the app refuses is not reported");
    }
  }

  static awaitable<std::optional<PreviewSelection>> doResolve(std::shared_ptr<Impl> self, PreviewResolveQuery query) {
    try {
      auto session = co_await sessionForUse(self);
      if (!session) co_return std::nullopt;
      std::optional<InspectorNode> tree;
      for (int i = 0; i < kInspectorTreeTries && !self->disposed && self->session == session; ++i) {
        const bool ready = co_await session->isWidgetTreeReady();
        if (ready) {
          tree = co_await session->summaryTree();
          if (tree) break;
        }
        co_await self->clock.sleepFor(kInspectorTreeWait);
      }
      if (!tree || self->disposed || self->session != session) co_return std::nullopt;
      SelectionAssembler assembler(*session, self->paths);
      auto match = assembler.find(*tree, query);
      if (!match) co_return std::nullopt;
      auto selection = co_await assembler.fromMatch(std::move(*match));
      co_return selection;
    } catch (...) {
      co_return std::nullopt;
    }
  }

  // --- clean-up ---------------------------------------------------------------------

  static awaitable<void> holding(std::shared_ptr<Impl> /*holder*/, awaitable<void> task) { co_await std::move(task); }

  static awaitable<void> cleanUp(platform::Clock& clock, Session session, std::shared_ptr<VmServiceClient> client,
                                 bool wasArmed) {
    if (session) {
      if (wasArmed) co_await inspectorCleanupStep(clock, inspectorSelectModeOff(session));
      co_await inspectorCleanupStep(clock, session->disposeGroup());
      co_await inspectorCleanupStep(clock, session->removeMarker());
    }
    if (client) co_await inspectorCleanupStep(clock, client->close());
  }

  static awaitable<PreviewInspectorStatus> ready(PreviewInspectorStatus status) { co_return status; }

  static awaitable<PreviewInspectorStatus> awaitConnect(platform::SharedResult<PreviewInspectorStatus> pending) {
    auto status = co_await pending.get();
    co_return status;
  }

  static awaitable<void> queuedSelectMode(std::shared_ptr<Impl> self, bool on) {
    if (self->disposed) co_return;
    auto task = [self, on]() -> awaitable<void> {
      if (self->disposed) co_return;
      if (on) {
        co_await arm(self);
      } else {
        co_await disarm(self);
      }
    };
    co_await self->queue.run(std::move(task));
  }

  static awaitable<std::optional<PreviewSelection>> queuedSelect(std::shared_ptr<Impl> self, std::string valueId) {
    if (self->disposed) co_return std::nullopt;
    auto task = [self, valueId]() -> awaitable<std::optional<PreviewSelection>> {
      co_return co_await doSelect(self, valueId);
    };
    auto selection = co_await self->queue.run(std::move(task));
    co_return selection;
  }

  static awaitable<void> queuedHighlight(std::shared_ptr<Impl> self) {
    if (self->disposed) co_return;
    auto task = [self]() -> awaitable<void> { co_await doHighlight(self); };
    co_await self->queue.run(std::move(task));
  }

  static awaitable<std::optional<PreviewSelection>> queuedResolve(std::shared_ptr<Impl> self, PreviewResolveQuery query) {
    if (self->disposed) co_return std::nullopt;
    auto task = [self, query]() -> awaitable<std::optional<PreviewSelection>> {
      co_return co_await doResolve(self, query);
    };
    auto selection = co_await self->queue.run(std::move(task));
    co_return selection;
  }

  void dispose() {
    if (disposed) return;
    disposed = true;
    const bool wasArmed = armed;
    armed = false;
    pollTimer.cancel();
    auto oldSession = std::exchange(session, nullptr);
    auto oldClient = std::exchange(client, nullptr);
    auto oldSubscriptions = std::move(subscriptions);
    subscriptions.clear();
    oldSubscriptions.clear();
    events.close();
    tasks.cancelAll();
    if (oldSession || oldClient) {
      cleanups.spawn(holding(shared_from_this(), cleanUp(clock, std::move(oldSession), std::move(oldClient), wasArmed)));
    }
  }
};

VmServicePreviewInspector::VmServicePreviewInspector(std::string_view projectRoot, std::string_view vmServiceUri,
                                                     const boost::asio::any_io_executor& executor,
                                                     platform::Clock& clock, VmServiceOpener opener,
                                                     InspectorTokenSource tokens)
    : impl_(std::make_shared<Impl>(projectRoot, vmServiceUri, executor, clock, std::move(opener),
                                   std::move(tokens))) {}

VmServicePreviewInspector::~VmServicePreviewInspector() { impl_->dispose(); }

platform::Subscription VmServicePreviewInspector::listenEvents(
    std::function<void(const PreviewInspectorEvent&)> onEvent) {
  return impl_->events.listen(std::move(onEvent));
}

// The operations take hold of the state before they return their coroutine, so that an
// inspector destroyed before the caller awaits leaves nothing dangling.

awaitable<PreviewInspectorStatus> VmServicePreviewInspector::connect() {
  auto self = impl_;
  if (self->disposed) {
    return Impl::ready(PreviewInspectorStatus(PreviewInspectorUnavailable::of(PreviewInspectorUnavailableCause::disposed)));
  }
  if (self->session) return Impl::ready(PreviewInspectorStatus(PreviewInspectorReady{}));
  if (!self->pendingConnect || self->pendingConnect->isReady()) {
    self->pendingConnect = platform::SharedResult<PreviewInspectorStatus>::start(self->executor, Impl::runConnect(self));
  }
  return Impl::awaitConnect(*self->pendingConnect);
}

awaitable<void> VmServicePreviewInspector::setSelectMode(bool on) {
  return Impl::queuedSelectMode(impl_, on);
}

awaitable<std::optional<PreviewSelection>> VmServicePreviewInspector::select(std::string valueId) {
  return Impl::queuedSelect(impl_, std::move(valueId));
}

awaitable<void> VmServicePreviewInspector::highlight(std::string valueId) {
  if (!impl_->disposed) impl_->pendingHighlight = std::move(valueId);
  return Impl::queuedHighlight(impl_);
}

awaitable<std::optional<PreviewSelection>> VmServicePreviewInspector::resolve(PreviewResolveQuery query) {
  return Impl::queuedResolve(impl_, std::move(query));
}

void VmServicePreviewInspector::dispose() { impl_->dispose(); }

std::string VmServicePreviewInspector::maskedAddress() const { return impl_->masked(); }

std::string toString(const VmServicePreviewInspector& inspector) {
  return "VmServicePreviewInspector(" + inspector.maskedAddress() + ")";
}

}  // namespace tarvik
