#include "app/shell/workspace_resources.hpp"

#include "app/builder/builder_session_store.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/projects/project_registry.hpp"
#include "app/shell/desktop_session_database.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_theme.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/log.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/prefs/preferences_store.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <exception>
#include <memory>
#include <vector>

namespace tarvik {

std::string workspaceHostKey(std::string_view apiBase, std::string_view userId) {
  std::string key(apiBase);
  key += '|';
  key += userId;
  return key;
}

std::string workspaceCacheScope(std::string_view apiBase, std::string_view userId) {
  return platform::contentHashOf(workspaceHostKey(apiBase, userId)).hex();
}

std::string workspaceScopeOf(std::string_view apiBase, std::string_view userId, std::string_view workspaceId) {
  std::string text = workspaceHostKey(apiBase, userId);
  text += '|';
  text += workspaceId;
  return platform::contentHashOf(text).hex();
}

std::string workspaceResourcesKey(std::string_view scope, std::int64_t reopenCounter) {
  return std::string(scope) + ":" + std::to_string(reopenCounter);
}

std::filesystem::path agentTeamFolderOf(const std::filesystem::path& applicationSupport, std::string_view scope) {
  return applicationSupport / "ide-workspaces" / std::string(scope) / "agent-teams";
}

awaitable<void> rememberWorkspace(platform::PreferencesStore& preferences, std::string scope,
                                  std::optional<std::filesystem::path> folder) {
  const std::string key = std::string(kLastWorkspacePrefix) + scope;
  if (folder) {
    // Most starts open the folder of the last one: then nothing needs writing.
    if (preferences.getString(key) == folder->string()) co_return;
    co_await preferences.setString(key, folder->string());
  } else {
    co_await preferences.remove(key);
  }
}

std::optional<std::filesystem::path> loadLastWorkspace(const platform::PreferencesStore& preferences,
                                                       std::string_view scope) {
  auto value = preferences.getString(std::string(kLastWorkspacePrefix) + std::string(scope));
  if (!value || value->empty()) return std::nullopt;
  return std::filesystem::path(*value);
}

namespace {

/// Disposes a registry that nobody took, unless the load handed it on.
struct RegistryRelease {
  std::shared_ptr<ProjectRegistry> registry;
  ~RegistryRelease() {
    if (registry) registry->dispose();
  }
};

}  // namespace

namespace {

LastWorkspaceLookup lastWorkspaceOf(platform::PreferencesStore& preferences) {
  platform::PreferencesStore* store = &preferences;
  return [store](std::string lookupScope) -> awaitable<std::optional<std::string>> {
    auto last = loadLastWorkspace(*store, lookupScope);
    co_return last ? std::optional<std::string>(last->string()) : std::nullopt;
  };
}

/// The load from a loaded registry and the launch folder claimed, if any, once that folder
/// is remembered.
WorkspaceResourcesLoad resourcesOf(std::shared_ptr<ProjectRegistry> registry, const std::string& scope,
                                   const platform::PreferencesStore& preferences,
                                   const std::filesystem::path& applicationSupport,
                                   const std::optional<std::filesystem::path>& claimed) {
  WorkspaceResourcesLoad load;
  load.root = claimed ? claimed : loadLastWorkspace(preferences, scope);
  load.agents = agentTeamFolderOf(applicationSupport, scope);
  load.projects = std::move(registry);
  return load;
}

/// The same at once, when remembering the claimed folder needs no write: it is the one
/// remembered already, or none was claimed.
std::optional<WorkspaceResourcesLoad> resourcesWithoutWrite(std::shared_ptr<ProjectRegistry> registry,
                                                            const std::string& scope,
                                                            const platform::PreferencesStore& preferences,
                                                            const std::filesystem::path& applicationSupport,
                                                            const std::optional<std::filesystem::path>& claimed) {
  if (claimed && preferences.getString(std::string(kLastWorkspacePrefix) + scope) != claimed->string()) {
    return std::nullopt;
  }
  return resourcesOf(std::move(registry), scope, preferences, applicationSupport, claimed);
}

/// The same, remembering the claimed folder first; a failure disposes the registry.
awaitable<WorkspaceResourcesLoad> finishWorkspaceResources(std::shared_ptr<ProjectRegistry> registry, std::string scope,
                                                           platform::PreferencesStore& preferences,
                                                           std::filesystem::path applicationSupport,
                                                           std::optional<std::filesystem::path> claimed) {
  RegistryRelease release{std::move(registry)};
  if (claimed) co_await rememberWorkspace(preferences, scope, claimed);
  co_return resourcesOf(std::move(release.registry), scope, preferences, applicationSupport, claimed);
}

}  // namespace

awaitable<WorkspaceResourcesLoad> loadWorkspaceResources(std::string scope, platform::PreferencesStore& preferences,
                                                         std::filesystem::path applicationSupport,
                                                         ClaimLaunchRoot claimLaunchRoot) {
  auto registry = co_await ProjectRegistry::load(scope, preferencesRegistryStorage(preferences), lastWorkspaceOf(preferences));
  RegistryRelease release{std::move(registry)};
  auto claimed = claimLaunchRoot ? claimLaunchRoot() : std::nullopt;
  co_return co_await finishWorkspaceResources(std::move(release.registry), std::move(scope), preferences,
                                              std::move(applicationSupport), std::move(claimed));
}

awaitable<LocalWorkspaceOpen> openLocalWorkspace(std::filesystem::path applicationSupport, std::string scope) {
  LocalWorkspaceOpen opened;
  opened.database = co_await DesktopSessionDatabase::open(std::move(applicationSupport), std::move(scope));
  // Nothing else holds the database yet, so the pool may read and move its rows.
  DesktopSessionDatabase* database = opened.database.get();
  auto quarantine = [database] { return database->quarantineRows(&BuilderSessionStore::validateRow); };
  try {
    opened.quarantined = co_await platform::runOffLoop(std::move(quarantine));
  } catch (...) {
    opened.database->close();
    throw;
  }
  if (opened.quarantined > 0) {
    platform::logWarning("tarvik.workspace", std::to_string(opened.quarantined) +
                                                 " stored session rows failed their check and were set aside.");
  }
  co_return opened;
}

struct EarlyLocalWorkspaceOpen::Arrival {
  bool arrived = false;
  bool abandoned = false;
  std::optional<LocalWorkspaceOpen> opened;
  std::vector<std::function<void()>> waiting;
};

EarlyLocalWorkspaceOpen::EarlyLocalWorkspaceOpen(std::filesystem::path applicationSupport, std::string scope)
    : applicationSupport_(std::move(applicationSupport)),
      scope_(std::move(scope)),
      arrival_(std::make_shared<Arrival>()) {}

EarlyLocalWorkspaceOpen::~EarlyLocalWorkspaceOpen() {
  arrival_->abandoned = true;
  arrival_->waiting.clear();
  if (arrival_->opened) arrival_->opened->database->close();
  arrival_->opened.reset();
}

namespace {

// The runs below hold only what they were given: they may end after their object went.

awaitable<void> runEarlyOpen(std::shared_ptr<EarlyLocalWorkspaceOpen::Arrival> arrival,
                             std::filesystem::path applicationSupport, std::string scope) {
  std::optional<LocalWorkspaceOpen> opened;
  try {
    // Not cut when its owner goes: a database that opens after that is still closed below.
    opened = co_await platform::runUncancellable(openLocalWorkspace(std::move(applicationSupport), std::move(scope)));
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("Could not open the local session database: ") + error.what());
  }
  if (arrival->abandoned) {
    if (opened) opened->database->close();
    co_return;
  }
  arrival->opened = std::move(opened);
  arrival->arrived = true;
  auto waiting = std::move(arrival->waiting);
  arrival->waiting.clear();
  for (auto& then : waiting) then();
}

}  // namespace

