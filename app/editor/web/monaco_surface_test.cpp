#include "app/editor/web/monaco_surface_core.hpp"

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/web/monaco_edit_snapshot.hpp"
#include "app/editor/web/monaco_host.hpp"
#include "app/editor/web/monaco_interaction_controller.hpp"
#include "app/editor/web/monaco_page.hpp"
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

}  // namespace
}  // namespace tarvik
