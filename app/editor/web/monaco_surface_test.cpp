#include "app/editor/web/monaco_surface_core.hpp"

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/web/monaco_host.hpp"
#include "app/editor/web/monaco_interaction_controller.hpp"
#include "app/editor/web/monaco_page.hpp"
#include "app/editor/web/monaco_surface_edit_snapshot.hpp"
#include "app/editor/web/testing/fake_monaco_page.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using testing::FakeMonacoPage;

struct Unit {};

template <class T>
struct Pending {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
  std::string errorText() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
};

/// One web view with its fake page and booted host.
struct PageRig {
  platform::webview::FakeWebViewController view;
  FakeMonacoPage page{view};
  TarvikMonacoHost host;
  explicit PageRig(platform::Clock& clock) : host(view, clock) {}
};

class MonacoSurfaceTest : public ::testing::Test {
 protected:
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  TarvikMonacoHistoryHandoff handoff{loop.context().get_executor(), clock};
  CodeLineEditingController alpha{"alpha\n"};
  CodeLineEditingController beta{"beta"};
  std::vector<std::string> saved;
  std::vector<std::unique_ptr<PageRig>> rigs;

  template <class T>
  std::shared_ptr<Pending<T>> start(awaitable<T> task) {
    auto pending = std::make_shared<Pending<T>>();
    boost::asio::co_spawn(loop.context(), std::move(task), [pending](std::exception_ptr error, T value) {
      pending->done = true;
      pending->error = error;
      if (!error) pending->value = std::move(value);
    });
    return pending;
  }
  std::shared_ptr<Pending<Unit>> start(awaitable<void> task) {
    auto pending = std::make_shared<Pending<Unit>>();
    boost::asio::co_spawn(loop.context(), std::move(task), [pending](std::exception_ptr error) {
      pending->done = true;
      pending->error = error;
      if (!error) pending->value = Unit{};
    });
    return pending;
  }

  PageRig& bootRig() {
    auto& rig = *rigs.emplace_back(std::make_unique<PageRig>(clock));
    auto booted = start(rig.host.boot());
    clock.flush();
    rig.page.emitReady();
    clock.flush();
    EXPECT_TRUE(booted->done && !booted->error);
    return rig;
  }

  TarvikMonacoSurfaceInputs inputsOf(std::vector<TarvikMonacoDocument> documents, std::optional<std::string> active,
                                     int scope = 1) {
    TarvikMonacoSurfaceInputs in;
    in.documents = std::move(documents);
    in.activePath = std::move(active);
    in.onSave = [this](const std::string& key) { saved.push_back(key); };
    in.historyHandoff = &handoff;
    in.scope = scope;
    return in;
  }

  std::unique_ptr<TarvikMonacoSurfaceCore> makeSurface(PageRig& rig, TarvikMonacoSurfaceInputs in) {
    auto surface = std::make_unique<TarvikMonacoSurfaceCore>(loop.context().get_executor(), clock, std::move(in));
    surface->pageReady(rig.host);
    clock.flush();
    return surface;
  }

  std::vector<TarvikMonacoDocument> both() {
    return {{"lib/a.dart", "/w/lib/a.dart", &alpha}, {"b.txt", "/w/b.txt", &beta}};
  }

  static void setText(CodeLineEditingController& controller, const std::string& text) {
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(text);
    controller.runRevocableReplace(value);
  }

  const std::string uriA = "file:///w/lib/a.dart";
  const std::string uriB = "file:///w/b.txt";
};

TEST(MonacoLanguageTest, MapsFileNamesToPageLanguages) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/Dockerfile", "dockerfile"}, {"DOCKERFILE", "dockerfile"}, {"x\\y\\dockerfile", "dockerfile"},
      {"main.dart", "dart"},            {"view.M", "cpp"},             {"README", "plaintext"},
      {"pubspec.yml", "yaml"},          {"a.CJS", "javascript"},       {"a.weird", "plaintext"},
      {"dir.d/file", "plaintext"},      {"x.h", "c"},                  {"Info.plist", "xml"},
  };
  for (const auto& [path, language] : cases) EXPECT_EQ(tarvikMonacoLanguageOf(path), language) << path;
}

