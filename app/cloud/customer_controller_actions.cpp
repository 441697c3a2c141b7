// The build, revision and project actions of the session controller.

#include "app/cloud/customer_action_runner.hpp"
#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_controller_support.hpp"
#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik {

namespace {

constexpr std::string_view kStopFailed = "작업을 멈추지 못했어요. 다시 시도해 주세요.";
bool isEditKind(std::string_view kind) { return kind == "edit" || kind == "customize"; }

}  // namespace

std::uint64_t CustomerController::beginBuild(std::string kind, std::string projectId, std::string instruction,
                                            std::optional<std::string> conversationId) {
  pendingInstruction_ = std::move(instruction);
  buildConversationId_ = std::move(conversationId);
  buildingProjectId_ = std::move(projectId);
  buildKind_ = std::move(kind);
  building_ = true;
  return buildGeneration_.next();
}

awaitable<void> CustomerController::edit(std::string instruction, std::optional<std::string> conversationId) {
  const auto* current = project();
  const auto text = std::string(trimBlanks(instruction));
  if (disposed() || !canEdit() || !current || text.empty() || busy()) co_return;
  const auto projectId = current->id;
  if (customizedProjectId_ == projectId) customizedProjectId_.reset();
  const auto generation = beginBuild("edit", projectId, text, conversationId);

  auto weak = weak_.weak();
  Action action = [this, generation, projectId, text, conversationId] {
    auto reply = conversationId ? client_.editConversation(projectId, *conversationId, text)
                                : client_.edit(projectId, text);
    return takeBuildResult(generation, std::move(reply));
  };
  co_await run(std::move(action));
  if (!weak) co_return;
  endBuild(generation);
}

awaitable<void> CustomerController::customize(std::string description, std::optional<std::string> conversationId) {
  const auto* current = project();
  const auto text = std::string(trimBlanks(description));
  if (disposed() || !canRestore() || !current || !current->isUntouchedBase() || text.empty() || busy() ||
      building_) {
    co_return;
  }
  const auto projectId = current->id;
  customizedProjectId_.reset();
  const auto generation = beginBuild("customize", projectId, text, conversationId);

  auto weak = weak_.weak();
  Action action = [this, generation, projectId, text, conversationId] {
    auto reply = conversationId ? client_.customizeConversation(projectId, *conversationId, text)
                                : client_.customize(projectId, text);
    return takeBuildResult(generation, std::move(reply));
  };
  const bool done = co_await run(std::move(action));
  if (!weak) co_return;
  if (done && buildGeneration_.isCurrent(generation) && !disposed()) {
    customizedProjectId_ = projectId;
    customizedDescription_ = text;
  }
  endBuild(generation);
}

awaitable<void> CustomerController::takeBuildResult(std::uint64_t generation, awaitable<CustomerSnapshot> reply) {
  auto weak = weak_.weak();
  auto next = co_await std::move(reply);
  if (!weak || disposed() || !buildGeneration_.isCurrent(generation)) co_return;
  snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(next));
  pendingInstruction_.reset();
}

void CustomerController::endBuild(std::uint64_t generation) {
  if (disposed() || !buildGeneration_.isCurrent(generation)) return;
  building_ = false;
  buildingProjectId_.reset();
  buildKind_.reset();
  emit();
}

awaitable<void> CustomerController::resumeBuild(CustomerBuildJob job) {
  auto weak = weak_.weak();
  const auto generation = buildGeneration_.next();
  const bool editKind = isEditKind(job.kind);
  buildConversationId_ = job.conversationId;
  if (editKind && !pendingInstruction_ && !job.plan.features.empty()) pendingInstruction_ = job.plan.features.front();
  buildingProjectId_ = editKind ? std::optional<std::string>(job.projectId) : std::nullopt;
  buildKind_ = job.kind;
  building_ = true;

  Action action = [this, generation, job] { return followResumedBuild(generation, job); };
  co_await run(std::move(action));
  if (!weak) co_return;
  endBuild(generation);
}

awaitable<void> CustomerController::followResumedBuild(std::uint64_t generation, CustomerBuildJob job) {
  auto weak = weak_.weak();
  auto next = co_await client_.waitForBuild(job.id);
  if (!weak || disposed() || !buildGeneration_.isCurrent(generation)) co_return;
  snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(next));
  if (job.kind == "customize") {
    customizedProjectId_ = job.projectId;
    customizedDescription_ = pendingInstruction_;
  }
  if (isEditKind(job.kind)) pendingInstruction_.reset();
}

awaitable<void> CustomerController::startFromBase() {
  if (disposed() || startingFromBase_ || busy() || building_ || browsing_ || !snapshot_) co_return;
  std::vector<std::string> known;
  for (const auto& existing : snapshot_->projects) known.push_back(existing.id);
  startingFromBase_ = true;
  customizedProjectId_.reset();
  selectedProjectId_.reset();
  page_ = CustomerPage::editor;
  emit();

  auto weak = weak_.weak();
  Action action = [this, known = std::move(known)] { return takeNewApp(known); };
  const bool done = co_await run(std::move(action));
  if (!weak || disposed()) co_return;
  startingFromBase_ = false;
  if (!done) page_ = CustomerPage::home;
  emit();
}

