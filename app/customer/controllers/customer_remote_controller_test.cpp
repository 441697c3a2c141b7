// The full-stack apps controller against devcloud on loopback: real HTTP, a fake clock that
// drives both the poll and devcloud's sessions and builds. A relaying client can fail a
// call before it leaves, hold it, lose its reply after the server acted, or drop an event.

#include "app/customer/controllers/customer_remote_controller.hpp"

#include "app/cloud/cloud_test_support.hpp"
#include "app/customer/controllers/customer_controller_test_support.hpp"
#include "app/customer/records/customer_remote_copy.hpp"
#include "devcloud/devcloud_remote.hpp"
#include "platform/net/http_errors.hpp"


namespace tarvik::testing {
namespace {

using namespace std::chrono_literals;

class RelayedRemote final : public UnconfiguredCustomerService {
 public:
  RelayedRemote(boost::asio::any_io_executor executor, UnconfiguredCustomerService& real, platform::Clock& clock)
      : executor_(std::move(executor)), real_(real), clock_(clock) {}

  /// The next call of `method` waits until `release`.
  void holdNext(std::string method) { holdMethod_ = std::move(method); }
  void release() { gate_.release(); }
  bool holding() const { return gate_.holding(); }

  awaitable<CustomerRemoteSnapshot> remoteSnapshot() override {
    return pass<CustomerRemoteSnapshot>("snapshot", [this] { return real_.remoteSnapshot(); });
  }
  awaitable<CustomerRemoteTurn> createRemoteProject(std::string name, std::string requestKey) override {
    keys["createProject"].push_back(requestKey);
    return pass<CustomerRemoteTurn>("createProject",
                                    [this, name, requestKey] { return real_.createRemoteProject(name, requestKey); });
  }
  awaitable<CustomerRemoteSnapshot> deleteRemoteProject(std::string projectId, std::string confirmationName) override {
    return pass<CustomerRemoteSnapshot>("deleteProject", [this, projectId, confirmationName] {
      return real_.deleteRemoteProject(projectId, confirmationName);
    });
  }
  awaitable<CustomerRemoteSession> openRemoteSession(std::string projectId, std::string requestKey) override {
    keys["openSession"].push_back(requestKey);
    return pass<CustomerRemoteSession>("openSession",
                                       [this, projectId, requestKey] { return real_.openRemoteSession(projectId, requestKey); });
  }
  awaitable<CustomerRemoteSession> remoteSessionStatus(std::string sessionId) override {
    return sessionStatus(std::move(sessionId));
  }
  awaitable<CustomerRemoteSession> closeRemoteSession(std::string sessionId) override {
    return pass<CustomerRemoteSession>("closeSession", [this, sessionId] { return real_.closeRemoteSession(sessionId); });
  }
  awaitable<CustomerRemoteTurn> sendRemoteTurn(std::string projectId, std::string instruction, std::string requestKey,
                                               std::optional<std::string> conversationId) override {
    keys["sendTurn"].push_back(requestKey);
    return pass<CustomerRemoteTurn>("sendTurn", [this, projectId, instruction, requestKey, conversationId] {
      return real_.sendRemoteTurn(projectId, instruction, requestKey, conversationId);
    });
  }
  awaitable<CustomerRemoteTurn> remoteTurnStatus(std::string turnId, long long afterSeq) override {
    afterSeqs.push_back(afterSeq);
    return turnStatus(std::move(turnId), afterSeq);
  }
  awaitable<CustomerRemoteTurn> cancelRemoteTurn(std::string turnId) override {
    return pass<CustomerRemoteTurn>("cancelTurn", [this, turnId] { return real_.cancelRemoteTurn(turnId); });
  }
  awaitable<CustomerRemoteTurn> revertRemoteProject(std::string projectId, std::string commit,
                                                    std::string requestKey) override {
    keys["revert"].push_back(requestKey);
    return pass<CustomerRemoteTurn>("revert", [this, projectId, commit, requestKey] {
      return real_.revertRemoteProject(projectId, commit, requestKey);
    });
  }
  awaitable<CustomerRemoteHistory> remoteHistory(std::string projectId) override {
    return pass<CustomerRemoteHistory>("history", [this, projectId] { return real_.remoteHistory(projectId); });
  }