TEST(MonacoBridgeTest, CallsEncodeArgumentsAsJson) {
  EXPECT_EQ(tarvikMonacoCall("applyText", {tarvikJsonString("file:///a"), "3", tarvikJsonString("a\"b\n")}),
            "window.__tarvik.applyText(\"file:///a\", 3, \"a\\\"b\\n\")");
  EXPECT_EQ(tarvikMonacoUriOf("/w/my file.dart"), "file:///w/my%20file.dart");
  EXPECT_FALSE(tarvikMonacoInstallScript().empty());
}

TEST_F(MonacoSurfaceTest, OpensAModelPerDocumentShowsTheActiveOneAndSendsMarkersOnlyWhenChanged) {
  auto& rig = bootRig();
  auto in = inputsOf(both(), "b.txt");
  in.diagnostics["lib/a.dart"] = {{2, {EditorGutterSeverity::warning, "unused"}}};
  auto surface = makeSurface(rig, in);
  auto ready = start(surface->ready());
  clock.flush();
  ASSERT_TRUE(ready->done && ready->value == true);
  EXPECT_EQ(rig.page.models.at(uriA).text, "alpha\n");
  EXPECT_EQ(rig.page.models.at(uriA).language, "dart");
  EXPECT_EQ(rig.page.activeUri, uriB);
  EXPECT_EQ(rig.page.markers.at(uriA).dump(),
            R"([{"endColumn":1048576,"endLine":3,"message":"unused","severity":"warning","source":"Dart","startColumn":1,"startLine":3}])");
  EXPECT_EQ(rig.page.markers.at(uriB).dump(), "[]");
  const auto sent = rig.page.count("setMarkers");
  surface->setInputs(in);
  clock.flush();
  EXPECT_EQ(rig.page.count("setMarkers"), sent);
}

TEST_F(MonacoSurfaceTest, TypingIsPulledAfterTheQuietPeriodAndASaveWithinItKeepsTheLastKeystroke) {
  auto& rig = bootRig();
  auto surface = makeSurface(rig, inputsOf(both(), "lib/a.dart"));
  rig.page.type(uriA, "alpha!\n");
  clock.advance(100ms);
  rig.page.type(uriA, "alpha!!\n");
  clock.advance(100ms);
  EXPECT_EQ(alpha.text(), "alpha\n");  // still typing
  rig.page.pressSave();
  clock.flush();
  EXPECT_EQ(alpha.text(), "alpha!!\n");
  EXPECT_EQ(saved, std::vector<std::string>{"lib/a.dart"});

  rig.page.type(uriA, "alpha!!?\n");
  clock.advance(149ms);
  EXPECT_EQ(alpha.text(), "alpha!!\n");
  clock.advance(1ms);
  EXPECT_EQ(alpha.text(), "alpha!!?\n");
  EXPECT_EQ(rig.page.count("applyText"), 0u);  // the pulled text is not echoed back
}

TEST_F(MonacoSurfaceTest, ASharedChangeReachesThePageAsOneUndoableEdit) {
  auto& rig = bootRig();
  auto surface = makeSurface(rig, inputsOf(both(), "lib/a.dart"));
  const auto undoBefore = rig.page.models.at(uriA).undo.size();
  setText(alpha, "alpha fixed\n");
  clock.flush();
  EXPECT_EQ(rig.page.models.at(uriA).text, "alpha fixed\n");
  EXPECT_EQ(rig.page.models.at(uriA).undo.size(), undoBefore + 1);
  // The version was taken: a later page edit is pulled without a conflict.
  rig.page.type(uriA, "alpha fixed!\n");
  auto flushed = start(surface->flushPendingInput("lib/a.dart"));
  clock.flush();
  ASSERT_TRUE(flushed->done);
  EXPECT_FALSE(flushed->error) << flushed->errorText();
  EXPECT_EQ(alpha.text(), "alpha fixed!\n");
}

