#include "app/shell/knowledge_publication_port.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/projects/project_registry.hpp"
#include "app/shell/knowledge_page_composition.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvik::knowledge_port_test {

using testing::CallGate;

const std::string kUser = "user-1";
const std::string kWorkspace(48, 'a');
const std::string kOtherWorkspace(48, 'b');

class MemoryRegistryStorage final : public ProjectRegistryStorage {
 public:
  awaitable<std::optional<std::string>> read(std::string key) override {
    auto it = values.find(key);
    co_return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  awaitable<bool> write(std::string key, std::string text) override {
    values[key] = std::move(text);
    co_return true;
  }
  std::map<std::string, std::string> values;
};

CustomerIdeWorkspace workspaceOf(const std::string& id, const std::string& role) {
  CustomerIdeWorkspace workspace;
  workspace.id = id;
  workspace.name = role == "admin" ? "팀" : "손님";
  workspace.role = role;
  return workspace;
}

CustomerIdeWorkspaces teamCatalog() {
  CustomerIdeWorkspaces catalog;
  catalog.userId = kUser;
  catalog.selectedWorkspaceId = kWorkspace;
  catalog.workspaces = {workspaceOf(kWorkspace, "admin"), workspaceOf(kOtherWorkspace, "customer")};
  return catalog;
}

/// The cloud client's knowledge calls and team-workspace list, scripted. Answers name the
/// workspace and project they were asked for unless `answer` changes them; `gate` holds
/// the next knowledge call.
class ScriptedKnowledgeCloud final : public UnconfiguredCustomerService {
 public:
  explicit ScriptedKnowledgeCloud(boost::asio::any_io_executor executor) : gate(std::move(executor)) {}

  std::optional<std::string> authenticatedUserId() const override { return user; }

  awaitable<Json> ideKnowledgeState(std::string workspaceKey, std::string projectKey, std::string) override {
    return reply("state", std::move(workspaceKey), std::move(projectKey), Json::object());
  }
  awaitable<Json> prepareIdeKnowledge(std::string workspaceKey, std::string projectKey, std::string projectName,
                                      std::vector<std::map<std::string, std::string>> documents,
                                      long long expectedVersion, std::string requestKey, std::string) override {
    return reply("prepare", std::move(workspaceKey), std::move(projectKey),
                 Json{{"projectName", projectName}, {"documents", documents.size()},
                      {"expectedVersion", expectedVersion}, {"requestKey", requestKey}});
  }
  awaitable<Json> publishIdeKnowledge(std::string workspaceKey, std::string projectKey, long long expectedVersion,
                                      std::string draftKey, std::string) override {
    return reply("publish", std::move(workspaceKey), std::move(projectKey),
                 Json{{"expectedVersion", expectedVersion}, {"draftKey", draftKey}});
  }
  awaitable<Json> revokeIdeKnowledge(std::string workspaceKey, std::string projectKey, long long expectedVersion,
                                     std::string) override {
    return reply("revoke", std::move(workspaceKey), std::move(projectKey), Json{{"expectedVersion", expectedVersion}});
  }

  awaitable<CustomerIdeWorkspaces> listIdeWorkspaces() override { co_return catalog; }
  awaitable<CustomerIdeWorkspaces> selectIdeWorkspace(std::string workspaceKey, long long) override {
    catalog.selectedWorkspaceId = workspaceKey;
    catalog.revision += 1;
    co_return catalog;
  }

  std::optional<std::string> user = kUser;
  std::function<void(Json&)> answer;
  CallGate gate;
  struct Sent {
    std::string method;
    std::string workspaceKey;
    std::string projectKey;
    Json members;
  };
  std::vector<Sent> sent;
  CustomerIdeWorkspaces catalog = teamCatalog();