  /// Calls made, by method; fake time of each.
  std::map<std::string, std::vector<platform::TimePoint>> calls;
  std::map<std::string, std::vector<std::string>> keys;
  /// Failures thrown before the call leaves, by method, in order.
  std::map<std::string, std::deque<std::exception_ptr>> failBefore;
  /// Replies lost after the server acted, by method.
  std::map<std::string, int> loseReply;
  std::vector<long long> afterSeqs;
  /// One event with this sequence number is taken out of a turn status reply.
  std::optional<std::int64_t> dropEvent;
  /// Session statuses arrive without their preview address.
  bool stripAddress = false;
  int inFlight = 0;

 private:
  struct Flight {
    int& count;
    explicit Flight(int& c) : count(c) { ++count; }
    ~Flight() { --count; }
  };

  /// Counts the call, lets it fail or wait, runs it, and may lose its reply.
  template <class T, class Call>
  awaitable<T> pass(std::string method, Call call) {
    co_await enter(method);
    Flight flight{inFlight};
    auto reply = co_await call();
    leave(method);
    co_return reply;
  }

  awaitable<CustomerRemoteSession> sessionStatus(std::string sessionId) {
    auto call = [this, sessionId] { return real_.remoteSessionStatus(sessionId); };
    auto reply = co_await pass<CustomerRemoteSession>(std::string("sessionStatus"), std::move(call));
    if (stripAddress) reply.previewUrl.reset();
    co_return reply;
  }

  awaitable<CustomerRemoteTurn> turnStatus(std::string turnId, long long afterSeq) {
    auto call = [this, turnId, afterSeq] { return real_.remoteTurnStatus(turnId, afterSeq); };
    auto reply = co_await pass<CustomerRemoteTurn>(std::string("turnStatus"), std::move(call));
    if (dropEvent) {
      const auto before = reply.events.size();
      std::erase_if(reply.events, [&](const CustomerRemoteTurnEvent& e) { return e.seq == *dropEvent; });
      if (reply.events.size() != before) dropEvent.reset();
    }
    co_return reply;
  }

  awaitable<void> enter(const std::string& method) {
    calls[method].push_back(clock_.now());
    if (auto& queue = failBefore[method]; !queue.empty()) {
      auto error = queue.front();
      queue.pop_front();
      std::rethrow_exception(error);
    }
    if (holdMethod_ == method) {
      holdMethod_.clear();
      gate_.arm();
    }
    co_await gate_.pass();
  }

  void leave(const std::string& method) {
    if (auto it = loseReply.find(method); it != loseReply.end() && it->second > 0) {
      --it->second;
      throw platform::HttpClientError("connection reset");
    }
  }

  boost::asio::any_io_executor executor_;
  UnconfiguredCustomerService& real_;
  platform::Clock& clock_;
  std::string holdMethod_;
  CallGate gate_{executor_};
};

class RemoteApps : public CloudFixture {
 protected:
  void SetUp() override {
    CloudFixture::SetUp();
    client = &newClient();
    signInByMail(*client, "maker@example.com");
    relay = std::make_unique<RelayedRemote>(loop.executor(), *client, clock);
    controller = std::make_unique<CustomerRemoteController>(*relay, loop.executor(), clock);
    controller->addListener([this] { ++notifications; }).release();
  }
  void TearDown() override {
    controller->dispose();
    settle();
    controller.reset();
    relay.reset();
    CloudFixture::TearDown();
  }

  /// Runs the loop until no call is in flight and nothing is ready (fake time stands still).
  void settle() {
    auto& context = loop.context();
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < limit) {
      if (context.stopped()) context.restart();
      if (context.poll() > 0) continue;
      if (relay->inFlight == 0) return;
      context.run_one_for(5ms);
    }
    ADD_FAILURE() << "calls still in flight";
  }

  /// Moves fake time on one second at a time, letting every poll finish in between.
  void step(int seconds = 1) {
    for (int i = 0; i < seconds; ++i) {
      clock.advance(1s);
      settle();
    }
  }

  /// Steps until `done`, at most `seconds`.
  bool stepUntil(const std::function<bool()>& done, int seconds = 60) {
    for (int i = 0; i < seconds && !done(); ++i) step();
    return done();
  }

  template <class T>
  void start(awaitable<T> task, bool& done, std::optional<T>* result = nullptr) {
    startTask(loop.context(), std::move(task), done, result);
  }