TEST_F(MonacoSurfaceTest, TwoGroupsShowingOneFileEachGetTheSharedChangeOnce) {
  auto& first = bootRig();
  auto& second = bootRig();
  auto one = makeSurface(first, inputsOf(both(), "lib/a.dart", 1));
  auto two = makeSurface(second, inputsOf(both(), "lib/a.dart", 2));
  setText(alpha, "shared\n");
  clock.flush();
  for (PageRig* rig : {&first, &second}) {
    EXPECT_EQ(rig->page.models.at(uriA).text, "shared\n");
    EXPECT_EQ(rig->page.count("applyText"), 1u);
  }
  // Typing in one page reaches the other through the shared text.
  first.page.type(uriA, "shared typed\n");
  clock.advance(150ms);
  EXPECT_EQ(second.page.models.at(uriA).text, "shared typed\n");
  EXPECT_EQ(first.page.count("applyText"), 1u);
}

TEST_F(MonacoSurfaceTest, EditsOnBothSidesAreRefusedAndBothKept) {
  auto& rig = bootRig();
  auto surface = makeSurface(rig, inputsOf(both(), "lib/a.dart"));
  rig.page.type(uriA, "typed\n");
  setText(alpha, "fixed\n");
  clock.flush();
  EXPECT_EQ(rig.page.models.at(uriA).text, "typed\n");  // the push was refused
  auto flushed = start(surface->flushPendingInput("lib/a.dart"));
  clock.flush();
  ASSERT_TRUE(flushed->done);
  EXPECT_EQ(flushed->errorText(), "Bad state: Shared and native edits diverged. Neither edit was overwritten.");
  EXPECT_EQ(alpha.text(), "fixed\n");
  EXPECT_EQ(rig.page.models.at(uriA).text, "typed\n");
}

TEST_F(MonacoSurfaceTest, ClosedOrReplacedDocumentsPullTheirInputAndReopen) {
  auto& rig = bootRig();
  auto surface = makeSurface(rig, inputsOf(both(), "lib/a.dart"));
  rig.page.type(uriB, "beta typed");
  surface->setInputs(inputsOf({{"lib/a.dart", "/w/lib/a.dart", &alpha}}, "lib/a.dart"));
  clock.flush();
  EXPECT_EQ(beta.text(), "beta typed");
  EXPECT_FALSE(rig.page.models.contains(uriB));

  CodeLineEditingController replacement{"reloaded\n"};
  surface->setInputs(inputsOf({{"lib/a.dart", "/w/lib/a.dart", &replacement}}, "lib/a.dart"));
  clock.flush();
  EXPECT_EQ(rig.page.models.at(uriA).text, "reloaded\n");
  EXPECT_EQ(rig.page.count("closeModel"), 2u);
  setText(alpha, "the old controller is no longer followed\n");
  clock.flush();
  EXPECT_EQ(rig.page.models.at(uriA).text, "reloaded\n");
}

TEST_F(MonacoSurfaceTest, FlushOfAPathNotOfferedTouchesNothingAndAReloadReopensFromTheSharedText) {
  auto& rig = bootRig();
  auto surface = makeSurface(rig, inputsOf(both(), "lib/a.dart"));
  const auto callsBefore = rig.page.calls.size();
  auto flushed = start(surface->flushPendingInput("other.dart"));
  clock.flush();
  ASSERT_TRUE(flushed->done && !flushed->error);
  EXPECT_EQ(rig.page.calls.size(), callsBefore);

  rig.page.type(uriA, "lost on reload\n");
  rig.page.reload();
  clock.advance(200ms);
  EXPECT_EQ(rig.page.models.at(uriA).text, "alpha\n");
  EXPECT_EQ(alpha.text(), "alpha\n");
  EXPECT_EQ(rig.page.activeUri, uriA);
}

TEST_F(MonacoSurfaceTest, ASelectionChangeOfAHiddenDocumentIsRevealedWhenItIsShown) {
  auto& rig = bootRig();
  auto surface = makeSurface(rig, inputsOf(both(), "lib/a.dart"));
  const auto reveals = rig.page.count("revealLine");
  beta.setSelection(CodeLineSelection::collapsed(0, 2));
  clock.flush();
  EXPECT_EQ(rig.page.count("revealLine"), reveals);
  surface->setInputs(inputsOf(both(), "b.txt"));
  clock.flush();
  EXPECT_EQ(rig.page.count("revealLine"), reveals + 1);
}