awaitable<void> EarlyLocalWorkspaceOpen::run() { return runEarlyOpen(arrival_, applicationSupport_, scope_); }

bool EarlyLocalWorkspaceOpen::arrived() const { return arrival_->arrived; }

std::optional<LocalWorkspaceOpen> EarlyLocalWorkspaceOpen::take() {
  taken_ = true;
  auto opened = std::move(arrival_->opened);
  arrival_->opened.reset();
  return opened;
}

void EarlyLocalWorkspaceOpen::whenArrived(std::function<void()> then) {
  if (arrival_->arrived) {
    then();
    return;
  }
  arrival_->waiting.push_back(std::move(then));
}

struct WorkspacePrefetch::Arrival {
  bool arrived = false;
  bool abandoned = false;
  std::shared_ptr<ProjectRegistry> registry;
  std::vector<std::function<void()>> waiting;
};

WorkspacePrefetch::WorkspacePrefetch(std::string scope, platform::PreferencesStore& preferences,
                                     std::filesystem::path applicationSupport)
    : scope_(std::move(scope)),
      preferences_(preferences),
      database_(std::make_shared<EarlyLocalWorkspaceOpen>(std::move(applicationSupport), scope_)),
      arrival_(std::make_shared<Arrival>()) {}

WorkspacePrefetch::~WorkspacePrefetch() {
  arrival_->abandoned = true;
  arrival_->waiting.clear();
  if (arrival_->registry) arrival_->registry->dispose();
  arrival_->registry.reset();
}

