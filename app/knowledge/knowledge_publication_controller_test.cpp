#include "app/knowledge/knowledge_publication_controller.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <deque>
#include <functional>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using State = KnowledgePublicationState;
using Notice = KnowledgePublicationNotice;

const std::string kWorkspaceId(48, 'a');
const std::string kDraftKey(48, 'd');
const std::string kOtherDraftKey(48, 'e');
const std::string kAddress = "https://cloud.example/desktop/knowledge/" + std::string(48, 'c');

// A port whose every reply is scripted: each call takes the next step of its queue, which
// returns a state or throws.
class ScriptedPort final : public KnowledgePublicationPort {
 public:
  using Step = std::function<State()>;

  bool isCurrent() const override { return current; }
  awaitable<State> load() override { return next(loads, "load"); }
  awaitable<State> prepare(std::string, std::vector<KnowledgePublicationDocument> documents, std::int64_t expected,
                           std::string key) override {
    prepared.push_back({std::move(documents), expected, std::move(key)});
    return next(prepares, "prepare");
  }
  awaitable<State> publish(std::int64_t expected, std::string draftKey) override {
    published.emplace_back(expected, std::move(draftKey));
    return next(publishes, "publish");
  }
  awaitable<State> revoke(std::int64_t expected) override {
    revoked.push_back(expected);
    return next(revokes, "revoke");
  }
  awaitable<bool> open(std::string uri) override {
    opened.push_back(uri);
    co_return openResult;
  }
  awaitable<void> copy(std::string uri) override {
    copied.push_back(uri);
    co_return;
  }
  void close() override { current = false; }

  struct Prepared {
    std::vector<KnowledgePublicationDocument> documents;
    std::int64_t expected;
    std::string key;
  };

  bool current = true;
  bool openResult = true;
  bool hold = false;
  platform::WaitList released;
  std::deque<Step> loads, prepares, publishes, revokes;
  std::vector<Prepared> prepared;
  std::vector<std::pair<std::int64_t, std::string>> published;
  std::vector<std::int64_t> revoked;
  std::vector<std::string> opened, copied;

 private:
  awaitable<State> next(std::deque<Step>& queue, std::string what) {
    while (hold) co_await released.wait();
    if (queue.empty()) throw std::runtime_error("unscripted " + what);
    Step step = std::move(queue.front());
    queue.pop_front();
    co_return step();
  }
};

KnowledgePublicationDocument doc(std::string id, bool internal = false) {
  return {.id = std::move(id), .title = "제목", .content = "# 본문", .internalRecommended = internal};
}

KnowledgePublicationSnapshot snapshotOf(const std::vector<std::string>& ids, bool withIds) {
  KnowledgePublicationSnapshot snapshot{.projectName = "앱"};
  for (const auto& id : ids) {
    auto d = doc(id);
    if (!withIds) d.id.reset();
    snapshot.documents.push_back(d);
  }
  return snapshot;
}

class KnowledgePublicationControllerTest : public ::testing::Test {
 public:
  State base(std::int64_t version) const {
    return State{.userId = "u1", .workspaceId = kWorkspaceId, .projectId = "project_identity_01", .version = version};
  }
  State withDraft(std::int64_t version, const std::vector<std::string>& ids, std::string key = kDraftKey) const {
    State s = base(version);
    s.draftKey = std::move(key);
    s.draftExpiresAt = DateTime{std::chrono::time_point_cast<std::chrono::microseconds>(clock.wallNow() + 1h), true};
    s.draft = snapshotOf(ids, true);
    return s;
  }
  State publicAt(std::int64_t version, const std::vector<std::string>& ids) const {
    State s = base(version);
    s.publicUrl = kAddress;
    s.published = snapshotOf(ids, false);
    return s;
  }

 protected:
  static ScriptedPort::Step returns(State s) {
    return [s] { return s; };
  }
  static ScriptedPort::Step fails() {
    return []() -> State { throw std::runtime_error("lost"); };
  }

