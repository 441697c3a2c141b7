// The page and its bridge in a real browser running the pinned code editor.

#include "app/editor/web/monaco_host.hpp"

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/web/monaco_history.hpp"
#include "app/editor/web/monaco_page.hpp"
#include "app/editor/web/monaco_surface_core.hpp"
#include "app/editor/web/monaco_surface_edit_snapshot.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/webview/chromium_web_view.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

awaitable<void> monacoPause(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

class MonacoPageChromiumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(tarvikMonacoAssetsDir() / "node_modules/monaco-editor/min/vs/loader.js")) {
      GTEST_SKIP() << "monaco-editor is not installed (scripts/setup)";
    }
    dir = fs::temp_directory_path() / ("tarvik-monaco-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    platform::webview::ChromiumOptions options;
    options.profileParent = dir;
    factory = platform::webview::makeChromiumWebViewFactory(loop.executor(), options);
    view = factory->createController();
    host = std::make_unique<TarvikMonacoHost>(*view, clock);
    loop.runUntilComplete(host->boot());
    ASSERT_EQ(eval(std::string(tarvikMonacoInstallScript())), true);
  }
  void TearDown() override {
    surface.reset();
    host.reset();
    view.reset();
    factory.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  json eval(std::string expression) { return json::parse(loop.runUntilComplete(host->evaluate(std::move(expression)))); }
  json call(std::string_view function, std::vector<json> arguments) {
    std::vector<std::string> encoded;
    for (const auto& a : arguments) encoded.push_back(a.dump());
    return eval(tarvikMonacoCall(function, encoded));
  }
  std::string scriptError(std::string expression) {
    try {
      eval(std::move(expression));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  }
  void open(const std::string& uri, const std::string& text) {
    loop.runUntilComplete(host->openModel("plaintext", text, uri));
    loop.runUntilComplete(host->activateModel(uri));
  }
  std::string model(const std::string& uri) { return "monaco.editor.getModel(monaco.Uri.parse('" + uri + "'))"; }
  /// Shows `controller`'s text as "a.txt" in a surface over the page; true once it is ready.
  bool showInSurface(CodeLineEditingController& controller, std::function<void(const std::string&)> onSave = {}) {
    TarvikMonacoSurfaceInputs in;
    in.documents = {{"a.txt", "/w/a.txt", &controller}};
    in.activePath = "a.txt";
    in.onSave = std::move(onSave);
    surface = std::make_unique<TarvikMonacoSurfaceCore>(loop.executor(), clock, in);
    surface->pageReady(*host);
    return loop.runUntilComplete(surface->ready());
  }
  /// Runs the loop until `done` holds, for at most `limit`.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) loop.runUntilComplete(monacoPause(10ms));
    return done();
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  fs::path dir;
  std::unique_ptr<platform::webview::WebViewFactory> factory;
  std::unique_ptr<platform::webview::WebViewController> view;
  std::unique_ptr<TarvikMonacoHost> host;
  std::unique_ptr<TarvikMonacoHistoryHandoff> handoff;
  std::unique_ptr<TarvikMonacoSurfaceCore> surface;
  const std::string uri = "file:///w/a.txt";
};

TEST_F(MonacoPageChromiumTest, TextIsAppliedOnlyAgainstTheAgreedVersionAndCommitsApplyOnce) {
  open(uri, "one\ntwo\n");
  const json start = call("readSnapshot", {uri});
  const int version = start["version"].get<int>();
  EXPECT_EQ(eval("window.__tarvik.__proto__ === Object.prototype && " + std::string(tarvikMonacoInstallScript())), true);

  // Unchanged text: the snapshot, and no undo step.
  EXPECT_EQ(call("applyText", {uri, version, "one\ntwo\n", "one\ntwo\n"}), start);
  EXPECT_EQ(eval(model(uri) + ".canUndo()"), false);
  // A stale version: nothing happens.
  EXPECT_EQ(call("applyText", {uri, version + 7, "one\ntwo\n", "x"}), json());
  EXPECT_EQ(eval(model(uri) + ".getValue()"), "one\ntwo\n");

  const json first = call("commitText", {uri, "tarvik-a", version, "one\ntwo\n", "one\nTWO\n"});
  EXPECT_EQ(first["status"], "applied");
  const json retry = call("commitText", {uri, "tarvik-a", version, "one\ntwo\n", "one\nTWO\n"});
  EXPECT_EQ(retry, first);
  EXPECT_EQ(eval(model(uri) + ".getValue()"), "one\nTWO\n");
  EXPECT_EQ(call("transactionStatus", {uri, "tarvik-a"}), first);
  EXPECT_NE(scriptError(tarvikMonacoCall("transactionStatus", {"\"file:///other\"", "\"tarvik-a\""})).find(
                "Native operation URI mismatch"),
            std::string::npos);

  // A stale commit is refused; rolling a refused or unknown record back changes nothing.
  const json refused = call("commitText", {uri, "tarvik-b", version, "one\ntwo\n", "zzz"});
  EXPECT_EQ(refused["status"], "rejected");
  EXPECT_EQ(call("rollbackTransaction", {uri, "tarvik-b", "zzz", "one\ntwo\n"}), refused);
  EXPECT_EQ(call("rollbackTransaction", {uri, "tarvik-none", "x", "y"}), json());

  // Typing after the commit makes its rollback a conflict; without it the edit is undone.
  const json typed = call("type", {uri, "one\nTWO!\n"});
  EXPECT_EQ(typed, true);
  EXPECT_EQ(call("rollbackTransaction", {uri, "tarvik-a", "one\nTWO\n", "one\ntwo\n"})["status"], "rollbackConflict");
  const int now = call("readSnapshot", {uri})["version"].get<int>();
  ASSERT_EQ(call("commitText", {uri, "tarvik-c", now, "one\nTWO!\n", "one\nTWO?\n"})["status"], "applied");
  const json rolled = call("rollbackTransaction", {uri, "tarvik-c", "one\nTWO?\n", "one\nTWO!\n"});
  EXPECT_EQ(rolled["status"], "rolledBack");
  EXPECT_EQ(eval(model(uri) + ".getValue()"), "one\nTWO!\n");
  EXPECT_EQ(call("rollbackTransaction", {uri, "tarvik-c", "one\nTWO?\n", "one\nTWO!\n"}), rolled);
}

TEST_F(MonacoPageChromiumTest, HistoryExportKeepsThreeHundredStepsAndImportRebuildsThem) {
  open(uri, "");
  // 500 one-character undo steps.
  eval("(function(){var m=" + model(uri) +
       ";for(var i=0;i<500;i++){m.pushStackElement();m.pushEditOperations([],[{range:m.getFullModelRange()."
       "collapseToEnd(),text:'x'}],function(){return null;});m.pushStackElement();}return true;})()");
  const std::string current(500, 'x');
  const json history = call("exportHistory", {uri, 300});
  ASSERT_TRUE(history.is_object());
  EXPECT_EQ(history["steps"].size(), 300u);
  EXPECT_EQ(history["base"], std::string(200, 'x'));
  EXPECT_EQ(history["current"], current);
  EXPECT_EQ(eval(model(uri) + ".getValue()"), current);
  EXPECT_EQ(eval(model(uri) + ".canUndo()"), true);
  EXPECT_EQ(eval(model(uri) + ".canRedo()"), false);

  const std::string other = "file:///w/b.txt";
  loop.runUntilComplete(host->openModel("plaintext", current, other));
  const json wrong = json{{"base", ""}, {"steps", json::array()}, {"redo", json::array()}, {"current", "nope"}};
  EXPECT_EQ(call("importHistory", {other, wrong}), false);
  EXPECT_EQ(call("importHistory", {other, history}), true);
  EXPECT_EQ(eval("(function(){var m=" + model(other) + ";for(var i=0;i<300;i++)m.undo();return m.getValue();})()"),
            std::string(200, 'x'));

  // A change of only the second half of a surrogate pair replaces the whole pair.
  const std::string pair = "file:///w/pair.txt";
  loop.runUntilComplete(host->openModel("plaintext", "a\xF0\x9F\x98\x80", pair));
  const int v = call("readSnapshot", {pair})["version"].get<int>();
  call("applyText", {pair, v, "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x81"});
  const json surrogate = call("exportHistory", {pair, 300});
  EXPECT_EQ(surrogate["steps"], json::array({json::array({1, 3, "\xF0\x9F\x98\x81"})}));
}

TEST_F(MonacoPageChromiumTest, SelectionsAreWholeLinesWhenEmptyAndBoundedInSize) {
  open(uri, "first line\n" + std::string(16385, 'y'));
  loop.runUntilComplete(host->setSelection(1, 3, 1, 3));
  const json selection = call("readSelection", {uri});
  EXPECT_EQ(selection["text"], "first line");
  EXPECT_EQ(selection["startColumn"], 1);
  EXPECT_EQ(selection["endColumn"], 11);
  loop.runUntilComplete(host->setSelection(2, 1, 2, 16386));
  EXPECT_NE(scriptError(tarvikMonacoCall("readSelection", {json(uri).dump()})).find("Select a smaller code range"),
            std::string::npos);
}

TEST_F(MonacoPageChromiumTest, ASaveRightAfterTypingSavesTheLastKeystroke) {
  CodeLineEditingController controller{"hello\n"};
  std::vector<std::string> saved;
  ASSERT_TRUE(showInSurface(controller, [&](const std::string& key) { saved.push_back(key); }));
  ASSERT_EQ(call("type", {uri, "hello world\n"}), true);
  eval("monaco.editor.getEditors()[0].getAction('tarvik.save').run(), true");
  ASSERT_TRUE(runUntil([&] { return !saved.empty(); }));
  EXPECT_EQ(controller.text(), "hello world\n");

  // A shared change reaches the page as one undoable edit.
  CodeLineEditingValue value;
  value.lines = {"hello there", ""};
  controller.runRevocableReplace(value);
  ASSERT_TRUE(runUntil([&] { return eval(model(uri) + ".getValue()") == "hello there\n"; }));
  EXPECT_EQ(eval("(function(){var m=" + model(uri) + ";m.undo();return m.getValue();})()"), "hello world\n");
}


TEST_F(MonacoPageChromiumTest, DivergedEditsAreRefusedAndACommitCanBeCompensated) {
  CodeLineEditingController controller{"hello\n"};
  ASSERT_TRUE(showInSurface(controller));

  ASSERT_EQ(call("type", {uri, "typed\n"}), true);
  CodeLineEditingValue fixed;
  fixed.lines = {"fixed", ""};
  controller.runRevocableReplace(fixed);
  std::string error;
  try {
    loop.runUntilComplete(surface->flushPendingInput("a.txt"));
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Bad state: Shared and native edits diverged. Neither edit was overwritten.");
  EXPECT_EQ(controller.text(), "fixed\n");
  EXPECT_EQ(eval(model(uri) + ".getValue()"), "typed\n");

  // Agreeing again lets a page transaction through and its compensation undo it.
  controller.runRevocableReplace(CodeLineEditingValue{.lines = {"typed", ""}});
  loop.runUntilComplete(surface->flushPendingInput("a.txt"));
  // A late event of the typing above may still move the page on: a refused commit is
  // released and tried again, as a caller would.
  std::optional<TarvikMonacoSurfaceEditSnapshot> snapshot;
  std::optional<std::int64_t> version;
  for (int attempt = 0; attempt < 3 && !version; ++attempt) {
    if (snapshot) snapshot->release();
    snapshot = loop.runUntilComplete(surface->captureDocument("a.txt"));
    ASSERT_TRUE(snapshot);
    version = loop.runUntilComplete(snapshot->commit("typed and fixed\n"));
  }
  ASSERT_TRUE(version);
  EXPECT_EQ(eval(model(uri) + ".getValue()"), "typed and fixed\n");
  loop.runUntilComplete(snapshot->compensate("", 0));
  EXPECT_EQ(eval(model(uri) + ".getValue()"), "typed\n");
  snapshot->release();
}

TEST_F(MonacoPageChromiumTest, AReloadBetweenACommitAndItsCompensationLeavesItUnresolved) {
  CodeLineEditingController controller{"typed\n"};
  ASSERT_TRUE(showInSurface(controller));
  auto snapshot = loop.runUntilComplete(surface->captureDocument("a.txt"));
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(loop.runUntilComplete(snapshot->commit("typed and fixed\n")));
  EXPECT_EQ(eval(model(uri) + ".getValue()"), "typed and fixed\n");

  // The reload is known once the new document reports readiness. Until then the old
  // document (with its journal and models) may still answer, so the page is not asked
  // while it navigates; loading the code editor again takes long on a busy machine.
  bool reloaded = false;
  auto reloads = host->onReloaded([&] { reloaded = true; });
  eval("setTimeout(function(){location.reload();}, 0), true");
  ASSERT_TRUE(runUntil([&] { return reloaded; }, 120s));
  // The compensation queues behind the surface's reopening of the page's models.
  EXPECT_THROW(loop.runUntilComplete(snapshot->compensate("", 0)), TarvikMonacoTransactionUnresolved);
  snapshot->release();
  loop.runUntilComplete(surface->flushPendingInput("a.txt"));
  // The page shows the shared text again; the commit it lost does not come back.
  EXPECT_EQ(eval(model(uri) + ".getValue()"), "typed\n");
  EXPECT_EQ(controller.text(), "typed\n");
}

TEST_F(MonacoPageChromiumTest, AHistoryOfFiveHundredStepsHandsThreeHundredToAnotherGroup) {
  CodeLineEditingController controller{""};
  handoff = std::make_unique<TarvikMonacoHistoryHandoff>(loop.executor(), clock);
  TarvikMonacoSurfaceInputs in;
  in.documents = {{"a.txt", "/w/a.txt", &controller}};
  in.activePath = "a.txt";
  in.historyHandoff = handoff.get();
  in.scope = 1;
  surface = std::make_unique<TarvikMonacoSurfaceCore>(loop.executor(), clock, in);
  surface->pageReady(*host);
  ASSERT_TRUE(loop.runUntilComplete(surface->ready()));
  eval("(function(){var m=" + model(uri) +
       ";for(var i=0;i<500;i++){m.pushStackElement();m.pushEditOperations([],[{range:m.getFullModelRange()."
       "collapseToEnd(),text:'x'}],function(){return null;});m.pushStackElement();}return true;})()");
  // The export without the capture's 800 ms limit, which a loaded test machine can miss.
  auto history = loop.runUntilComplete(surface->exportHistory("a.txt"));
  EXPECT_EQ(controller.text(), std::string(500, 'x'));  // pulled before the export
  ASSERT_TRUE(history);
  EXPECT_EQ(history->steps.size(), 300u);
  handoff->mailbox().putForAnySurface("a.txt", std::move(*history));

  auto otherView = factory->createController();
  TarvikMonacoHost otherHost(*otherView, clock);
  loop.runUntilComplete(otherHost.boot());
  in.scope = 2;
  TarvikMonacoSurfaceCore other(loop.executor(), clock, in);
  other.pageReady(otherHost);
  ASSERT_TRUE(loop.runUntilComplete(other.ready()));
  const std::string undone = loop.runUntilComplete(otherHost.evaluate(
      "(function(){var m=" + model(uri) + ";var n=0;while(m.canUndo()&&n<1000){m.undo();n++;}return [n,m.getValue()];})()"));
  EXPECT_EQ(json::parse(undone), json::array({300, std::string(200, 'x')}));
}

}  // namespace
}  // namespace tarvik
