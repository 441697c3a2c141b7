#include "app/views/tarvik_command.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace tarvik::views {
namespace command_test {

using M = TarvikModifier;
using Platform = TarvikKeyPlatform;

TEST(TarvikKeyStroke, LabelsFollowThePlatform) {
  struct Case {
    std::set<M> modifiers;
    std::string key;
    const char* mac;
    const char* windows;
    const char* linux;
  };
  // Modifiers are written in their fixed order whatever order the set was filled in.
  std::set<M> shiftThenControl;
  shiftThenControl.insert(M::shift);
  shiftThenControl.insert(M::control);
  const std::vector<Case> cases = {
      {shiftThenControl, "P", "⌃⇧P", "Ctrl+Shift+P", "Ctrl+Shift+P"},
      {{}, "F5", "F5", "F5", "F5"},
      {{M::meta}, "k", "⌘k", "Win+k", "Super+k"},
      {{M::meta, M::alt, M::shift, M::control}, "Enter", "⌃⌥⇧⌘Enter", "Ctrl+Alt+Shift+Win+Enter",
       "Ctrl+Alt+Shift+Super+Enter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    const TarvikKeyStroke stroke(c.modifiers, c.key);
    EXPECT_EQ(stroke.labelFor(Platform::macos), c.mac);
    EXPECT_EQ(stroke.labelFor(Platform::windows), c.windows);
    EXPECT_EQ(stroke.labelFor(Platform::linux), c.linux);
  }
}

TEST(TarvikKeyStroke, CanonicalFormDecidesEquality) {
  const TarvikKeyStroke a({M::shift, M::control}, "P");
  const TarvikKeyStroke b({M::control, M::shift}, "p");
  EXPECT_EQ(a.canonical(), "control+shift+p");
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<TarvikKeyStroke>{}(a), std::hash<TarvikKeyStroke>{}(b));
  EXPECT_EQ(testing::PrintToString(a), "control+shift+p");
  EXPECT_EQ(TarvikKeyStroke({}, "F5").canonical(), "f5");
  EXPECT_FALSE(a == TarvikKeyStroke({M::control}, "P"));
}

TEST(TarvikCommand, RunsOnlyWhileEnabled) {
  struct Case {
    const char* name;
    bool hasHandler;
    bool predicate;
    bool enabled;
  };
  for (const Case c : {Case{"handler and predicate true", true, true, true},
                       Case{"predicate false", true, false, false},
                       Case{"no handler, predicate true", false, true, false},
                       Case{"no handler, predicate false", false, false, false}}) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    int asked = 0;
    const TarvikCommand command({.id = "editor.save",
                                 .label = "저장",
                                 .handler = [&] { ++runs; },
                                 .enabledWhen = [&] { ++asked; return c.predicate; },
                                 .hasHandler = c.hasHandler});
    EXPECT_EQ(command.isEnabled(), c.enabled);
    command.invokeAllowed();
    EXPECT_EQ(runs, c.enabled ? 1 : 0);
    // Without a handler the predicate is never asked.
    if (!c.hasHandler) {
      EXPECT_EQ(asked, 0);
    }
  }
}

TEST(TarvikCommand, EntryBuiltWhileEnabledRunsNothingOnceDisabled) {
  bool canSave = true;
  int saves = 0;
  const TarvikCommand command({.id = "editor.save", .label = "저장", .handler = [&] { ++saves; },
                               .enabledWhen = [&] { return canSave; }});
  // A menu entry built now keeps only the command, as the menu bar does.
  ASSERT_TRUE(command.isEnabled());
  const auto entry = [&command] { command.invokeAllowed(); };
  canSave = false;
  entry();
  EXPECT_EQ(saves, 0);
  canSave = true;
  entry();
  EXPECT_EQ(saves, 1);
}

TEST(TarvikCommandRegistry, KeepsOrderFindsByIdAndRefusesDuplicates) {
  TarvikCommandRegistry registry;
  registry.add(TarvikCommand({.id = "view.terminal", .label = "터미널"}));
  registry.add(TarvikCommand({.id = "editor.save", .label = "저장"}));
  ASSERT_EQ(registry.commands().size(), 2u);
  EXPECT_EQ(registry.commands()[0].id(), "view.terminal");
  ASSERT_NE(registry.find("editor.save"), nullptr);
  EXPECT_EQ(registry.find("editor.save")->label(), "저장");
  EXPECT_EQ(registry.find("editor.close"), nullptr);
  EXPECT_THROW(registry.add(TarvikCommand({.id = "editor.save", .label = "다시"})), platform::StateError);
  EXPECT_EQ(testing::PrintToString(registry.commands()[1]), "TarvikCommand(editor.save)");
  EXPECT_EQ(registry.commands()[1], TarvikCommand({.id = "editor.save", .label = "다른 이름"}));
}

}  // namespace command_test
}  // namespace tarvik::views