  std::unique_ptr<KnowledgePublicationController> make(std::vector<KnowledgePublicationDocument> documents = {
                                                           doc("docs/a.md"), doc("docs/b.md")}) {
    auto controller = std::make_unique<KnowledgePublicationController>(std::move(documents), port, "앱", clock);
    listening = controller->addListener([this] { ++notifications; });
    return controller;
  }

  bool run(awaitable<bool> task) { return loop.runUntilComplete(std::move(task)); }

  // Loads version 3, prepares a draft of a and b and acknowledges it.
  void reviewDraft(KnowledgePublicationController& c) {
    port->loads.push_back(returns(base(3)));
    ASSERT_TRUE(run(c.load()));
    port->prepares.push_back(returns(withDraft(4, {"docs/a.md", "docs/b.md"})));
    ASSERT_TRUE(run(c.prepare()));
    ASSERT_TRUE(c.acknowledgeReview(kDraftKey));
    ASSERT_TRUE(c.canPublish());
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>();
  int notifications = 0;
  platform::Subscription listening;
};

TEST_F(KnowledgePublicationControllerTest, SelectionStartsWithoutInternalDocumentsAndNeedsALoadedState) {
  auto c = make({doc("docs/a.md"), doc("docs/q1.md", true), doc("docs/q2.md", true)});
  EXPECT_EQ(c->selected(), (std::set<std::string>{"docs/a.md"}));
  EXPECT_FALSE(c->canPrepare());
  port->loads.push_back(returns(base(0)));
  EXPECT_TRUE(run(c->load()));
  EXPECT_EQ(notifications, 2);  // the run's start and end
  EXPECT_TRUE(c->canPrepare());

  c->select("docs/unknown.md", true);
  EXPECT_EQ(notifications, 2);
  c->select("docs/q1.md", true);
  EXPECT_EQ(notifications, 3);
  EXPECT_EQ(c->selected(), (std::set<std::string>{"docs/a.md", "docs/q1.md"}));

  EXPECT_THROW(KnowledgePublicationController({doc("docs/a.md"), doc("docs/a.md")}, port, "앱", clock),
               platform::FormatError);
  EXPECT_THROW(KnowledgePublicationController({doc("../a.md")}, port, "앱", clock), platform::FormatError);
}

TEST_F(KnowledgePublicationControllerTest, PrepareReviewPublishAndRevoke) {
  auto c = make();
  reviewDraft(*c);
  ASSERT_EQ(port->prepared.size(), 1u);
  EXPECT_EQ(port->prepared[0].expected, 3);
  EXPECT_EQ(port->prepared[0].key.size(), 48u);
  EXPECT_EQ(port->prepared[0].documents.size(), 2u);

  port->publishes.push_back(returns(publicAt(5, {"docs/a.md", "docs/b.md"})));
  EXPECT_TRUE(run(c->publish()));
  EXPECT_EQ(port->published, (std::vector<std::pair<std::int64_t, std::string>>{{4, kDraftKey}}));
  EXPECT_EQ(c->notice(), Notice::published);
  EXPECT_FALSE(c->review());
  EXPECT_TRUE(c->canRevoke());

  EXPECT_TRUE(run(c->openPublished()));
  EXPECT_TRUE(run(c->copyPublished()));
  EXPECT_EQ(port->opened, std::vector<std::string>{kAddress});
  port->openResult = false;
  EXPECT_FALSE(run(c->openPublished()));
  EXPECT_EQ(c->error(), "공개 문서를 열지 못했어요. 다시 시도해 주세요.");

  port->revokes.push_back(returns(base(6)));
  EXPECT_TRUE(run(c->revoke()));
  EXPECT_EQ(port->revoked, std::vector<std::int64_t>{5});
  EXPECT_EQ(c->notice(), Notice::revoked);
  c->dismissNotice();
  EXPECT_FALSE(c->notice());
}

TEST_F(KnowledgePublicationControllerTest, FailedPreparationKeepsItsKeyUntilTheVersionMoves) {
  auto c = make();
  port->loads.push_back(returns(base(3)));
  ASSERT_TRUE(run(c->load()));
  port->prepares.push_back(fails());
  port->loads.push_back(returns(base(3)));
  EXPECT_FALSE(run(c->prepare()));
  EXPECT_EQ(c->error(), "검토본을 준비하지 못했어요. 선택한 문서를 유지했어요. 다시 시도해 주세요.");

  // The service prepared a draft of other documents: refused, the selection stays.
  port->prepares.push_back(returns(withDraft(4, {"docs/a.md"})));
  port->loads.push_back(returns(base(4)));
  EXPECT_FALSE(run(c->prepare()));
  ASSERT_EQ(port->prepared.size(), 2u);
  EXPECT_EQ(port->prepared[1].key, port->prepared[0].key);
  EXPECT_EQ(port->prepared[1].expected, 3);
  EXPECT_EQ(c->selected(), (std::set<std::string>{"docs/a.md", "docs/b.md"}));

  port->prepares.push_back(returns(withDraft(5, {"docs/a.md", "docs/b.md"})));
  EXPECT_TRUE(run(c->prepare()));
  EXPECT_NE(port->prepared[2].key, port->prepared[0].key);
  EXPECT_EQ(port->prepared[2].expected, 4);
}

TEST_F(KnowledgePublicationControllerTest, AReviewExpiringNowIsNotReviewed) {
  auto c = make();
  port->loads.push_back(returns(base(3)));
  ASSERT_TRUE(run(c->load()));
  State draft = withDraft(4, {"docs/a.md", "docs/b.md"});
  draft.draftExpiresAt = DateTime{std::chrono::time_point_cast<std::chrono::microseconds>(clock.wallNow()), true};
  port->prepares.push_back(returns(draft));
  ASSERT_TRUE(run(c->prepare()));
  EXPECT_FALSE(c->acknowledgeReview(kDraftKey));
  EXPECT_EQ(c->error(), "검토본이 만료되거나 변경됐어요. 새 검토본을 준비해 주세요.");
  EXPECT_FALSE(c->reviewed());
  EXPECT_FALSE(c->canPublish());
}

TEST_F(KnowledgePublicationControllerTest, LostPublishIsSettledByReadingTheStateAgain) {
  struct Case {
    std::function<State(const KnowledgePublicationControllerTest&)> reread;
    bool result;
    Notice notice;
  };
  const std::vector<Case> cases{
      {[](const auto& t) { return t.publicAt(5, {"docs/a.md", "docs/b.md"}); }, true, Notice::published},
      {[](const auto& t) { return t.withDraft(4, {"docs/a.md", "docs/b.md"}); }, false, Notice::failed},
      {[](const auto& t) { return t.withDraft(4, {"docs/a.md", "docs/b.md"}, kOtherDraftKey); }, false, Notice::changed},
      {[](const auto& t) { return t.publicAt(6, {"docs/a.md"}); }, false, Notice::changed},
  };
  for (const auto& k : cases) {
    port = std::make_shared<ScriptedPort>();
    auto c = make();
    reviewDraft(*c);
    port->publishes.push_back(fails());
    port->loads.push_back(returns(k.reread(*this)));
    EXPECT_EQ(run(c->publish()), k.result);
    EXPECT_EQ(c->notice(), k.notice);
    EXPECT_FALSE(c->hasPendingPublish());
  }
}

TEST_F(KnowledgePublicationControllerTest, UnreadableOutcomeStaysPendingUntilRetried) {
  auto c = make();
  reviewDraft(*c);
  port->publishes.push_back(fails());
  port->loads.push_back(fails());
  EXPECT_FALSE(run(c->publish()));
  EXPECT_EQ(c->notice(), Notice::uncertain);
  EXPECT_TRUE(c->hasPendingPublish());
  EXPECT_FALSE(c->canPrepare());
  EXPECT_FALSE(c->canRevoke());
  EXPECT_FALSE(run(c->publish()));
  const int before = notifications;
  c->select("docs/a.md", false);
  EXPECT_EQ(notifications, before);

  port->publishes.push_back(returns(publicAt(5, {"docs/a.md", "docs/b.md"})));
  EXPECT_TRUE(run(c->retryUncertain()));
  EXPECT_EQ(port->published.back(), (std::pair<std::int64_t, std::string>{4, kDraftKey}));
  EXPECT_EQ(c->notice(), Notice::published);
  EXPECT_FALSE(c->hasPendingPublish());
}

TEST_F(KnowledgePublicationControllerTest, LostRevocation) {
  auto c = make();
  port->loads.push_back(returns(publicAt(5, {"docs/a.md"})));
  ASSERT_TRUE(run(c->load()));
  port->revokes.push_back(fails());
  port->loads.push_back(returns(base(6)));
  EXPECT_TRUE(run(c->revoke()));
  EXPECT_EQ(c->notice(), Notice::revoked);

  auto d = make();
  port->loads.push_back(returns(publicAt(6, {"docs/a.md"})));
  ASSERT_TRUE(run(d->load()));
  port->revokes.push_back(fails());
  port->loads.push_back(returns(publicAt(6, {"docs/a.md"})));
  EXPECT_FALSE(run(d->revoke()));
  EXPECT_EQ(d->notice(), Notice::revokeFailed);

  // A lower version read back is refused: the outcome stays uncertain.
  port->revokes.push_back(fails());
  port->loads.push_back(returns(publicAt(2, {"docs/a.md"})));
  EXPECT_FALSE(run(d->revoke()));
  EXPECT_EQ(d->notice(), Notice::revokeUncertain);
  EXPECT_TRUE(d->hasPendingRevoke());
  port->loads.push_back(returns(publicAt(6, {"docs/a.md"})));
  port->revokes.push_back(returns(base(7)));
  EXPECT_TRUE(run(d->retryUncertain()));
  EXPECT_EQ(d->notice(), Notice::revoked);
  EXPECT_EQ(port->revoked.back(), 6);
}

TEST_F(KnowledgePublicationControllerTest, ALowerVersionOnLoadIsTheRunsError) {
  auto c = make();
  port->loads.push_back(returns(base(5)));
  ASSERT_TRUE(run(c->load()));
  port->loads.push_back(returns(base(4)));
  EXPECT_FALSE(run(c->load()));
  EXPECT_EQ(c->error(), "게시 정보를 확인하지 못했어요. 연결 또는 권한을 확인한 뒤 다시 시도해 주세요.");
  EXPECT_EQ(c->state()->version, 5);
  EXPECT_FALSE(c->busy());
}

TEST_F(KnowledgePublicationControllerTest, DisposeDuringARunAppliesNothing) {
  auto c = make();
  port->hold = true;
  port->loads.push_back(returns(base(1)));
  bool result = true;
  bool finished = false;
  auto task = [](KnowledgePublicationController& controller, bool& out, bool& done) -> awaitable<void> {
    out = co_await controller.load();
    done = true;
  };
  loop.spawn(task(*c, result, finished));
  loop.poll();
  EXPECT_TRUE(c->busy());
  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(run(c->load()));  // one run at a time
  c->dispose();
  port->hold = false;
  port->released.notifyAll();
  loop.run();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(result);
  EXPECT_FALSE(c->state());
  EXPECT_EQ(notifications, 1);

  // A port that stopped being current refuses everything.
  auto d = make();
  port->current = false;
  EXPECT_FALSE(run(d->load()));
}

}  // namespace
}  // namespace tarvik
