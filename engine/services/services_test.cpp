#include "engine/services/platform_dispatcher.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

struct RecordingHost final : TextInputHost {
  std::vector<std::string> calls;
  void show(const TextInputConfiguration& c) override { calls.push_back(c.multiline ? "show multiline" : "show"); }
  void hide() override { calls.push_back("hide"); }
  void setCandidateRect(const Rect& r) override { calls.push_back("rect " + std::to_string(int(r.left))); }
  void finishComposing() override { calls.push_back("finish"); }
};

struct RecordingClient final : TextInputClient {
  std::vector<std::string> seen;
  void commitText(const TextCommitEvent& e) override { seen.push_back("commit " + e.text); }
  void updateComposing(const TextComposingEvent& e) override { seen.push_back("compose " + e.text); }
  void connectionClosed() override { seen.push_back("closed"); }
};

TEST(PlatformDispatcher, RoutesTextInputToTheCurrentClientAndTellsTheHost) {
  PlatformDispatcher d;
  RecordingHost host;
  RecordingClient a, b;
  d.handleTextInput(TextCommitEvent{"lost"});  // no client: dropped
  d.setTextInputClient(&a, {});
  d.setTextInputHost(&host);  // a host arriving later learns of the client
  d.handleTextInput(TextComposingEvent{"ㅎ", 1, 0});
  d.handleTextInput(TextCommitEvent{"한"});
  d.setCandidateRect(Rect::fromLTWH(12, 0, 1, 10));
  d.setTextInputClient(&b, {.multiline = true});
  d.clearTextInputClient(&a);  // no longer current: ignored
  d.handleTextInput(TextCommitEvent{"x"});
  d.clearTextInputClient(&b);
  d.setCandidateRect(Rect::fromLTWH(5, 0, 1, 10));  // no client: not forwarded
  EXPECT_EQ(a.seen, (std::vector<std::string>{"compose ㅎ", "commit 한", "closed"}));
  EXPECT_EQ(b.seen, (std::vector<std::string>{"commit x"}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"show", "rect 12", "show multiline", "hide"}));
}

TEST(PlatformDispatcher, WithoutHandlersEventsAreIgnoredAndAProcessClipboardServes) {
  PlatformDispatcher d;
  d.handlePointerEvent({});
  EXPECT_FALSE(d.handleKeyEvent({}));
  EXPECT_EQ(d.handleDropEvent({}), DropOperation::none);
  platform::EventLoop loop;
  auto roundTrip = [&]() -> awaitable<std::optional<std::string>> {
    co_await d.clipboard().setText("복사");
    co_return co_await d.clipboard().getText();
  };
  EXPECT_EQ(loop.runUntilComplete(roundTrip()), std::optional<std::string>("복사"));
}

TEST(PlatformDispatcher, WindowFocusListenersHearChangesOnlyWhileSubscribed) {
  PlatformDispatcher d;
  std::vector<bool> heard;
  {
    auto sub = d.addWindowFocusListener([&](bool f) { heard.push_back(f); });
    d.handleWindowFocus(false);
    d.handleWindowFocus(false);  // unchanged: not repeated
    d.handleWindowFocus(true);
  }
  d.handleWindowFocus(false);
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST(PointerEvent, TransformedFillsLocalPositionAndDelta) {
  PointerEvent e{.kind = PointerEventKind::move, .position = {110, 220}, .delta = {10, 20}};
  const auto same = e.transformed(std::nullopt);
  EXPECT_EQ(same.localPosition, (Offset{110, 220}));
  Matrix4 toLocal = Matrix4::diagonal3Values(0.5, 0.5);
  toLocal.translate(-100, -200);  // then halve
  const auto local = e.transformed(toLocal);
  EXPECT_EQ(local.localPosition, (Offset{5, 10}));
  EXPECT_EQ(local.localDelta, (Offset{5, 10}));
}

TEST(LogicalKeyboardKey, CharactersFoldToLowerCaseAndKeysHaveLabels) {
  EXPECT_EQ(LogicalKeyboardKey::character(U'A'), LogicalKeyboardKey::keyA);
  EXPECT_TRUE(LogicalKeyboardKey::keyA.isPrintable());
  EXPECT_FALSE(LogicalKeyboardKey::arrowDown.isPrintable());
  EXPECT_EQ(LogicalKeyboardKey::keyA.keyLabel(), "A");
  EXPECT_EQ(LogicalKeyboardKey::arrowDown.keyLabel(), "Arrow Down");
  EXPECT_EQ(LogicalKeyboardKey::f2.keyLabel(), "F2");
}

}  // namespace
}  // namespace tarvik::engine