  /// An app built straight through the client, ready to be opened.
  std::string builtApp(const std::string& name = "예약 앱") {
    auto turn = run(client->createRemoteProject(name, "seed-" + std::to_string(++seeded)));
    clock.advance(5s);
    auto snapshot = run(client->remoteSnapshot());
    for (const auto& app : snapshot.projects) {
      if (app.id == turn.projectId) {
        EXPECT_EQ(app.state, "ready");
      }
    }
    return turn.projectId;
  }

  /// Loads, shows and opens `appId`, then polls until its preview is there.
  void openReady(const std::string& appId) {
    run(controller->load());
    controller->show();
    run(controller->open(appId));
    settle();
    ASSERT_TRUE(stepUntil([&] { return controller->previewUrl().has_value(); }));
  }

  devcloud::DevCloudRemoteSettings settings() { return cloud->remote().settings(); }

  CustomerServerService* client = nullptr;
  std::unique_ptr<RelayedRemote> relay;
  std::unique_ptr<CustomerRemoteController> controller;
  int notifications = 0;
  int seeded = 0;
};

TEST_F(RemoteApps, ACreatedAppIsFollowedToItsReadySessionWithAPreview) {
  run(controller->load());
  controller->show();
  controller->startCreate();
  EXPECT_TRUE(run(controller->create("  동네 빵집  ")));
  ASSERT_TRUE(controller->turn());
  EXPECT_EQ(controller->turn()->instruction, "동네 빵집");
  EXPECT_TRUE(controller->creatingApp());
  EXPECT_EQ(controller->createStep(), 0);
  settle();

  ASSERT_TRUE(stepUntil([&] { return !controller->creatingApp(); }));
  EXPECT_EQ(relay->calls["openSession"].size(), 1u);
  ASSERT_TRUE(controller->previewUrl());
  EXPECT_EQ(*controller->previewUrl(), cloud->webOrigin() + "remote/" + controller->session()->id + "/");
  EXPECT_EQ(controller->previewRevision(), 1);
  EXPECT_EQ(controller->createStep(), std::nullopt);
  settle();
  ASSERT_EQ(controller->history().turns.size(), 1u);
  EXPECT_EQ(controller->history().turns[0].kind, "create");
  EXPECT_TRUE(controller->conversations().empty());
  EXPECT_FALSE(controller->notice());

  // The preview page is served on devcloud's web origin while the session is ready.
  EXPECT_EQ(browse("GET", *controller->previewUrl()).status, 200);
}

TEST_F(RemoteApps, NamesOutsideOneToSixtyUnitsAreRefusedWithoutARequest) {
  const std::string sixty(60, 'a');
  // A character outside the basic plane counts as two units.
  const std::string fiftyNineAndOneWide = std::string(59, 'a') + "\U0001F600";
  for (const auto& [name, sent] : {std::pair<std::string, bool>{"   ", false},
                                   {std::string(61, 'a'), false},
                                   {" " + std::string(61, 'a').substr(1) + "b ", false},
                                   {fiftyNineAndOneWide, false},
                                   {sixty, true}}) {
    const auto before = relay->calls["createProject"].size();
    controller->dismissError();
    EXPECT_EQ(run(controller->create(name)), sent) << name;
    EXPECT_EQ(relay->calls["createProject"].size(), before + (sent ? 1 : 0)) << name;
    if (!sent) {
      EXPECT_EQ(controller->notice(), CustomerRemoteCopy::nameLengthNotice());
    }
  }
}

TEST_F(RemoteApps, AFailedSendKeepsItsRequestKeyOnlyWhenTheServerMayHaveActed) {
  const auto app = builtApp();
  openReady(app);
  const struct {
    const char* name;
    std::exception_ptr error;
    bool sameKey;
  } cases[] = {
      {"time-out", std::make_exception_ptr(platform::HttpTimeoutError("slow")), true},
      {"connection", std::make_exception_ptr(platform::HttpClientError("refused")), true},
      {"undecodable", std::make_exception_ptr(platform::FormatError("bad reply")), true},
      {"503", std::make_exception_ptr(CustomerApiException(503)), true},
      {"429", std::make_exception_ptr(CustomerApiException(429)), true},
      {"400", std::make_exception_ptr(CustomerApiException(400)), false},
      {"refusal", std::make_exception_ptr(CustomerRemoteException("REMOTE_DAILY_LIMIT")), false},
  };
  for (const auto& c : cases) {
    relay->failBefore["sendTurn"].push_back(c.error);
    EXPECT_FALSE(run(controller->send("메뉴를 바꿔 줘"))) << c.name;
    EXPECT_TRUE(controller->notice()) << c.name;
    EXPECT_FALSE(controller->turnActive()) << c.name;
    relay->failBefore["sendTurn"].push_back(std::make_exception_ptr(CustomerApiException(500)));
    EXPECT_FALSE(run(controller->send(" 메뉴를 바꿔 줘 ")));
    const auto& keys = relay->keys["sendTurn"];
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys[keys.size() - 1] == keys[keys.size() - 2], c.sameKey) << c.name;
    EXPECT_EQ(keys.back().size(), 32u);
    // A retryable failure leaves the key for the next case: start each case afresh.
    relay->failBefore["sendTurn"].push_back(std::make_exception_ptr(CustomerApiException(400)));
    run(controller->send("메뉴를 바꿔 줘"));
  }
  EXPECT_EQ(cloud->requests("customerRemote/sendTurn"), 0);
}