TEST_F(MonacoSurfaceTest, AClickOutsideEveryWebSurfaceReleasesPageFocusOnce) {
  auto& first = bootRig();
  auto& second = bootRig();
  auto one = makeSurface(first, inputsOf(both(), "lib/a.dart", 1));
  auto two = makeSurface(second, inputsOf(both(), "lib/a.dart", 2));
  one->containsPoint = [](double x, double) { return x < 100; };
  two->containsPoint = [](double x, double) { return x >= 100 && x < 200; };
  first.view.setFocused(true);
  second.view.setFocused(true);
  TarvikMonacoSurfaceCore::pointerDownAnywhere(150, 10);
  EXPECT_TRUE(first.view.focused);
  TarvikMonacoSurfaceCore::pointerDownAnywhere(250, 10);
  EXPECT_FALSE(first.view.focused);
  EXPECT_TRUE(second.view.focused);
}

TEST_F(MonacoSurfaceTest, InteractionControllerFlushesTheAttachedSurfaceOnly) {
  auto& rig = bootRig();
  TarvikMonacoInteractionController controller;
  auto in = inputsOf(both(), "lib/a.dart");
  in.interactionController = &controller;
  auto surface = makeSurface(rig, in);
  EXPECT_EQ(controller.surface(), surface.get());
  rig.page.type(uriA, "pending\n");
  auto flushed = start(controller.flushPendingInput("lib/a.dart"));
  clock.flush();
  ASSERT_TRUE(flushed->done && !flushed->error);
  EXPECT_EQ(alpha.text(), "pending\n");
  surface.reset();
  EXPECT_EQ(controller.surface(), nullptr);
}

TEST_F(MonacoSurfaceTest, ABootErrorFailsFlushAndCaptures) {
  auto surface = std::make_unique<TarvikMonacoSurfaceCore>(loop.context().get_executor(), clock,
                                                           inputsOf(both(), "lib/a.dart"));
  surface->bootFailed(std::make_exception_ptr(std::runtime_error("no browser")));
  auto flushed = start(surface->flushPendingInput("lib/a.dart"));
  clock.flush();
  EXPECT_EQ(flushed->errorText(), "no browser");
}

TEST_F(MonacoSurfaceTest, SelectionCaptureAndNavigation) {
  auto& rig = bootRig();
  setText(alpha, "first\nsecond line\n");
  auto surface = makeSurface(rig, inputsOf(both(), "lib/a.dart"));
  auto selection = start(surface->captureSelection("lib/a.dart"));
  clock.flush();
  ASSERT_TRUE(selection->done && selection->value && *selection->value);
  EXPECT_EQ((*selection->value)->text, "first");
  EXPECT_TRUE((*selection->value)->documentIdentity.starts_with("native:"));

  auto navigated = start(surface->navigate("lib/a.dart", 2, 99));
  clock.flush();
  ASSERT_TRUE(navigated->done && navigated->value);
  EXPECT_TRUE(*navigated->value);
  EXPECT_EQ(alpha.selection(), CodeLineSelection::collapsed(1, 11));
  EXPECT_TRUE(rig.page.hasFocus);

  auto hidden = start(surface->navigate("b.txt", 1, 1));
  clock.flush();
  EXPECT_EQ(hidden->value, false);
}


TEST_F(MonacoSurfaceTest, HistoryJsonRejectsAnyMalformedShape) {
  const TarvikMonacoHistory history{"ab", {{0, 0, "x"}, {1, 2, ""}}, {{0, 1, ""}}, "xa"};
  EXPECT_EQ(TarvikMonacoHistory::fromJson(history.toJson()), history);
  const char* malformed[] = {
      R"({"base":"a","steps":[[0,1,"x",4]],"redo":[],"current":"x"})",
      R"({"base":"a","steps":[[0,"1","x"]],"redo":[],"current":"x"})",
      R"({"base":"a","steps":[],"current":"x"})",
      R"({"base":1,"steps":[],"redo":[],"current":"x"})",
      R"([])",
      "null",
  };
  for (const char* json : malformed) EXPECT_EQ(TarvikMonacoHistory::fromJson(json), std::nullopt) << json;
  EXPECT_TRUE((TarvikMonacoHistory{"a", {}, {}, "a"}).isEmpty());
}

