#include "app/editor/editor_session_bloc.hpp"

#include "app/contracts/testing/contract_fakes.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

/// Answers reads only when released, to catch stale opens.
class GatedStore final : public testing::FakeHumanEditStore {
 public:
  bool gated = false;
  platform::CancelSignal gate;
  std::optional<HumanWriteFailed> failNextWrite;

  awaitable<DocumentReadResult> read(std::string pathKey) override {
    if (gated) co_await gate.wait();
    co_return co_await FakeHumanEditStore::read(std::move(pathKey));
  }
  awaitable<HumanWriteResult> write(std::string pathKey, std::string bytes,
                                    std::optional<std::string> expected) override {
    if (failNextWrite) {
      HumanWriteResult failed = *failNextWrite;
      failNextWrite.reset();
      co_return failed;
    }
    co_return co_await FakeHumanEditStore::write(std::move(pathKey), std::move(bytes), std::move(expected));
  }
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.files = {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}, {"pic.png", "png"}};
  }
  bool open(const std::string& key) { return loop.runUntilComplete(session.openDocument(key, key)); }
  EditorTabId tab(const std::string& key) const { return EditorFileTabId{key}; }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  GatedStore store;
  DocumentBufferRegistry registry{clock};
  EditorSessionBloc session{loop.executor(), registry, store};
};

TEST_F(SessionTest, OpensTextImagesAndFailuresAsTabs) {
  EXPECT_TRUE(open("a.txt"));
  EXPECT_TRUE(open("pic.png"));
  EXPECT_FALSE(open("missing.txt"));
  EXPECT_EQ(registry.openPathKeys(), std::vector<std::string>{"a.txt"});
  const auto tabs = EditorSessionBloc::editorTabsOfGroup(session.state(), registry,
                                                         session.state().layout.activeGroup(), nullptr);
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<EditorTabReady>(tabs[0].body));
  EXPECT_EQ(std::get<EditorTabWidget>(tabs[1].body).imagePath, "/workspace/pic.png");
  EXPECT_EQ(std::get<EditorTabUnreadable>(tabs[2].body).message, "missing.txt 가 없습니다");
  EXPECT_EQ(EditorSessionBloc::activeIndexOfGroup(session.state().layout.activeGroup()), 2);
  session.add(CloseDocumentRequested{"pic.png", false, std::nullopt});
  EXPECT_EQ(session.state().openDocuments.size(), 2u);
  EXPECT_FALSE(session.state().isTabOpen(tab("pic.png")));
}

TEST_F(SessionTest, AnOpenOvertakenByATabClickRegistersNothing) {
  open("a.txt");
  open("b.txt");
  store.gated = true;
  bool opened = true;
  auto slow = [](EditorSessionBloc& s, bool& out) -> awaitable<void> { out = co_await s.openDocument("c", "c.txt"); };
  loop.spawn(slow(session, opened));
  clock.flush();
  session.add(ActivateTabRequested{tab("a.txt"), 1});
  store.gate.cancel();
  clock.flush();
  EXPECT_FALSE(opened);
  EXPECT_FALSE(registry.isOpen("c.txt"));
  EXPECT_EQ(session.state().activeTab(), tab("a.txt"));
}

TEST_F(SessionTest, OpeningFromTheExplorerAddsATabWhileALocationPrefersTheExistingOne) {
  open("a.txt");
  session.add(SplitTabRequested{tab("a.txt"), 1, EditorSplitDirection::right, 1, true});
  open("b.txt");  // group 2 is active now
  session.add(ActivateGroupRequested{1});
  EXPECT_TRUE(loop.runUntilComplete(session.openDocument("b.txt", "b.txt", EditorSessionBloc::Reveal{1, 1}, true)));
  EXPECT_EQ(session.state().layout.activeGroupId(), 2);
  session.add(ActivateGroupRequested{1});
  open("b.txt");
  EXPECT_EQ(session.state().layout.groupsOf(tab("b.txt")), (std::vector<int>{1, 2}));
}