namespace {

awaitable<void> runRegistryLoad(std::shared_ptr<WorkspacePrefetch::Arrival> arrival, std::string scope,
                                platform::PreferencesStore* preferences) {
  std::shared_ptr<ProjectRegistry> registry;
  try {
    // Not cut when its owner goes: a registry that loads after that is still disposed below.
    registry = co_await platform::runUncancellable(
        ProjectRegistry::load(std::move(scope), preferencesRegistryStorage(*preferences), lastWorkspaceOf(*preferences)));
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("Could not open the workspace's resources: ") + error.what());
  }
  if (arrival->abandoned) {
    if (registry) registry->dispose();
    co_return;
  }
  arrival->registry = std::move(registry);
  arrival->arrived = true;
  auto waiting = std::move(arrival->waiting);
  arrival->waiting.clear();
  for (auto& then : waiting) then();
}

}  // namespace

awaitable<void> WorkspacePrefetch::runRegistry() { return runRegistryLoad(arrival_, scope_, &preferences_); }

bool WorkspacePrefetch::registryArrived() const { return arrival_->arrived; }

std::shared_ptr<ProjectRegistry> WorkspacePrefetch::takeRegistry() {
  auto registry = std::move(arrival_->registry);
  arrival_->registry.reset();
  return registry;
}

void WorkspacePrefetch::whenRegistryArrived(std::function<void()> then) {
  if (arrival_->arrived) {
    then();
    return;
  }
  arrival_->waiting.push_back(std::move(then));
}

namespace {

const engine::Color kChainBackground{0xFF0D0F12};
const engine::Color kChainMuted{0xFF9AA0A6};

engine::WidgetRef chainMessage(std::string text) {
  return engine::Text({.text = std::move(text),
                       .style = {.color = kChainMuted, .fontSize = 14, .height = 1.5},
                       .textAlign = engine::TextAlign::center});
}

engine::WidgetRef chainScreen(engine::Key key, engine::WidgetList children) {
  return engine::ColoredBox(
      {.key = std::move(key),
       .color = kChainBackground,
       .child = engine::Center(
           {.child = engine::Padding(
                {.padding = engine::EdgeInsets::all(24),
                 .child = engine::ConstrainedBox(
                     {.constraints = {.maxWidth = 560},
                      .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                               .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                               .spacing = 16,
                                               .children = std::move(children)})})})})});
}

}  // namespace

engine::WidgetRef workspaceChainApp(engine::Key key, engine::WidgetRef home) {
  return kit::KuvoApp({.key = std::move(key),
                       .home = std::move(home),
                       .title = "Tarvik IDE",
                       .theme = views::TarvikTheme::dark(),
                       .darkTheme = views::TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::system,
                       .supportedLocales = kit::programLocales()});
}