 private:
  awaitable<Json> reply(std::string method, std::string workspaceKey, std::string projectKey, Json members) {
    sent.push_back({method, workspaceKey, projectKey, members});
    co_await gate.pass();
    Json state{{"userId", *user}, {"workspaceId", workspaceKey}, {"projectId", projectKey},
               {"version", static_cast<int>(sent.size())}};
    if (answer) answer(state);
    co_return state;
  }
};

class KnowledgePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder);
    registry = loop.runUntilComplete(ProjectRegistry::load(
        std::string(64, 'c'), storage,
        [](std::string) -> awaitable<std::optional<std::string>> { co_return std::nullopt; }));
    loop.runUntilComplete(registry->add(folder, ProjectSource::local));
  }
  void TearDown() override {
    registry->dispose();
    std::filesystem::remove_all(folder);
  }

  std::shared_ptr<WorkspaceKnowledgePort> port(bool loopbackCloud = false) {
    return WorkspaceKnowledgePort::create({.cloud = &cloud,
                                           .registry = registry,
                                           .folderPath = folder,
                                           .userId = kUser,
                                           .workspaceId = kWorkspace,
                                           .workspaceActive = [this] { return active; },
                                           .openExternal = [this](std::string uri) -> awaitable<bool> {
                                             opened.push_back(uri);
                                             co_return true;
                                           },
                                           .setClipboard = [this](std::string text) -> awaitable<void> {
                                             clipboard = text;
                                             co_return;
                                           },
                                           .loopbackCloud = loopbackCloud});
  }

  /// The code of the state error `task` ends with, "ok" when it succeeds.
  template <class T>
  std::string outcome(awaitable<T> task) {
    try {
      loop.runUntilComplete(std::move(task));
      return "ok";
    } catch (const platform::StateError& e) {
      return e.code();
    } catch (const platform::FormatError& e) {
      return e.message();
    } catch (const platform::ArgumentError& e) {
      return "argument " + e.name();
    }
  }

  platform::EventLoop loop;
  std::string folder = (std::filesystem::path(::testing::TempDir()) / "knowledge_port_app").string();
  std::shared_ptr<MemoryRegistryStorage> storage = std::make_shared<MemoryRegistryStorage>();
  std::shared_ptr<ProjectRegistry> registry;
  ScriptedKnowledgeCloud cloud{loop.executor()};
  bool active = true;
  std::vector<std::string> opened;
  std::optional<std::string> clipboard;
};

TEST_F(KnowledgePortTest, CallsCarryTheBoundWorkspaceAndTheLearnedProjectIdentity) {
  auto p = port();
  const auto first = loop.runUntilComplete(p->load());
  const auto identity = registry->find(folder)->id;
  ASSERT_TRUE(identity);
  EXPECT_EQ(first.projectId, *identity);
  const std::vector<KnowledgePublicationDocument> documents{{.id = "docs/a.md", .title = "가", .content = "본문"}};
  EXPECT_EQ(loop.runUntilComplete(p->prepare("앱", documents, 1, std::string(48, 'd'))).version, 2);
  loop.runUntilComplete(p->publish(2, std::string(48, 'e')));
  loop.runUntilComplete(p->revoke(3));
  ASSERT_EQ(cloud.sent.size(), 4u);
  const char* methods[] = {"state", "prepare", "publish", "revoke"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cloud.sent[i].method, methods[i]);
    EXPECT_EQ(cloud.sent[i].workspaceKey, kWorkspace);
    EXPECT_EQ(cloud.sent[i].projectKey, *identity);
  }
  EXPECT_EQ(cloud.sent[1].members.dump(),
            R"({"projectName":"앱","documents":1,"expectedVersion":1,"requestKey":")" + std::string(48, 'd') + "\"}");
  EXPECT_EQ(cloud.sent[2].members["draftKey"], std::string(48, 'e'));
}

TEST_F(KnowledgePortTest, AnAnswerForAnotherUserWorkspaceOrProjectIsRefused) {
  const std::vector<std::pair<const char*, Json>> answers{
      {"userId", "user-2"}, {"workspaceId", kOtherWorkspace}, {"projectId", "another_project_id_00"}};
  for (const auto& [key, value] : answers) {
    SCOPED_TRACE(key);
    cloud.answer = [key = key, value = value](Json& state) { state[key] = value; };
    EXPECT_EQ(outcome(port()->load()), "WORKSPACE_IDENTITY_CHANGED");
  }
  cloud.answer = [](Json& state) { state["version"] = -1; };
  EXPECT_EQ(outcome(port()->load()), "Invalid publication identity");
}