TEST_F(MonacoSurfaceTest, MailboxHandsOutOnlyFreshEntriesAndPrefersTheSurfacesOwn) {
  auto& mailbox = handoff.mailbox();
  const TarvikMonacoHistory own{"o", {{0, 1, "O"}}, {}, "O"};
  const TarvikMonacoHistory any{"a", {{0, 1, "A"}}, {}, "A"};
  mailbox.putForSurface(1, "x", own);
  clock.advance(10001ms);
  mailbox.putForAnySurface("x", any);
  EXPECT_EQ(mailbox.take(1, "x"), std::nullopt);  // its own entry was stale
  EXPECT_TRUE(mailbox.hasAnySurfaceEntry("x"));
  EXPECT_EQ(mailbox.take(2, "x"), any);
  mailbox.putForAnySurface("y", any);
  clock.advance(10s);
  EXPECT_EQ(mailbox.take(1, "y"), any);  // exactly ten seconds is still fresh
  mailbox.putForAnySurface("z", any);
  clock.advance(10001ms);
  EXPECT_EQ(mailbox.take(1, "z"), std::nullopt);
  EXPECT_FALSE(mailbox.hasAnySurfaceEntry("z"));
}

TEST_F(MonacoSurfaceTest, AMovedTabTakesTheLastThreeHundredUndoStepsWithItsTypedText) {
  auto& source = bootRig();
  auto& target = bootRig();
  auto from = makeSurface(source, inputsOf(both(), "lib/a.dart", 1));
  std::string text = "alpha\n";
  for (int i = 0; i < 500; ++i) {
    text += "x";
    source.page.type(uriA, text);
  }
  auto captured = start(handoff.capture("lib/a.dart", 1));
  clock.flush();
  ASSERT_TRUE(captured->done && !captured->error);
  EXPECT_EQ(alpha.text(), text);  // pulled before the export
  ASSERT_TRUE(handoff.mailbox().hasAnySurfaceEntry("lib/a.dart"));

  auto to = makeSurface(target, inputsOf({{"lib/a.dart", "/w/lib/a.dart", &alpha}}, "lib/a.dart", 2));
  const auto& model = target.page.models.at(uriA);
  EXPECT_EQ(model.text, text);
  ASSERT_EQ(model.undo.size(), 300u);
  EXPECT_EQ(model.undo.front(), text.substr(0, text.size() - 300));
  EXPECT_FALSE(handoff.mailbox().hasAnySurfaceEntry("lib/a.dart"));

  // Nothing to hand over now: an earlier entry of the path goes.
  handoff.mailbox().putForAnySurface("b.txt", TarvikMonacoHistory{"q", {{0, 1, "b"}}, {}, "b"});
  auto empty = start(handoff.capture("b.txt", 1));
  clock.flush();
  EXPECT_FALSE(handoff.mailbox().hasAnySurfaceEntry("b.txt"));
}

TEST_F(MonacoSurfaceTest, AStaleHandOffIsDroppedAndARenameFilesOneHistoryPerSurface) {
  auto& source = bootRig();
  auto from = makeSurface(source, inputsOf(both(), "lib/a.dart", 1));
  source.page.type(uriA, "alpha 1\n");
  auto captured = start(handoff.capture("lib/a.dart", 1));
  clock.flush();
  clock.advance(11s);
  auto& target = bootRig();
  auto to = makeSurface(target, inputsOf({{"lib/a.dart", "/w/lib/a.dart", &alpha}}, "lib/a.dart", 2));
  EXPECT_TRUE(target.page.models.at(uriA).undo.empty());
  EXPECT_FALSE(handoff.mailbox().hasAnySurfaceEntry("lib/a.dart"));

  // Two files, each shown in two groups.
  target.page.type(uriA, "alpha 2\n");
  clock.advance(200ms);
  to->setInputs(inputsOf(both(), "lib/a.dart", 2));
  clock.flush();
  source.page.type(uriB, "beta 1");
  target.page.type(uriB, "beta 1");
  clock.advance(200ms);
  for (const auto& [oldKey, newKey] : {std::pair{"lib/a.dart", "src/a.dart"}, std::pair{"b.txt", "src/b.txt"}}) {
    auto renamed = start(handoff.captureRename(oldKey, newKey));
    clock.flush();
    ASSERT_TRUE(renamed->done && !renamed->error);
  }
  for (int scope : {1, 2}) {
    EXPECT_TRUE(handoff.mailbox().hasSurfaceEntry(scope, "src/a.dart")) << scope;
    EXPECT_TRUE(handoff.mailbox().hasSurfaceEntry(scope, "src/b.txt")) << scope;
  }
}