TEST_F(RemoteApps, ASendWhoseReplyWasLostMakesOneTurnWhenRetried) {
  const auto app = builtApp();
  openReady(app);
  relay->loseReply["sendTurn"] = 1;
  EXPECT_FALSE(run(controller->send("가격표를 추가해 줘")));
  EXPECT_EQ(controller->notice(), CustomerRemoteCopy::connectionNotice());
  EXPECT_TRUE(run(controller->send("가격표를 추가해 줘")));
  const auto& keys = relay->keys["sendTurn"];
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(cloud->requests("customerRemote/sendTurn"), 2);
  ASSERT_TRUE(controller->turnActive());
  ASSERT_TRUE(controller->turn()->conversationId);
  EXPECT_EQ(controller->conversationId(), controller->turn()->conversationId);

  ASSERT_TRUE(stepUntil([&] { return !controller->turnActive(); }));
  settle();
  int instructionTurns = 0;
  for (const auto& turn : controller->history().turns) instructionTurns += turn.kind == "instruction";
  EXPECT_EQ(instructionTurns, 1);
  EXPECT_EQ(controller->thread().size(), 1u);
  EXPECT_EQ(controller->conversations().size(), 1u);
  EXPECT_EQ(controller->snapshot()->dailyTurnsUsed, 1);
  // The next send of the same words is a new request.
  EXPECT_TRUE(run(controller->send("가격표를 추가해 줘")));
  EXPECT_NE(relay->keys["sendTurn"].back(), keys[0]);
}

TEST_F(RemoteApps, ASecondSendInFlightOrWhileATurnRunsSendsNothing) {
  const auto app = builtApp();
  openReady(app);
  relay->holdNext("sendTurn");
  bool firstDone = false;
  std::optional<bool> first;
  start(controller->send("첫 번째"), firstDone, &first);
  ASSERT_TRUE(runUntil([&] { return relay->holding(); }));
  EXPECT_TRUE(controller->busy());
  EXPECT_FALSE(run(controller->send("두 번째")));
  EXPECT_EQ(relay->calls["sendTurn"].size(), 1u);
  relay->release();
  ASSERT_TRUE(runUntil([&] { return firstDone; }));
  EXPECT_EQ(first, true);

  EXPECT_FALSE(run(controller->send("세 번째")));
  EXPECT_EQ(relay->calls["sendTurn"].size(), 1u);
  EXPECT_EQ(controller->notice(), CustomerRemoteCopy::refusal("TURN_IN_PROGRESS"));
  EXPECT_EQ(controller->notice()->title, "진행 중인 수정이 있어요");
}