TEST_F(KnowledgePortTest, ABindingLostWhileTheCloudAnswersFailsAfterTheAnswer) {
  std::shared_ptr<WorkspaceKnowledgePort> p;
  const std::vector<std::pair<const char*, std::function<void()>>> losses{
      {"workspace switched", [&] { active = false; }},
      {"other user", [&] { cloud.user = "user-2"; }},
      {"port closed", [&] { p->close(); }},
  };
  for (const auto& [name, lose] : losses) {
    SCOPED_TRACE(name);
    active = true;
    cloud.user = kUser;
    p = port();
    loop.runUntilComplete(p->load());
    cloud.gate.arm();
    std::optional<std::string> result;
    loop.spawn([](std::shared_ptr<WorkspaceKnowledgePort> port, std::optional<std::string>& out) -> awaitable<void> {
      try {
        co_await port->publish(1, std::string(48, 'e'));
        out = "ok";
      } catch (const platform::StateError& e) {
        out = e.code();
      }
    }(p, result));
    while (!cloud.gate.holding()) loop.poll();
    lose();
    cloud.gate.release();
    while (!result) loop.poll();
    EXPECT_EQ(*result, "WORKSPACE_IDENTITY_CHANGED");
    EXPECT_FALSE(p->isCurrent());
  }
}

TEST_F(KnowledgePortTest, RemovingTheProjectOrChangingItsIdentityEndsThePort) {
  auto p = port();
  loop.runUntilComplete(p->load());
  EXPECT_TRUE(p->isCurrent());
  loop.runUntilComplete(registry->remove(folder));
  EXPECT_FALSE(p->isCurrent());
  loop.runUntilComplete(registry->add(folder, ProjectSource::local));
  EXPECT_FALSE(p->isCurrent());
  const auto sent = cloud.sent.size();
  const auto result = outcome(p->load());
  EXPECT_TRUE(result == "WORKSPACE_IDENTITY_CHANGED" || result == "PROJECT_IDENTITY_CHANGED") << result;
  EXPECT_EQ(cloud.sent.size(), sent);
  EXPECT_EQ(outcome(port()->load()), "ok") << "a new port learns the new identity";
}

TEST_F(KnowledgePortTest, ADocumentTheServiceCannotTakeFailsBeforeAnythingIsSent) {
  const std::vector<KnowledgePublicationDocument> documents{{.id = "../secret.md", .title = "가", .content = "본문"}};
  EXPECT_EQ(outcome(port()->prepare("앱", documents, 0, std::string(48, 'd'))), "Invalid publication document");
  EXPECT_TRUE(cloud.sent.empty());
}