TEST_F(SessionTest, ASaveFailureShowsUntilASaveSucceedsAndDirtyClosesNeedADecision) {
  open("a.txt");
  CodeLineEditingValue edited;
  edited.lines = {"changed"};
  registry.find("a.txt")->controller().setValue(edited);
  store.failNextWrite = HumanWriteFailed{HumanWriteRefusal::ioFailure, "disk full"};
  loop.runUntilComplete(session.saveDocument("a.txt"));
  EXPECT_EQ(session.state().summaryOf("a.txt")->saveFailure, "disk full");
  session.add(CloseDocumentRequested{"a.txt", false, std::nullopt});
  EXPECT_TRUE(registry.isOpen("a.txt"));
  loop.runUntilComplete(session.saveDocument("a.txt"));
  EXPECT_EQ(session.state().summaryOf("a.txt")->saveFailure, std::nullopt);
  EXPECT_EQ(store.files["a.txt"], "changed");
  EXPECT_EQ(loop.runUntilComplete(session.saveDocument("zzz")),
            HumanWriteResult(HumanWriteFailed{HumanWriteRefusal::invalidPath, "열려 있지 않은 문서입니다"}));

  // Typing and undoing inside the settling time: the close goes through.
  registry.find("a.txt")->controller().setValue(edited);
  edited.lines = {"changed again"};
  registry.find("a.txt")->controller().setValue(edited);
  clock.advance(std::chrono::milliseconds(300));
  registry.find("a.txt")->controller().undo();
  session.add(CloseDocumentRequested{"a.txt", false, std::nullopt});
  EXPECT_FALSE(registry.isOpen("a.txt"));
}

TEST_F(SessionTest, ClosingTheLastTabOfAGroupActivatesTheMostRecentGroup) {
  open("a.txt");
  open("b.txt");
  session.add(SplitTabRequested{tab("b.txt"), 1, EditorSplitDirection::right, 1, false});
  open("c.txt");
  session.add(ActivateTabRequested{tab("a.txt"), 1});
  session.add(ActivateTabRequested{tab("c.txt"), 2});
  session.add(CloseDocumentRequested{"b.txt", false, 2});
  session.add(CloseDocumentRequested{"c.txt", false, 2});
  EXPECT_EQ(session.state().layout.root(), leaf(1));
  EXPECT_EQ(session.state().activeTab(), tab("a.txt"));
}

TEST_F(SessionTest, AReloadAnsweredAfterTheDocumentWasReopenedLeavesTheNewEditsAlone) {
  open("a.txt");
  store.gated = true;
  session.add(ReloadDocumentRequested{"a.txt"});
  clock.flush();
  session.add(CloseDocumentRequested{"a.txt", true, std::nullopt});
  store.gated = false;
  open("a.txt");
  CodeLineEditingValue edited;
  edited.lines = {"typed after reopening"};
  registry.find("a.txt")->controller().setValue(edited);
  store.gate.cancel();
  clock.flush();
  EXPECT_EQ(registry.find("a.txt")->controller().text(), "typed after reopening");
  EXPECT_TRUE(registry.find("a.txt")->hasUnsavedChanges());
}

TEST_F(SessionTest, RenamingOntoAnOpenDocumentKeepsTheRenamedUnsavedText) {
  open("a.txt");
  open("b.txt");
  CodeLineEditingValue edited;
  edited.lines = {"unsaved in a"};
  registry.find("a.txt")->controller().setValue(edited);
  // b.txt was deleted outside and a.txt renamed to its name.
  store.files.erase("a.txt");
  store.files["b.txt"] = "a";
  loop.runUntilComplete(session.followRename("a.txt", "b.txt"));
  std::vector<std::string> texts;
  for (const auto& key : registry.openPathKeys()) texts.push_back(registry.find(key)->controller().text());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "unsaved in a"), texts.end());
  EXPECT_TRUE(session.state().isTabOpen(tab("a.txt")));
}

}  // namespace
}  // namespace tarvik
