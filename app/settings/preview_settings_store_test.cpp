#include "app/settings/preview_settings_store.hpp"

#include "app/settings/settings_test_support.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarvik {
namespace {

using PreviewSettingsTest = settings_testing::PreferencesFileTest;

TEST_F(PreviewSettingsTest, StoredValuesOfTheWrongKindReadAsTheDefaults) {
  const PreviewSettingsStore store(*prefs);
  EXPECT_EQ(run(store.reflectTiming()), PreviewReflectTiming::onSave);
  EXPECT_EQ(run(store.displayPreferences()), (PreviewDisplayPreferences{true, true}));
  struct Case {
    std::function<awaitable<void>()> store;
    PreviewReflectTiming timing;
  };
  auto& p = *prefs;
  const std::vector<Case> cases{
      {[&p] { return p.setString(PreviewSettingsStore::kReflectTimingKey, "OnSave"); }, PreviewReflectTiming::onSave},
      {[&p] { return p.setInt(PreviewSettingsStore::kReflectTimingKey, 1); }, PreviewReflectTiming::onSave},
      {[&p] { return p.setString(PreviewSettingsStore::kReflectTimingKey, "manual"); }, PreviewReflectTiming::manual},
      {[&p] { return p.setString(PreviewSettingsStore::kReflectTimingKey, "later"); }, PreviewReflectTiming::onSave},
  };
  for (const auto& c : cases) {
    run(c.store());
    EXPECT_EQ(run(store.reflectTiming()), c.timing);
    EXPECT_EQ(run(store.reflectOnSave()), c.timing == PreviewReflectTiming::onSave);
  }
  run(prefs->setString(PreviewSettingsStore::kKeepLastGoodKey, "false"));
  run(prefs->setBool(PreviewSettingsStore::kShowAgentFilesKey, false));
  EXPECT_EQ(run(store.displayPreferences()), (PreviewDisplayPreferences{true, false}));
}

TEST_F(PreviewSettingsTest, ChangesSurviveARestart) {
  {
    const PreviewSettingsStore store(*prefs);
    run(store.setReflectTiming(PreviewReflectTiming::manual));
    run(store.setKeepLastGood(false));
    run(store.setShowAgentFiles(false));
    run(store.setShowAgentFiles(true));
  }
  prefs = open();
  const PreviewSettingsStore store(*prefs);
  EXPECT_EQ(prefs->getString(PreviewSettingsStore::kReflectTimingKey), "manual");
  EXPECT_EQ(run(store.reflectTiming()), PreviewReflectTiming::manual);
  EXPECT_EQ(run(store.displayPreferences()), (PreviewDisplayPreferences{false, true}));
}

TEST_F(PreviewSettingsTest, ARefusedWriteFailsAndLeavesWhatIsOnDisk) {
  const PreviewSettingsStore store(*prefs);
  run(store.setKeepLastGood(false));
  struct Case {
    std::function<awaitable<void>()> write;
    std::string message;
  };
  {
    settings_testing::RefusedWrites refused;
    for (const Case& c :
         {Case{[&] { return store.setKeepLastGood(true); }, "Preview preference was not saved"},
          Case{[&] { return store.setReflectTiming(PreviewReflectTiming::manual); }, "Preview timing was not saved"}}) {
      try {
        run(c.write());
        ADD_FAILURE() << "the write was refused";
      } catch (const platform::StateError& e) {
        EXPECT_EQ(e.code(), c.message);
      }
    }
    // What is read is what the disk holds, not the refused values.
    EXPECT_EQ(run(store.reflectTiming()), PreviewReflectTiming::onSave);
    EXPECT_EQ(run(store.displayPreferences()), (PreviewDisplayPreferences{false, true}));
  }
  run(store.setShowAgentFiles(false));
  prefs = open();
  EXPECT_EQ(run(PreviewSettingsStore(*prefs).displayPreferences()), (PreviewDisplayPreferences{false, false}));
  EXPECT_FALSE(prefs->containsKey(PreviewSettingsStore::kReflectTimingKey));
}

}  // namespace
}  // namespace tarvik