TEST_F(KnowledgePortTest, OpensAndCopiesOnlyHttpsOrLoopbackHttpOfALoopbackCloud) {
  const std::string id(48, 'f');
  const struct {
    std::string uri;
    bool remoteCloud;
    bool loopbackCloud;
  } cases[] = {
      {"https://cloud.example/desktop/knowledge/" + id, true, true},
      {"http://127.0.0.1:8082/desktop/knowledge/" + id, false, true},
      {"http://localhost/desktop/knowledge/" + id, false, true},
      {"http://cloud.example/desktop/knowledge/" + id, false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"mailto:someone@example.com", false, false},
      {"smb://127.0.0.1/share", false, false},
      {"https://user:secret@cloud.example/", false, false},
      {"https:///no-host", false, false},
      {"https://cloud.example/a b", false, false},
      {"https://cloud.example/\n--new-window", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    for (const bool loopback : {false, true}) {
      SCOPED_TRACE(c.uri + (loopback ? " (loopback cloud)" : " (remote cloud)"));
      const bool allowed = loopback ? c.loopbackCloud : c.remoteCloud;
      EXPECT_EQ(isOpenableKnowledgeLink(c.uri, loopback), allowed);
      opened.clear();
      clipboard.reset();
      auto p = port(loopback);
      EXPECT_EQ(loop.runUntilComplete(p->open(c.uri)), allowed);
      EXPECT_EQ(opened.size(), allowed ? 1u : 0u);
      EXPECT_EQ(outcome(p->copy(c.uri)), allowed ? "ok" : "argument uri");
      EXPECT_EQ(clipboard.has_value(), allowed);
    }
  }
}

TEST_F(KnowledgePortTest, AClosedPortTouchesNeitherClipboardNorBrowser) {
  auto p = port();
  p->close();
  const std::string uri = "https://cloud.example/desktop/knowledge/" + std::string(48, 'f');
  EXPECT_EQ(outcome(p->copy(uri)), "WORKSPACE_IDENTITY_CHANGED");
  EXPECT_EQ(outcome(p->open(uri)), "WORKSPACE_IDENTITY_CHANGED");
  EXPECT_FALSE(clipboard);
  EXPECT_TRUE(opened.empty());
}

TEST(KnowledgeLinks, LoopbackApiBases) {
  for (const auto& [base, want] : {std::pair{"http://127.0.0.1:8081/", true},
                                   {"http://localhost:8081/", true},
                                   {"http://[::1]:8081/", true},
                                   {"https://api.cloud.example/", false},
                                   {"http://127.example.com/", false}}) {
    EXPECT_EQ(isLoopbackApiBase(base), want) << base;
  }
}

// --- The knowledge page -------------------------------------------------------------------

engine::Key key(const char* value) { return engine::ValueKey(std::string(value)); }

/// The page over a team-workspace controller of the scripted cloud; the knowledge map is
/// stood in for by a builder that records what it was given.
class KnowledgePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder);
    auto& loop = t.loop();
    registry = loop.runUntilComplete(ProjectRegistry::load(
        std::string(64, 'c'), std::make_shared<MemoryRegistryStorage>(),
        [](std::string) -> awaitable<std::optional<std::string>> { co_return std::nullopt; }));
    loop.runUntilComplete(registry->add(folder, ProjectSource::local));
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), folder + "/preferences.json");
    controller = std::make_unique<CustomerIdeWorkspaceController>(
        [this] { return online; }, cloud, [this] { return cloud.user; }, std::string(64, 'c'), kUser, *preferences);
    loop.runUntilComplete(controller->initialize(false));
  }
  void TearDown() override {
    t.pumpWidget(engine::SizedBox({}));
    controller->dispose();
    registry->dispose();
    std::filesystem::remove_all(folder);
  }

  void show(std::optional<std::string> shownFolder) {
    t.pumpWidget(TarvikKnowledgePage({.folder = std::move(shownFolder),
                                      .registry = registry,
                                      .controller = controller.get(),
                                      .cloud = &cloud,
                                      .currentRoot = [this] { return root; },
                                      .serverAvailable = [this] { return online; },
                                      .apiBaseAddress = "http://127.0.0.1:8081/",
                                      .openSource = [](std::string, int) {},
                                      .request = KnowledgeEvidenceRequest{.serial = 7},
                                      .knowledgePage = [this](const KnowledgePageInputs& inputs) -> engine::WidgetRef {
                                        shown.push_back(inputs);
                                        return engine::SizedBox({});
                                      }}));
    t.pump();
  }

  std::shared_ptr<KnowledgePublicationPort> currentPort() const { return shown.back().port; }

  void select(const std::string& id) {
    t.loop().runUntilComplete(controller->selectWorkspace(id));
    t.pump();
  }

  engine::WidgetTester t{{640, 400}};
  std::string folder = (std::filesystem::path(::testing::TempDir()) / "knowledge_page_app").string();
  std::optional<std::string> root = folder;
  bool online = true;
  ScriptedKnowledgeCloud cloud{t.loop().executor()};
  std::shared_ptr<ProjectRegistry> registry;
  std::unique_ptr<platform::PreferencesStore> preferences;
  std::unique_ptr<CustomerIdeWorkspaceController> controller;
  std::vector<KnowledgePageInputs> shown;
};