engine::WidgetRef workspaceWaitingScreen(engine::Key key, std::string message) {
  return chainScreen(std::move(key), {kit::Loading({}), chainMessage(std::move(message))});
}

engine::WidgetRef workspaceFailureScreen(engine::Key key, std::string message,
                                         std::vector<WorkspaceScreenAction> actions) {
  engine::WidgetList buttons;
  bool first = true;
  for (auto& action : actions) {
    buttons.push_back(views::TarvikButton({.key = std::move(action.key),
                                           .label = std::move(action.label),
                                           .onPressed = std::move(action.onPressed),
                                           .primary = first}));
    first = false;
  }
  return chainScreen(std::move(key),
                     {chainMessage(std::move(message)),
                      engine::Wrap({.alignment = engine::WrapAlignment::center, .spacing = 8, .runSpacing = 8,
                                    .children = std::move(buttons)})});
}

namespace {

engine::Key chainKey(const char* value) { return engine::ValueKey(std::string(value)); }

class DesktopLocalWorkspaceState final : public engine::State<DesktopLocalWorkspace> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.workspace");
    startOpen();
  }

  void didUpdateWidget(const DesktopLocalWorkspace& old) override {
    if (old.props.scope != widget().props.scope) {
      release();
      startOpen();
    }
  }

  void dispose() override {
    disposed_ = true;
    weak_.invalidate();
    release();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    if (opened_ && p.builder) return p.builder(context, *opened_->database, opened_->quarantined);
    if (!failed_) {
      return workspaceChainApp(chainKey("tarvik.app.workspace.local.opening"), workspaceWaitingScreen(chainKey("tarvik.workspace.local.opening"),
                                                      std::string(DesktopLocalWorkspace::kOpening)));
    }
    auto weak = weak_.weak();
    WorkspaceSignOut signOut = p.signOut;
    return workspaceChainApp(chainKey("tarvik.app.workspace.local.failed"), workspaceFailureScreen(
        chainKey("tarvik.workspace.local.failed"), std::string(DesktopLocalWorkspace::kFailed),
        {{chainKey("tarvik.workspace.local.retry"), "다시 시도",
          [weak] {
            if (weak) weak->retry();
          }},
         {chainKey("tarvik.workspace.local.sign_out"), "로그아웃", [signOut] {
            if (signOut) signOut();
          }}}));
  }

 private:
  void retry() {
    setState([this] { startOpen(); });
  }

  void startOpen() {
    failed_ = false;
    const auto generation = ++generation_;
    const auto& p = widget().props;
    if (p.early && p.early->scope() == p.scope && !p.early->taken()) {
      adopt(p.early, generation);
      return;
    }
    tasks_->spawn(open(weak_.weak(), generation, p.applicationSupport, p.scope));
  }

  /// Takes the early open's outcome: in this build when it has arrived, so the first frame
  /// already shows the workspace, or else when it does.
  void adopt(std::shared_ptr<EarlyLocalWorkspaceOpen> early, std::uint64_t generation) {
    if (early->arrived()) {
      auto opened = early->take();
      failed_ = !opened;
      opened_ = std::move(opened);
      return;
    }
    early->whenArrived([weak = weak_.weak(), early, generation] {
      if (!weak || weak->disposed_ || weak->generation_ != generation) return;
      auto* state = weak.get();
      auto opened = early->take();
      state->setState([state, &opened] {
        state->failed_ = !opened;
        state->opened_ = std::move(opened);
      });
    });
  }

  void release() {
    if (opened_) opened_->database->close();
    opened_.reset();
  }

  static awaitable<void> open(platform::WeakPtr<DesktopLocalWorkspaceState> weak, std::uint64_t generation,
                              std::filesystem::path applicationSupport, std::string scope) {
    std::optional<LocalWorkspaceOpen> opened;
    try {
      // Not cut when the view goes: a database that opens after it is still closed below.
      opened = co_await platform::runUncancellable(openLocalWorkspace(std::move(applicationSupport), std::move(scope)));
    } catch (const std::exception& error) {
      platform::logWarning("tarvik.workspace", std::string("Could not open the local session database: ") + error.what());
    }
    if (!weak || weak->disposed_ || weak->generation_ != generation) {
      // Replaced or gone while opening: nobody will use this database.
      if (opened) opened->database->close();
      co_return;
    }
    auto* state = weak.get();
    state->setState([state, &opened] {
      state->failed_ = !opened;
      state->opened_ = std::move(opened);
    });
  }

  std::optional<LocalWorkspaceOpen> opened_;
  bool failed_ = false;
  bool disposed_ = false;
  std::uint64_t generation_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<DesktopLocalWorkspaceState> weak_{this};
};