TEST_F(RemoteApps, EventsArriveInSequenceAndAMissedOneIsAskedForAgain) {
  const auto app = builtApp();
  openReady(app);
  builder->enqueue(devcloud::BuildScript{.runningFor = 6s,
                                         .statusLines = {"파일을 읽는 중", "화면을 고치는 중", "확인하는 중"},
                                         .answer = " 가격표를 넣었어요 "});
  ASSERT_TRUE(run(controller->send("가격표를 넣어 줘")));
  relay->dropEvent = 3;
  ASSERT_TRUE(stepUntil([&] { return !controller->turnActive(); }));
  settle();

  const auto& turn = *controller->turn();
  EXPECT_TRUE(turn.succeeded());
  std::vector<std::int64_t> seqs;
  for (const auto& event : turn.events) seqs.push_back(event.seq);
  EXPECT_EQ(seqs, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(turn.progress(), (std::vector<std::string>{"요청을 받았어요.", "요청을 시작했어요.", "파일을 읽는 중",
                                                        "화면을 고치는 중", "확인하는 중"}));
  EXPECT_EQ(turn.answer(), "가격표를 넣었어요");
  // The hole was made, and the poll after it asked again from before it.
  EXPECT_FALSE(relay->dropEvent);
  ASSERT_EQ(controller->savedPoints().size(), 2u);
  EXPECT_EQ(controller->savedPoints()[0].id, turn.id);
}

TEST_F(RemoteApps, CancelStopsTheRunningTurnAndRevertGoesBackToASavedPoint) {
  const auto app = builtApp();
  openReady(app);
  builder->enqueue(devcloud::BuildScript{.runningFor = 30s});
  ASSERT_TRUE(run(controller->send("전부 다시 만들어 줘")));
  step(2);
  EXPECT_TRUE(controller->editingHere());
  EXPECT_EQ(availableCommands(*controller, true).back(), CustomerRemoteCommand::cancelTurn);
  EXPECT_TRUE(run(controller->cancel()));
  settle();
  EXPECT_TRUE(controller->turn()->cancelled());
  EXPECT_TRUE(controller->turn()->cancelRequested);
  EXPECT_EQ(builder->cancelCount(), 1);
  EXPECT_FALSE(run(controller->cancel()));

  const auto points = controller->savedPoints();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_TRUE(run(controller->revert(*points[0].resultCommit)));
  EXPECT_EQ(controller->turn()->kind, "revert");
  EXPECT_TRUE(controller->turn()->succeeded());
  EXPECT_FALSE(run(controller->revert("unknown-commit")));
  EXPECT_EQ(controller->notice(), CustomerRemoteCopy::refusal("REMOTE_COMMIT_NOT_FOUND"));
}

TEST_F(RemoteApps, ARepliesOfAnOldSelectionOrAfterDisposeChangeNothing) {
  const auto first = builtApp("첫 앱");
  const auto second = builtApp("둘째 앱");
  run(controller->load());
  relay->holdNext("openSession");
  bool openDone = false;
  startTask(loop.context(), controller->open(first), openDone);
  ASSERT_TRUE(runUntil([&] { return relay->holding(); }));
  // Opening another app while the first one's session request is out.
  controller->leave();
  relay->release();
  ASSERT_TRUE(runUntil([&] { return openDone; }));
  settle();
  EXPECT_FALSE(controller->selectedId());
  EXPECT_FALSE(controller->session());
  EXPECT_FALSE(controller->notice());

  // The server did open that session: another app is refused until it is closed.
  run(controller->open(second));
  settle();
  EXPECT_FALSE(controller->session());
  EXPECT_EQ(controller->notice(), CustomerRemoteCopy::refusal("REMOTE_SESSION_LIMIT"));
  run(controller->open(first));
  settle();
  ASSERT_TRUE(controller->session());
  EXPECT_EQ(controller->session()->projectId, first);

  relay->holdNext("history");
  bool historyDone = false;
  startTask(loop.context(), controller->loadHistory(), historyDone);
  ASSERT_TRUE(runUntil([&] { return relay->holding(); }));
  controller->dispose();
  const auto heard = notifications;
  const auto history = controller->history();
  // The held reply will carry a turn the controller never saw.
  run(client->sendRemoteTurn(first, "직접 보낸 요청", "direct-key", std::nullopt));
  relay->release();
  ASSERT_TRUE(runUntil([&] { return historyDone; }));
  settle();
  EXPECT_EQ(notifications, heard);
  EXPECT_EQ(controller->history(), history);
  EXPECT_FALSE(run(controller->send("무시돼요")));
  EXPECT_EQ(relay->calls["sendTurn"].size(), 0u);
}

TEST_F(RemoteApps, AReplyArrivingAfterTheControllerIsGoneTouchesNothing) {
  const auto app = builtApp();
  run(controller->load());
  run(controller->open(app));
  settle();
  relay->holdNext("openSession");
  bool openDone = false;
  std::optional<bool> opened;
  startTask(loop.context(), controller->restart(), openDone, &opened);
  ASSERT_TRUE(runUntil([&] { return relay->holding(); }));
  controller->dispose();
  controller.reset();
  relay->release();
  ASSERT_TRUE(runUntil([&] { return openDone; }));
  EXPECT_EQ(opened, false);
  controller = std::make_unique<CustomerRemoteController>(*relay, loop.executor(), clock);
}

TEST_F(RemoteApps, PollsFollowTheWaitTheFailuresAndTheIdleSession) {
  const auto app = builtApp();
  auto host = settings();
  host.capacity = 0;
  cloud->remote().setSettings(host);
  run(controller->load());
  controller->show();
  run(controller->open(app));
  settle();
  step(2);
  ASSERT_TRUE(controller->session());
  EXPECT_EQ(controller->session()->waitCode, "CAPACITY_FULL");
  EXPECT_EQ(controller->session()->queuePosition, 1);
  EXPECT_EQ(CustomerRemoteCopy::session(&*controller->session(), false)->title, "지금은 자리가 없어요");

  auto gaps = [&](std::size_t from) {
    std::vector<long long> seconds;
    const auto& at = relay->calls["sessionStatus"];
    for (std::size_t i = from + 1; i < at.size(); ++i) {
      seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(at[i] - at[i - 1]).count());
    }
    return seconds;
  };
  step(5);
  auto from = relay->calls["sessionStatus"].size() - 1;
  step(15);
  EXPECT_EQ(gaps(from), (std::vector<long long>{5, 5, 5}));

  // Two failed polls: the wait becomes 10 s, then falls back after a success.
  from = relay->calls["sessionStatus"].size() - 1;
  for (int i = 0; i < 2; ++i) {
    relay->failBefore["sessionStatus"].push_back(std::make_exception_ptr(platform::HttpClientError("down")));
  }
  step(40);
  const auto waited = gaps(from);
  ASSERT_GE(waited.size(), 3u);
  EXPECT_EQ(waited[0], 5);
  EXPECT_EQ(waited[1], 5);
  EXPECT_EQ(waited[2], 10);

  host.capacity = 4;
  cloud->remote().setSettings(host);
  ASSERT_TRUE(stepUntil([&] { return controller->previewUrl().has_value(); }));
  step(2);
  from = relay->calls["sessionStatus"].size() - 1;
  step(45);
  EXPECT_EQ(gaps(from), (std::vector<long long>{15, 15, 15}));

  controller->hide();
  from = relay->calls["sessionStatus"].size();
  step(60);
  EXPECT_EQ(relay->calls["sessionStatus"].size(), from);
  EXPECT_FALSE(controller->previewUrl());
  const auto revision = controller->previewRevision();
  controller->show();
  step();
  EXPECT_TRUE(controller->previewUrl());
  EXPECT_EQ(controller->previewRevision(), revision + 1);
}