TEST_F(MonacoSurfaceTest, ACaptureThatDoesNotAnswerInTimeCountsAsNoHistory) {
  struct Silent : TarvikMonacoHistoryHolder {
    platform::FakeClock& clock;
    explicit Silent(platform::FakeClock& c) : clock(c) {}
    awaitable<std::optional<TarvikMonacoHistory>> exportHistory(std::string) override {
      co_await clock.sleepFor(5s);
      co_return TarvikMonacoHistory{"a", {{0, 1, "b"}}, {}, "b"};
    }
  } silent{clock};
  handoff.registerSurface(1, "late.txt", &silent);
  handoff.mailbox().putForAnySurface("late.txt", TarvikMonacoHistory{"a", {{0, 1, "c"}}, {}, "c"});
  auto captured = start(handoff.capture("late.txt", 1));
  clock.advance(800ms);
  ASSERT_TRUE(captured->done);
  EXPECT_FALSE(handoff.mailbox().hasAnySurfaceEntry("late.txt"));
  clock.advance(5s);
  handoff.unregisterSurface(1, "late.txt", &silent);
}

class MonacoTransactionTest : public MonacoSurfaceTest {
 protected:
  void SetUp() override {
    rig = &bootRig();
    surface = makeSurface(*rig, inputsOf(both(), "lib/a.dart"));
  }
  TarvikMonacoSurfaceEditSnapshot capture() {
    auto captured = start(surface->captureDocument("lib/a.dart"));
    clock.flush();
    EXPECT_TRUE(captured->done && !captured->error) << captured->errorText();
    return std::move(**captured->value);
  }
  std::shared_ptr<Pending<std::optional<std::int64_t>>> commit(TarvikMonacoSurfaceEditSnapshot& snapshot, std::string next) {
    auto committed = start(snapshot.commit(std::move(next)));
    clock.flush();
    return committed;
  }
  std::shared_ptr<Pending<Unit>> compensate(TarvikMonacoSurfaceEditSnapshot& snapshot) {
    auto done = start(snapshot.compensate("", 0));
    clock.flush();
    return done;
  }
  PageRig* rig = nullptr;
  std::unique_ptr<TarvikMonacoSurfaceCore> surface;
};

TEST_F(MonacoTransactionTest, AnAcknowledgedCommitIsNotPushedBackAndASecondCommitOpensNothing) {
  auto snapshot = capture();
  EXPECT_EQ(snapshot.text(), "alpha\n");
  auto committed = commit(snapshot, "alpha fixed\n");
  ASSERT_TRUE(committed->done && committed->value && *committed->value);
  EXPECT_EQ(rig->page.models.at(uriA).text, "alpha fixed\n");
  auto second = commit(snapshot, "again\n");
  EXPECT_EQ(second->value, std::optional<std::optional<std::int64_t>>(std::optional<std::int64_t>()));
  EXPECT_EQ(rig->page.count("commitText"), 1u);

  snapshot.acknowledge("alpha fixed\n", **committed->value);
  setText(alpha, "alpha fixed\n");
  snapshot.release();
  clock.flush();
  EXPECT_EQ(rig->page.count("applyText"), 0u);
  rig->page.type(uriA, "alpha fixed!\n");
  clock.advance(150ms);
  EXPECT_EQ(alpha.text(), "alpha fixed!\n");
}

TEST_F(MonacoTransactionTest, TypingAfterTheCaptureIsRefusedAndPulledOnRelease) {
  auto snapshot = capture();
  rig->page.type(uriA, "typed\n");
  auto committed = commit(snapshot, "fixed\n");
  ASSERT_TRUE(committed->done && !committed->error);
  EXPECT_EQ(*committed->value, std::nullopt);
  clock.advance(150ms);
  EXPECT_EQ(alpha.text(), "alpha\n");  // held back while the transaction is open
  snapshot.release();
  clock.flush();
  EXPECT_EQ(alpha.text(), "typed\n");
}