class WorkspaceResourcesState final : public engine::State<WorkspaceResources> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.workspace");
    startLoad();
  }

  void didUpdateWidget(const WorkspaceResources& old) override {
    if (old.props.scope != widget().props.scope) {
      release();
      startLoad();
    }
  }

  void dispose() override {
    disposed_ = true;
    weak_.invalidate();
    release();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    if (loaded_) {
      auto load = *loaded_;
      WorkspaceResources::Builder builder = p.builder;
      const std::string scope = p.scope;
      return DesktopLocalWorkspace(
          {.key = engine::ValueKey("tarvik.workspace.local." + p.scope),
           .scope = p.scope,
           .applicationSupport = p.applicationSupport,
           .signOut = p.signOut,
           .builder = [load, builder, scope](engine::BuildContext& context, DesktopSessionDatabase& database,
                                             std::size_t quarantined) -> engine::WidgetRef {
             if (!builder) return engine::SizedBox({});
             return builder(context, DesktopIdeWorkspaceContext{.scope = scope,
                                                                .projects = load.projects,
                                                                .root = load.root,
                                                                .database = &database,
                                                                .agents = load.agents,
                                                                .quarantinedSessions = quarantined});
           },
           .early = early_});
    }
    if (!failed_) {
      return workspaceChainApp(chainKey("tarvik.app.workspace.resources.opening"), workspaceWaitingScreen(chainKey("tarvik.workspace.resources.opening"),
                                                      std::string(WorkspaceResources::kOpening)));
    }
    auto weak = weak_.weak();
    return workspaceChainApp(chainKey("tarvik.app.workspace.resources.failed"), workspaceFailureScreen(chainKey("tarvik.workspace.resources.failed"),
                                                    std::string(WorkspaceResources::kFailed),
                                                    {{chainKey("tarvik.workspace.resources.retry"), "다시 시도", [weak] {
                                                        if (weak) weak->retry();
                                                      }}}));
  }

 private:
  void retry() {
    setState([this] { startLoad(); });
  }

  void startLoad() {
    failed_ = false;
    const auto generation = ++generation_;
    const auto& p = widget().props;
    if (p.prefetch && p.prefetch->scope() == p.scope && !p.prefetch->adopted()) {
      adopt(p.prefetch, generation);
      return;
    }
    early_.reset();
    tasks_->spawn(load(weak_.weak(), generation, p.scope, p.preferences, p.applicationSupport, p.claimLaunchRoot));
  }

  /// Goes on from loads started before this view: at once when the registry is there and
  /// the launch folder needs no remembering, so that this view's first build may already
  /// show the workspace.
  void adopt(std::shared_ptr<WorkspacePrefetch> prefetch, std::uint64_t generation) {
    prefetch->adopt();
    prefetch_ = prefetch;
    early_ = prefetch->database();
    if (prefetch->registryArrived()) {
      finishPrefetched(prefetch->takeRegistry(), generation, false);
      return;
    }
    prefetch->whenRegistryArrived([weak = weak_.weak(), kept = std::weak_ptr(prefetch), generation] {
      auto prefetch = kept.lock();
      if (!prefetch || !weak || weak->disposed_ || weak->generation_ != generation) return;
      weak->finishPrefetched(prefetch->takeRegistry(), generation, true);
    });
  }

  void finishPrefetched(std::shared_ptr<ProjectRegistry> registry, std::uint64_t generation, bool rebuild) {
    const auto& p = widget().props;
    if (!registry) {
      arrive(weak_.weak(), generation, std::nullopt, rebuild);
      return;
    }
    auto claimed = p.claimLaunchRoot ? p.claimLaunchRoot() : std::nullopt;
    if (auto load = resourcesWithoutWrite(registry, p.scope, *p.preferences, p.applicationSupport, claimed)) {
      arrive(weak_.weak(), generation, std::move(load), rebuild);
      return;
    }
    tasks_->spawn(remember(weak_.weak(), generation, std::move(registry), p.scope, p.preferences, p.applicationSupport,
                           std::move(claimed)));
  }

  void release() {
    if (loaded_) loaded_->projects->dispose();
    loaded_.reset();
    early_.reset();
    prefetch_.reset();
  }

  static awaitable<void> remember(platform::WeakPtr<WorkspaceResourcesState> weak, std::uint64_t generation,
                                  std::shared_ptr<ProjectRegistry> registry, std::string scope,
                                  platform::PreferencesStore* preferences, std::filesystem::path applicationSupport,
                                  std::optional<std::filesystem::path> claimed) {
    std::optional<WorkspaceResourcesLoad> loaded;
    try {
      // Not cut when the view goes: the claimed launch folder is remembered.
      loaded = co_await platform::runUncancellable(finishWorkspaceResources(
          std::move(registry), std::move(scope), *preferences, std::move(applicationSupport), std::move(claimed)));
    } catch (const std::exception& error) {
      platform::logWarning("tarvik.workspace", std::string("Could not open the workspace's resources: ") + error.what());
    }
    arrive(weak, generation, std::move(loaded), true);
  }

  static awaitable<void> load(platform::WeakPtr<WorkspaceResourcesState> weak, std::uint64_t generation,
                              std::string scope, platform::PreferencesStore* preferences,
                              std::filesystem::path applicationSupport, ClaimLaunchRoot claimLaunchRoot) {
    std::optional<WorkspaceResourcesLoad> loaded;
    try {
      // Not cut when the view goes: the launch folder it claims is remembered, and a registry
      // that loads after the view is still disposed below.
      loaded = co_await platform::runUncancellable(loadWorkspaceResources(
          std::move(scope), *preferences, std::move(applicationSupport), std::move(claimLaunchRoot)));
    } catch (const std::exception& error) {
      platform::logWarning("tarvik.workspace", std::string("Could not open the workspace's resources: ") + error.what());
    }
    arrive(weak, generation, std::move(loaded), true);
  }

  /// Takes a load's outcome; `rebuild` when the view has been built meanwhile.
  static void arrive(platform::WeakPtr<WorkspaceResourcesState> weak, std::uint64_t generation,
                     std::optional<WorkspaceResourcesLoad> loaded, bool rebuild) {
    if (!weak || weak->disposed_ || weak->generation_ != generation) {
      if (loaded) loaded->projects->dispose();
      return;
    }
    auto* state = weak.get();
    // The database's view shows the database at once when its open has arrived by then.
    auto take = [state, &loaded] {
      state->failed_ = !loaded;
      state->loaded_ = std::move(loaded);
    };
    if (rebuild) {
      state->setState(take);
    } else {
      take();
    }
  }

  std::optional<WorkspaceResourcesLoad> loaded_;
  std::shared_ptr<EarlyLocalWorkspaceOpen> early_;
  // Held while its registry is still on the way.
  std::shared_ptr<WorkspacePrefetch> prefetch_;
  bool failed_ = false;
  bool disposed_ = false;
  std::uint64_t generation_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<WorkspaceResourcesState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> DesktopLocalWorkspace::createState() const {
  return std::make_unique<DesktopLocalWorkspaceState>();
}

std::unique_ptr<engine::StateBase> WorkspaceResources::createState() const {
  return std::make_unique<WorkspaceResourcesState>();
}

}  // namespace tarvik
