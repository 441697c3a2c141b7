// The conversations controller against devcloud on loopback: real HTTP, builds on the fake
// clock. A gated client holds chosen replies back to order them.

#include "app/customer/controllers/customer_conversations_controller.hpp"

#include "app/cloud/cloud_test_support.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarvik::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kConversationSaveFailed = "대화를 저장하지 못했어요. 다시 시도해 주세요.";

/// Forwards the conversation calls to a real client; a call of a gated kind waits until
/// the gate opens.
class GatedConversations final : public UnconfiguredCustomerService {
 public:
  GatedConversations(boost::asio::any_io_executor executor, UnconfiguredCustomerService& real)
      : executor_(std::move(executor)), real_(real) {}

  void hold(const std::string& key) { gates_[key] = std::make_unique<boost::asio::steady_timer>(executor_, 1h); }
  void release(const std::string& key) { gates_.at(key)->cancel(); }

  awaitable<std::vector<CustomerConversation>> conversations(std::string projectId) override {
    co_await pass("list");
    co_return co_await real_.conversations(projectId);
  }
  awaitable<CustomerConversation> conversation(std::string projectId, std::string id) override {
    co_await pass("read " + id);
    co_return co_await real_.conversation(projectId, id);
  }
  awaitable<CustomerConversation> createConversation(std::string projectId, std::string id) override {
    co_return co_await real_.createConversation(projectId, id);
  }
  awaitable<void> deleteConversation(std::string projectId, std::string id) override {
    co_await real_.deleteConversation(projectId, id);
  }
  awaitable<void> pinConversation(std::string projectId, std::string id, bool pinned) override {
    co_await real_.pinConversation(projectId, id, pinned);
  }
  awaitable<void> renameConversation(std::string projectId, std::string id, std::string title) override {
    co_await pass("rename");
    co_await real_.renameConversation(projectId, id, title);
  }

 private:
  awaitable<void> pass(const std::string& key) {
    const auto gate = gates_.find(key);
    if (gate == gates_.end()) co_return;
    boost::system::error_code ignored;
    co_await gate->second->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
  }

  boost::asio::any_io_executor executor_;
  UnconfiguredCustomerService& real_;
  std::map<std::string, std::unique_ptr<boost::asio::steady_timer>> gates_;
};

class Conversations : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    client = &newClient();
    signInByMail(*client, "owner@example.com");
    projectId = run(client->startFromBase()).projects.at(0).id;
  }

  /// Ids "c1", "c2", … in the order they are drawn.
  std::function<std::string()> countingIds() {
    return [this] { return "c" + std::to_string(++idsDrawn); };
  }

  /// Starts `task` in the background; `done` is set when it ends.
  template <class T>
  void spawn(awaitable<T> task, bool& done) {
    platform::detail::spawnWithCompletion(
        loop.context(),
        [](awaitable<T> t, bool& flag) -> awaitable<void> {
          try {
            co_await std::move(t);
          } catch (...) {
          }
          flag = true;
        }(std::move(task), done),
        [](std::exception_ptr) {});
  }

  std::string ids(const CustomerConversationsController& controller) {
    std::string out;
    for (const auto& conversation : controller.conversations()) out += conversation.id + " ";
    return out;
  }

  CustomerServerService* client = nullptr;
  std::string projectId;
  int idsDrawn = 0;
};

TEST_F(Conversations, CreateRenamePinAndDeleteKeepTheListAndSelectionInStep) {
  CustomerConversationsController controller(*client, projectId, countingIds());
  EXPECT_TRUE(controller.loading());
  run(controller.refresh());
  EXPECT_FALSE(controller.loading());
  EXPECT_FALSE(controller.loadingConversation());
  EXPECT_EQ(controller.selectedId(), std::nullopt);
  EXPECT_EQ(controller.error(), std::nullopt);

  ASSERT_TRUE(run(controller.create()));
  EXPECT_EQ(controller.selectedId(), "c1");
  ASSERT_TRUE(controller.selected());
  EXPECT_EQ(controller.selected()->title, "새 대화");
  clock.advance(5s);
  ASSERT_TRUE(run(controller.create()));
  EXPECT_EQ(controller.selectedId(), "c2");
  EXPECT_EQ(ids(controller), "c2 c1 ");

  ASSERT_TRUE(run(controller.rename("c2", "  메뉴 고치기 \n")));
  EXPECT_EQ(controller.conversations().front().title, "메뉴 고치기");
  ASSERT_TRUE(run(controller.pin("c1", true)));
  EXPECT_EQ(ids(controller), "c1 c2 ");
  EXPECT_EQ(controller.selectedId(), "c2");

  controller.drafts()["c2"] = "보내지 않은 글";
  ASSERT_TRUE(run(controller.remove("c2")));
  EXPECT_FALSE(controller.drafts().contains("c2"));
  EXPECT_EQ(ids(controller), "c1 ");
  EXPECT_EQ(controller.selectedId(), "c1");
  EXPECT_FALSE(controller.busy());
}

