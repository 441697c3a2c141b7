#include "app/views/tarvik_chat_composer.hpp"

#include "app/views/tarvik_look_test_support.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::views {
namespace chat_composer_test {

using engine::LogicalKeyboardKey;

const engine::Key kField = engine::ValueKey(std::string("composer.field"));
const engine::Key kSend = engine::ValueKey(std::string("tarvik.workspace_chat.send"));

struct ComposerHarness {
  // Declared before the tester, so the tree lets go of them before they die.
  engine::TextEditingController controller;
  engine::FocusNode focus;
  std::vector<std::string> sent;
  engine::WidgetTester t{{520, 220}};

  void pump(TarvikChatComposer::Props p, double scale = 1.0) {
    p.controller = &controller;
    p.focusNode = &focus;
    p.fieldKey = kField;
    p.sendKey = kSend;
    p.onSend = [this](const std::string& text) { sent.push_back(text); };
    t.pumpWidget(engine::DefaultShortcutsAndActions(
        {.child = engine::DefaultTextEditingShortcuts(
             {.child = look_test::lookPage(engine::SizedBox({.width = 480, .child = TarvikChatComposer(std::move(p))}),
                                           scale, {520, 220})})}));
    t.pumpAndSettle();
  }
  void focusField() {
    t.tap(engine::find::byKey(kField));
    t.pumpAndSettle();
  }
  void pressSend() {
    t.tap(engine::find::byKey(kSend));
    t.pumpAndSettle();
  }
};

TEST(TarvikChatComposer, EnterSendsTheUntrimmedTextAndShiftEnterBreaksTheLine) {
  ComposerHarness h;
  h.pump({.placeholderText = "무엇을 만들까요?"});
  h.focusField();
  h.t.typeText("  안녕");
  h.t.sendKeyEvent(LogicalKeyboardKey::enter, {.shift = true});
  h.t.typeText("하세요 ");
  h.t.pumpAndSettle();
  EXPECT_EQ(h.controller.text(), "  안녕\n하세요 ");
  h.t.sendKeyEvent(LogicalKeyboardKey::enter);
  h.t.pumpAndSettle();
  EXPECT_EQ(h.sent, (std::vector<std::string>{"  안녕\n하세요 "}));
  // The owner clears the text, not the composer.
  EXPECT_EQ(h.controller.text(), "  안녕\n하세요 ");
  // Control+Enter is not a send.
  h.t.sendKeyEvent(LogicalKeyboardKey::enter, {.control = true});
  h.t.pumpAndSettle();
  EXPECT_EQ(h.sent.size(), 1u);
}

TEST(TarvikChatComposer, NeverSendsWhileAnInputMethodComposes) {
  ComposerHarness h;
  h.pump({});
  h.focusField();
  h.t.typeText("안녕");
  h.t.imeCompose("하");
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.controller.value().isComposing());
  h.t.sendKeyEvent(LogicalKeyboardKey::enter);
  h.pressSend();
  EXPECT_TRUE(h.sent.empty());

  h.t.imeCommit("하");
  h.t.pumpAndSettle();
  h.t.sendKeyEvent(LogicalKeyboardKey::enter);
  h.t.pumpAndSettle();
  EXPECT_EQ(h.sent, (std::vector<std::string>{"안녕하"}));
}

// The composing range alone decides, whatever key events a host delivers.
TEST(TarvikChatComposer, AComposingRangeRefusesEvenADirectSend) {
  engine::TextEditingController controller;
  std::vector<std::string> sent;
  TarvikChatComposer composer({.controller = &controller, .onSend = [&](const std::string& s) { sent.push_back(s); }});
  controller.setValue({.text = "한글", .selection = engine::TextSelection::collapsed(6), .composing = {3, 6}});
  EXPECT_FALSE(composer.canSend());
  composer.sendByKey();
  composer.send();
  EXPECT_TRUE(sent.empty());
  controller.setValue({.text = "한글", .selection = engine::TextSelection::collapsed(6), .composing = {6, 6}});
  EXPECT_TRUE(composer.canSend());
}

TEST(TarvikChatComposer, WhoMaySendAndHow) {
  struct Case {
    const char* name;
    std::string text;
    bool busy, blocked, allowEmpty;
    bool button, key;
  };
  const Case cases[] = {
      {"text", "보내줘", false, false, false, true, true},
      {"blanks only", "  \n ", false, false, false, false, false},
      {"empty, allowEmpty: button only", "", false, false, true, true, false},
      {"busy", "보내줘", true, false, false, false, false},
      {"blocked", "보내줘", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComposerHarness h;
    h.controller.setText(c.text);
    h.pump({.busy = c.busy, .allowEmpty = c.allowEmpty, .blocked = c.blocked});
    h.pressSend();
    EXPECT_EQ(h.sent.size(), c.button ? 1u : 0u);
    h.sent.clear();
    h.focus.requestFocus();
    h.t.pumpAndSettle();
    h.t.sendKeyEvent(LogicalKeyboardKey::enter);
    h.t.pumpAndSettle();
    EXPECT_EQ(h.sent.size(), c.key ? 1u : 0u);
    if (c.busy) {
      EXPECT_FALSE(h.focus.hasFocus());
    }
  }
}

TEST(TarvikChatComposerLook, IdleBusyAndComposing) {
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(look_test::scaleSuffix(scale));
    {
      ComposerHarness h;
      h.pump({.placeholderText = "무엇을 바꿀까요? Enter로 보내고 Shift+Enter로 줄을 바꿉니다"}, scale);
      look_test::expectLookGolden(h.t, "chat_composer_idle", scale);
    }
    {
      ComposerHarness h;
      h.controller.setText("로그인 화면에 비밀번호 찾기 링크를 추가해 줘");
      h.pump({.busy = true,
              .accessory = engine::Text({.text = "첨부 2개", .style = engine::TextStyle{.color = engine::Color(0xFF90959B)}})},
             scale);
      look_test::expectLookGolden(h.t, "chat_composer_busy", scale);
    }
    {
      ComposerHarness h;
      h.pump({}, scale);
      h.focusField();
      h.t.typeText("첫 줄");
      h.t.sendKeyEvent(LogicalKeyboardKey::enter, {.shift = true});
      h.t.typeText("둘째 줄에서 한");
      h.t.imeCompose("글");
      h.t.pumpAndSettle();
      look_test::expectLookGolden(h.t, "chat_composer_composing", scale);
    }
  }
}

}  // namespace chat_composer_test
}  // namespace tarvik::views