TEST_F(RemoteApps, FiveNetworkFailuresInARowMeanTheConnectionIsLost) {
  const auto app = builtApp();
  openReady(app);
  for (int i = 0; i < 5; ++i) {
    relay->failBefore["sessionStatus"].push_back(std::make_exception_ptr(platform::HttpClientError("down")));
  }
  ASSERT_TRUE(stepUntil([&] { return relay->failBefore["sessionStatus"].size() == 1; }, 120));
  EXPECT_FALSE(controller->connectionLost());
  ASSERT_TRUE(stepUntil([&] { return relay->failBefore["sessionStatus"].empty(); }, 120));
  EXPECT_TRUE(controller->connectionLost());
  EXPECT_FALSE(controller->notice());
  ASSERT_TRUE(stepUntil([&] { return !controller->connectionLost(); }, 120));
}

TEST_F(RemoteApps, AReadySessionWithoutAnAddressReloadsTheSnapshotOnce) {
  const auto app = builtApp();
  relay->stripAddress = true;
  run(controller->load());
  const auto loads = relay->calls["snapshot"].size();
  controller->show();
  run(controller->open(app));
  settle();
  ASSERT_TRUE(stepUntil([&] { return controller->session() && controller->session()->ready(); }));
  step(40);

  EXPECT_EQ(relay->calls["snapshot"].size(), loads + 1);
  EXPECT_FALSE(controller->previewUrl());
  EXPECT_EQ(controller->previewRevision(), 0);

  relay->stripAddress = false;
  step(15);
  EXPECT_TRUE(controller->previewUrl());
  EXPECT_EQ(controller->previewRevision(), 1);
  EXPECT_EQ(relay->calls["snapshot"].size(), loads + 1);
}