TEST_F(Conversations, ACreateWhoseReplyWasLostIsRetriedWithTheSameId) {
  CustomerConversationsController controller(*client, projectId, countingIds());
  run(controller.refresh());
  const auto port = cloud->apiPort();
  stopCloud();
  EXPECT_FALSE(run(controller.create()));
  EXPECT_EQ(controller.error(), kConversationSaveFailed);
  EXPECT_FALSE(controller.busy());
  startCloud(port);

  // The server may have made it before the reply was lost: creating the same id again
  // returns that conversation rather than a second one.
  run(client->createConversation(projectId, "c1"));
  ASSERT_TRUE(run(controller.create()));
  EXPECT_EQ(idsDrawn, 1);
  EXPECT_EQ(ids(controller), "c1 ");
  ASSERT_TRUE(run(controller.create()));
  EXPECT_EQ(idsDrawn, 2);
}

TEST_F(Conversations, AMissingPreferredIdFallsBackToTheFirstActiveInServerOrder) {
  CustomerConversationsController controller(*client, projectId, countingIds());
  run(controller.refresh());
  ASSERT_TRUE(run(controller.create()));
  clock.advance(1s);
  ASSERT_TRUE(run(controller.create()));
  ASSERT_TRUE(run(controller.pin("c2", true)));

  // A build of c1 runs: its message is queued, so c1 is active though c2 sorts first.
  builder->enqueue({.runningFor = 600s});
  bool buildEnded = false;
  spawn(client->editConversation(projectId, "c1", "색을 바꿔 줘"), buildEnded);
  ASSERT_TRUE(runUntil([&] { return cloud->requests("customerWorkspace/buildStatus") >= 1; }));

  run(controller.refresh("gone"));
  EXPECT_EQ(ids(controller), "c2 c1 ");
  EXPECT_EQ(controller.selectedId(), "c1");
  ASSERT_TRUE(controller.selected());
  ASSERT_EQ(controller.selected()->messages.size(), 1u);
  EXPECT_TRUE(controller.selected()->messages[0].active());
  EXPECT_EQ(controller.selected()->messages[0].instruction, "색을 바꿔 줘");

  run(client->cancelBuild());
  clock.advance(1s);
  ASSERT_TRUE(runUntil([&] { return buildEnded; }));
}

TEST_F(Conversations, LateRepliesAndSecondMutationsChangeNothing) {
  GatedConversations gated(loop.executor(), *client);
  CustomerConversationsController controller(gated, projectId, countingIds());
  run(controller.refresh());
  ASSERT_TRUE(run(controller.create()));
  ASSERT_TRUE(run(controller.create()));

  // B is selected while the read of A is still out; A's late reply is dropped.
  gated.hold("read c1");
  bool readA = false;
  spawn(controller.select("c1"), readA);
  run(controller.select("c2"));
  gated.release("read c1");
  ASSERT_TRUE(runUntil([&] { return readA; }));
  EXPECT_EQ(controller.selectedId(), "c2");
  EXPECT_EQ(controller.selected()->id, "c2");
  EXPECT_FALSE(controller.loadingConversation());

  // A pin while a rename runs is refused and sends nothing.
  gated.hold("rename");
  bool renamed = false;
  spawn(controller.rename("c1", "이름"), renamed);
  ASSERT_TRUE(runUntil([&] { return controller.busy(); }));
  EXPECT_FALSE(run(controller.pin("c1", true)));
  gated.release("rename");
  ASSERT_TRUE(runUntil([&] { return renamed; }));
  EXPECT_EQ(cloud->requests("customerConversation/pin"), 0);

  // A list that arrives after dispose changes nothing and tells nobody.
  gated.hold("list");
  bool listed = false;
  spawn(controller.refresh(), listed);
  ASSERT_TRUE(runUntil([&] { return controller.loading(); }));
  const auto before = ids(controller);
  int notified = 0;
  auto listener = controller.addListener([&] { ++notified; });
  controller.dispose();
  gated.release("list");
  ASSERT_TRUE(runUntil([&] { return listed; }));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(ids(controller), before);
  EXPECT_TRUE(controller.loading());
  EXPECT_FALSE(run(controller.create()));
}

}  // namespace
}  // namespace tarvik::testing