awaitable<void> CustomerController::takeNewApp(std::vector<std::string> known) {
  auto weak = weak_.weak();
  auto next = co_await client_.startFromBase();
  if (!weak || disposed()) co_return;
  snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(next));
  const auto& projects = snapshot_->projects;
  auto created = std::find_if(projects.begin(), projects.end(), [&](const auto& p) {
    return std::find(known.begin(), known.end(), p.id) == known.end();
  });
  std::optional<std::string> id;
  if (created != projects.end()) {
    id = created->id;
  } else if (!projects.empty()) {
    id = projects.back().id;
  }
  selectedProjectId_ = id;
  createdProjectId_ = id;
}

awaitable<void> CustomerController::stop() {
  if (disposed() || !building_ || stopping_) co_return;
  auto weak = weak_.weak();
  auto& client = client_;
  const auto generation = buildGeneration_.current();
  stopping_ = true;
  emit();
  std::exception_ptr failure;
  try {
    co_await client.cancelBuild();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!weak) co_return;
  const bool current = buildGeneration_.isCurrent(generation) && !disposed() && building_;
  if (failure) {
    if (current) setMessage(std::string(kStopFailed));
  } else if (current) {
    // The followed build's runner and closing step see the new generations and do nothing
    // when its wait ends as cancelled.
    buildGeneration_.invalidate();
    runner_->release();
    building_ = false;
    buildingProjectId_.reset();
    buildKind_.reset();
    setMessage(std::nullopt);
  }
  stopping_ = false;
  emit();
}

awaitable<void> CustomerController::restoreRevision(std::string revisionId) {
  const auto* current = project();
  if (!canRestore() || !current) co_return;
  Action action = [this, projectId = current->id, revisionId = std::move(revisionId)] {
    return takeSnapshot(client_.restoreRevision(projectId, revisionId));
  };
  co_await run(std::move(action));
}

awaitable<void> CustomerController::share(bool enabled) {
  const auto* current = project();
  if (browsing_ || !current || (enabled && !canShare())) co_return;
  Action action = [this, projectId = current->id, enabled] { return takeSnapshot(client_.share(projectId, enabled)); };
  co_await run(std::move(action));
}

awaitable<void> CustomerController::takeSnapshot(awaitable<CustomerSnapshot> reply) {
  auto weak = weak_.weak();
  auto next = co_await std::move(reply);
  if (!weak || disposed()) co_return;
  snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(next));
}

awaitable<bool> CustomerController::deleteProject(CustomerProject project, std::string typedName) {
  if (disposed() || building_ || browsing_ || !snapshot_ || snapshot_->offline) co_return false;
  auto name = std::string(trimBlanks(typedName));
  if (name != project.name) co_return false;
  const bool listed = std::any_of(snapshot_->projects.begin(), snapshot_->projects.end(), [&](const auto& p) {
    return p.id == project.id && p.name == project.name;
  });
  if (!listed) co_return false;
  Action action = [this, projectId = project.id, name = std::move(name)] { return removeApp(projectId, name); };
  co_return co_await run(std::move(action));
}

awaitable<void> CustomerController::removeApp(std::string projectId, std::string name) {
  auto weak = weak_.weak();
  const auto runGeneration = runner_->runGeneration();
  const auto loginGeneration = loginGeneration_.current();
  const auto email = snapshot_ ? snapshot_->account.email : std::string();
  auto reply = co_await client_.deleteProject(projectId, name);
  // A reply that belongs to another run or another account ends the action silently.
  if (!weak || disposed() || runner_->runGeneration() != runGeneration ||
      !loginGeneration_.isCurrent(loginGeneration) || !snapshot_ || snapshot_->account.email != email ||
      reply.account.email != email) {
    throw CustomerBuildCancelled();
  }
  const bool stillThere = std::any_of(reply.projects.begin(), reply.projects.end(),
                                      [&](const auto& p) { return p.id == projectId; });
  if (stillThere) throw platform::StateError("PROJECT_STILL_PRESENT");
  const auto* current = project();
  const bool wasCurrent = current && current->id == projectId;
  snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(reply));
  if (wasCurrent) {
    selectedProjectId_.reset();
    page_ = CustomerPage::apps;
  }
  if (createdProjectId_ == projectId) createdProjectId_.reset();
  if (customizedProjectId_ == projectId) {
    customizedProjectId_.reset();
    customizedDescription_.reset();
  }
}

void CustomerController::openProject(std::string projectId) {
  if (disposed()) return;
  selectedProjectId_ = std::move(projectId);
  navigate(CustomerPage::editor);
}

}  // namespace tarvik