TEST_F(RemoteApps, ATurnOfAnotherAppStaysHeldAndPolledButIsNotShownThere) {
  const auto first = builtApp("첫 앱");
  const auto second = builtApp("둘째 앱");
  openReady(first);
  builder->enqueue(devcloud::BuildScript{.runningFor = 20s});
  ASSERT_TRUE(run(controller->send("예약 화면을 만들어 줘")));
  const auto turnId = controller->turn()->id;
  step(2);

  run(controller->open(second));
  settle();
  // One session per account: the running app keeps its workspace.
  EXPECT_EQ(controller->notice(), CustomerRemoteCopy::refusal("REMOTE_SESSION_LIMIT"));
  ASSERT_TRUE(controller->turnActive());
  EXPECT_EQ(controller->turn()->id, turnId);
  EXPECT_FALSE(controller->editingHere());
  EXPECT_TRUE(controller->thread().empty());
  // A snapshot never replaces the running turn it also reports.
  run(controller->load());
  EXPECT_EQ(controller->turn()->id, turnId);

  const auto polls = relay->calls["turnStatus"].size();
  ASSERT_TRUE(stepUntil([&] { return !controller->turnActive(); }));
  EXPECT_GT(relay->calls["turnStatus"].size(), polls + 5);
  EXPECT_TRUE(controller->turn()->succeeded());
  EXPECT_TRUE(controller->thread().empty());
  EXPECT_EQ(controller->selectedId(), second);
}

TEST_F(RemoteApps, AnIdleSessionRestsAndWakesWhenOpenedAgain) {
  auto host = settings();
  host.idleTimeout = 60s;
  cloud->remote().setSettings(host);
  const auto app = builtApp();
  openReady(app);
  const auto sessionId = controller->session()->id;
  ASSERT_TRUE(stepUntil([&] { return controller->session()->suspended(); }, 120));
  EXPECT_FALSE(controller->previewUrl());
  EXPECT_EQ(CustomerRemoteCopy::session(&*controller->session(), controller->waking())->title, "작업 공간이 쉬고 있어요");
  const auto commands = availableCommands(*controller, true);
  EXPECT_NE(std::find(commands.begin(), commands.end(), CustomerRemoteCommand::restart), commands.end());
  // Nothing to follow while it rests.
  const auto polls = relay->calls["sessionStatus"].size();
  step(60);
  EXPECT_EQ(relay->calls["sessionStatus"].size(), polls);

  const auto revision = controller->previewRevision();
  run(controller->refreshPreview());
  ASSERT_TRUE(controller->session());
  EXPECT_EQ(controller->session()->id, sessionId);
  EXPECT_TRUE(controller->waking());
  EXPECT_EQ(CustomerRemoteCopy::session(&*controller->session(), controller->waking())->title,
            "작업 공간을 깨우는 중이에요");
  ASSERT_TRUE(stepUntil([&] { return controller->previewUrl().has_value(); }));
  EXPECT_FALSE(controller->waking());
  EXPECT_EQ(controller->previewRevision(), revision + 1);
}

TEST_F(RemoteApps, AnAppDeletedElsewhereIsLetGoAfterThePoll) {
  const auto app = builtApp("지울 앱");
  openReady(app);
  run(client->deleteRemoteProject(app, "지울 앱"));
  ASSERT_TRUE(stepUntil([&] { return !controller->selectedId(); }, 30));
  EXPECT_FALSE(controller->session());
  EXPECT_FALSE(controller->previewUrl());
  EXPECT_EQ(controller->notice(), CustomerRemoteCopy::refusal("REMOTE_SESSION_NOT_FOUND"));
  EXPECT_TRUE(controller->snapshot()->projects.empty());
  EXPECT_FALSE(controller->connectionLost());
}