TEST_F(MonacoTransactionTest, ALostCommitAnswerIsRecoveredAppliedOnceAndRolledBack) {
  auto snapshot = capture();
  rig->page.throwAfterNextCommit = true;
  auto committed = commit(snapshot, "fixed\n");
  ASSERT_TRUE(committed->done);
  EXPECT_EQ(committed->errorText(), "Bad state: Native commit acknowledgement failed (" +
                                        rig->page.journal.begin()->first + ").");
  EXPECT_EQ(rig->page.commitsApplied, 1);
  auto compensated = compensate(snapshot);
  ASSERT_TRUE(compensated->done && !compensated->error) << compensated->errorText();
  EXPECT_EQ(rig->page.models.at(uriA).text, "alpha\n");
  EXPECT_EQ(rig->page.journal.begin()->second["status"], "rolledBack");
  snapshot.release();
  clock.flush();
  EXPECT_EQ(alpha.text(), "alpha\n");
  setText(alpha, "later\n");  // the text flow runs again
  clock.flush();
  EXPECT_EQ(rig->page.models.at(uriA).text, "later\n");
}

TEST_F(MonacoTransactionTest, CompensationAfterTypingConflictsAndChangesNothing) {
  auto snapshot = capture();
  auto committed = commit(snapshot, "fixed\n");
  ASSERT_TRUE(committed->value && *committed->value);
  rig->page.type(uriA, "fixed and typed\n");
  auto compensated = compensate(snapshot);
  ASSERT_TRUE(compensated->done && !compensated->error) << compensated->errorText();
  EXPECT_EQ(rig->page.journal.begin()->second["status"], "rollbackConflict");
  EXPECT_EQ(rig->page.models.at(uriA).text, "fixed and typed\n");
  snapshot.release();
  clock.advance(150ms);
  EXPECT_EQ(alpha.text(), "fixed and typed\n");
}

TEST_F(MonacoTransactionTest, AReloadBeforeCompensationLeavesTheOutcomeUnresolved) {
  auto snapshot = capture();
  auto committed = commit(snapshot, "fixed\n");
  ASSERT_TRUE(committed->value && *committed->value);
  rig->page.reload();
  clock.flush();
  auto compensated = compensate(snapshot);
  ASSERT_TRUE(compensated->done && compensated->error);
  try {
    std::rethrow_exception(compensated->error);
  } catch (const TarvikMonacoTransactionUnresolved& unresolved) {
    EXPECT_TRUE(unresolved.message().starts_with("Native transaction outcome is unresolved (tarvik-"));
    EXPECT_TRUE(unresolved.message().ends_with(")."));
  } catch (...) {
    FAIL() << "not TarvikMonacoTransactionUnresolved";
  }
}

TEST_F(MonacoTransactionTest, AnUnacknowledgedReleaseStaysOpenUntilAFlushCompensatesIt) {
  auto snapshot = capture();
  auto committed = commit(snapshot, "fixed\n");
  ASSERT_TRUE(committed->value && *committed->value);
  snapshot.release();
  auto again = start(surface->captureDocument("lib/a.dart"));
  clock.flush();
  EXPECT_EQ(again->errorText(), "Bad state: A native commit is in progress.");
  auto flushed = start(surface->flushPendingInput("lib/a.dart"));
  clock.flush();
  ASSERT_TRUE(flushed->done && !flushed->error) << flushed->errorText();
  EXPECT_EQ(rig->page.models.at(uriA).text, "alpha\n");
  EXPECT_EQ(alpha.text(), "alpha\n");
  auto fresh = start(surface->captureDocument("lib/a.dart"));
  clock.flush();
  EXPECT_TRUE(fresh->done && !fresh->error);
}

TEST_F(MonacoTransactionTest, AcknowledgingAClosedModelFails) {
  auto snapshot = capture();
  auto committed = commit(snapshot, "fixed\n");
  surface->setInputs(inputsOf({{"b.txt", "/w/b.txt", &beta}}, "b.txt"));
  clock.flush();
  EXPECT_FALSE(snapshot.isCurrent());
  EXPECT_THROW(snapshot.acknowledge("fixed\n", 3), platform::StateError);
}

}  // namespace
}  // namespace tarvik