TEST_F(KnowledgePageTest, APortOnlyForAnOpenFolderOfAnAdminWorkspace) {
  show(std::nullopt);
  EXPECT_FALSE(currentPort());
  EXPECT_FALSE(shown.back().openSource) << "no source opener without a folder";
  EXPECT_EQ(shown.back().request->serial, 7);

  show(folder);
  auto admin = currentPort();
  ASSERT_TRUE(admin);
  EXPECT_TRUE(admin->isCurrent());
  EXPECT_EQ(shown.back().projectName, std::filesystem::path(folder).filename().string());
  EXPECT_TRUE(shown.back().openSource);

  select(kOtherWorkspace);
  EXPECT_FALSE(admin->isCurrent()) << "the customer-role switch closes the port";
  EXPECT_FALSE(currentPort());

  select(kWorkspace);
  ASSERT_TRUE(currentPort());
  EXPECT_NE(currentPort(), admin) << "a closed port is never reopened";
  EXPECT_TRUE(currentPort()->isCurrent());
}

TEST_F(KnowledgePageTest, TheBindingEndsWithTheServerTheFolderOrThePage) {
  show(folder);
  auto port = currentPort();
  ASSERT_TRUE(port);
  online = false;
  EXPECT_FALSE(port->isCurrent());
  online = true;
  root = std::nullopt;
  EXPECT_FALSE(port->isCurrent()) << "the application state no longer has the folder open";
  root = folder;
  EXPECT_TRUE(port->isCurrent());
  EXPECT_TRUE(cloud.sent.empty());

  // A publish in flight while the team switches fails once the answer arrives.
  cloud.gate.arm();
  std::optional<std::string> result;
  t.loop().spawn([](std::shared_ptr<KnowledgePublicationPort> p, std::optional<std::string>& out) -> awaitable<void> {
    try {
      co_await p->publish(0, std::string(48, 'e'));
      out = "ok";
    } catch (const platform::StateError& e) {
      out = e.code();
    }
  }(port, result));
  while (!cloud.gate.holding()) t.loop().poll();
  select(kOtherWorkspace);
  cloud.gate.release();
  while (!result) t.loop().poll();
  EXPECT_EQ(*result, "WORKSPACE_IDENTITY_CHANGED");

  select(kWorkspace);
  port = currentPort();
  ASSERT_TRUE(port);
  t.pumpWidget(engine::SizedBox({}));
  EXPECT_FALSE(port->isCurrent()) << "the page going away closes its port";
}

struct KnowledgeTheme {
  std::string name;
  kit::ThemeData theme;
  bool dark;
};

TEST(KnowledgePageGolden, PlaceholderWithAndWithoutAFolder) {
  engine::ReducedMotion::Scope motion(true);
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  const std::vector<KnowledgeTheme> themes{{"light", kit::ThemeData::fromCore(CoreThemePresets::light()), false},
                                           {"dark", views::TarvikTheme::dark(), true}};
  for (const auto& theme : themes) {
    for (const bool withFolder : {false, true}) {
      const std::string name = std::string("knowledge_page_") + (withFolder ? "folder_" : "no_folder_") + theme.name;
      SCOPED_TRACE(name);
      engine::WidgetTester t({640, 400});
      bool chosen = false;
      KnowledgePageInputs inputs{.chooseApp = [&] { chosen = true; }};
      if (withFolder) {
        inputs.folder = "/work/가게";
        inputs.projectName = "동네 빵집 예약";
      }
      t.pumpWidget(kit::KuvoApp(
          {.home = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(theme.theme.colorScheme().surface()),
                                       .child = TarvikKnowledgePage::placeholderPage(inputs)}),
           .theme = theme.theme,
           .darkTheme = theme.theme,
           .themeMode = theme.dark ? CoreThemeMode::dark : CoreThemeMode::light}));
      t.pumpAndSettle();
      const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
      EXPECT_TRUE(result.matches) << result.message;
      if (!withFolder) {
        t.tap(engine::find::byKey(key("tarvik.knowledge.choose_app")));
        EXPECT_TRUE(chosen);
      }
    }
  }
}

}  // namespace tarvik::knowledge_port_test