TEST_F(RemoteApps, DevcloudRefusesWithTheRemoteCodes) {
  auto host = settings();
  host.projectLimit = 2;
  host.dailyTurnLimit = 1;
  cloud->remote().setSettings(host);
  const auto first = builtApp("하나");
  const auto second = builtApp("둘");
  auto refusal = [&](const std::function<void()>& call) { return outcomeOf(call); };

  EXPECT_EQ(refusal([&] { run(client->createRemoteProject("셋", "k-three")); }), "remote:REMOTE_PROJECT_LIMIT");
  EXPECT_EQ(refusal([&] { run(client->sendRemoteTurn(first, "고쳐 줘", "k-send", std::nullopt)); }),
            "remote:REMOTE_SESSION_REQUIRED");
  const auto session = run(client->openRemoteSession(first, "k-open"));
  EXPECT_EQ(run(client->openRemoteSession(first, "k-open")).id, session.id);
  EXPECT_EQ(refusal([&] { run(client->openRemoteSession(second, "k-open-2")); }), "remote:REMOTE_SESSION_LIMIT");
  clock.advance(5s);
  const auto turn = run(client->sendRemoteTurn(first, "고쳐 줘", "k-send", std::nullopt));
  EXPECT_EQ(run(client->sendRemoteTurn(first, "다른 말", "k-send", std::nullopt)).id, turn.id);
  EXPECT_EQ(refusal([&] { run(client->sendRemoteTurn(first, "또", "k-send-2", std::nullopt)); }),
            "remote:TURN_IN_PROGRESS");
  clock.advance(10s);
  run(client->remoteSnapshot());
  EXPECT_EQ(refusal([&] { run(client->sendRemoteTurn(first, "또", "k-send-3", std::nullopt)); }),
            "remote:REMOTE_DAILY_LIMIT");
  const auto saved = run(client->remoteHistory(first)).turns.back();
  ASSERT_TRUE(saved.resultCommit);
  const auto reverted = run(client->revertRemoteProject(first, *saved.resultCommit, "k-revert-ok"));
  EXPECT_EQ(run(client->revertRemoteProject(first, *saved.resultCommit, "k-revert-ok")).id, reverted.id);
  EXPECT_EQ(run(client->createRemoteProject("둘", "seed-2")).projectId, second);
  EXPECT_EQ(refusal([&] { run(client->revertRemoteProject(first, "nope", "k-revert")); }),
            "remote:REMOTE_COMMIT_NOT_FOUND");
  EXPECT_EQ(refusal([&] { run(client->remoteTurnStatus("rt_missing", 0)); }), "remote:REMOTE_TURN_NOT_FOUND");
  EXPECT_EQ(refusal([&] { run(client->remoteSessionStatus("x' OR '1'='1")); }), "remote:invalid_request");
  EXPECT_EQ(refusal([&] { run(client->deleteRemoteProject(second, "셋")); }), "remote:PROJECT_NAME_MISMATCH");
  EXPECT_EQ(run(client->deleteRemoteProject(second, "둘")).projects.size(), 1u);

  // The limit is per Korean day, which starts at 15:00 UTC. Only devcloud's clock jumps the
  // hours: moving the client's fake clock that far fires its heartbeats one after another and
  // times out their requests (a token refresh among them) before the loop reads the replies.
  // The access token has expired on the server by then, so the client still refreshes.
  EXPECT_EQ(run(client->remoteSnapshot()).dailyTurnsLeft(), 0);
  const auto serverNow = clock.wallNow() + serverSkew;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(serverNow.time_since_epoch()).count();
  const auto untilMidnightInKorea = std::chrono::seconds(86400 - (seconds + 9 * 3600) % 86400);
  serverSkew += untilMidnightInKorea - 1s;
  EXPECT_EQ(run(client->remoteSnapshot()).dailyTurnsLeft(), 0);
  serverSkew += 1s;
  EXPECT_EQ(run(client->remoteSnapshot()).dailyTurnsLeft(), 1);

  host.enabled = false;
  cloud->remote().setSettings(host);
  const auto snapshot = run(client->remoteSnapshot());
  EXPECT_EQ(snapshot.unavailableCode, "REMOTE_UNAVAILABLE");
  EXPECT_EQ(refusal([&] { run(client->openRemoteSession(first, "k-open-3")); }), "remote:REMOTE_UNAVAILABLE");
  run(controller->load());
  EXPECT_EQ(controller->refusalCode(), "REMOTE_UNAVAILABLE");
  EXPECT_TRUE(availableCommands(*controller, true).empty());
  EXPECT_FALSE(run(controller->create("새 앱")));
  EXPECT_EQ(controller->notice(), CustomerRemoteCopy::refusal("REMOTE_UNAVAILABLE"));
}

}  // namespace
}  // namespace tarvik::testing
