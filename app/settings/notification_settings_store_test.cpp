#include "app/settings/notification_settings_store.hpp"

#include "app/settings/settings_test_support.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

namespace tarvik {
namespace {

class NotificationStoreTest : public settings_testing::PreferencesFileTest {
 protected:
  NotificationSnapshot load(platform::PreferencesStore& from) {
    return loop.runUntilComplete(NotificationSettingsStore(from).load());
  }
  NotificationSnapshot update(NotificationSettingsStore::Change change) {
    return loop.runUntilComplete(NotificationSettingsStore(*prefs).update(std::move(change)));
  }
};

platform::WallTime notificationStoreMs(std::int64_t ms) { return platform::WallTime(std::chrono::milliseconds(ms)); }

TEST_F(NotificationStoreTest, NothingIsWrittenUntilTheFirstUpdateWhichSurvivesARestart) {
  EXPECT_EQ(load(*prefs), NotificationSnapshot{});
  EXPECT_FALSE(prefs->containsKey(NotificationSettingsStore::kKey));
  const auto written = update([](const NotificationSnapshot& s) {
    return s.copyWith({.preferences = s.preferences.withValue(NotificationPreference::sound, true),
                       .pending = std::vector{DesktopAttentionKind::limit, DesktopAttentionKind::approval},
                       .due = notificationStoreMs(1'767'657'600'123)});
  });
  EXPECT_EQ(*prefs->getString(NotificationSettingsStore::kKey),
            R"({"version":1,"preferences":{"approval":true,"failure":true,"limit":true,"sound":true,)"
            R"("quietHours":true},"pending":["limit","approval"],"due":1767657600123,"cancelDigest":false})");
  prefs.reset();
  auto reopened = open();
  EXPECT_EQ(load(*reopened), written);
}

TEST_F(NotificationStoreTest, StoredFormsAreReadOrRefusedWithoutRepair) {
  const std::string prefsOk =
      R"("preferences":{"approval":true,"failure":false,"limit":true,"sound":false,"quietHours":true})";
  struct Case {
    std::string stored;
    std::optional<NotificationSnapshot> reads;  // none: a format error
  };
  NotificationPreferences noFailure;
  noFailure.failure = false;
  const std::vector<Case> cases{
      {R"({"version":1,)" + prefsOk + R"(,"pending":["limit","limit"],"due":5,"cancelDigest":false})",
       NotificationSnapshot{noFailure, {DesktopAttentionKind::limit}, notificationStoreMs(5), false}},
      {R"({"version":1,)" + prefsOk + R"(,"pending":[],"due":null})", NotificationSnapshot{noFailure, {}, {}, false}},
      {R"({"version":1,)" + prefsOk + R"(,"pending":[],"due":null,"cancelDigest":null})",
       NotificationSnapshot{noFailure, {}, {}, false}},
      {R"({"version":2,)" + prefsOk + R"(,"pending":[],"due":null})", std::nullopt},
      {R"({"version":1,)" + prefsOk + R"(,"pending":["failure"],"due":null})", std::nullopt},
      {R"({"version":1,)" + prefsOk + R"(,"pending":["failure"],"due":5,"cancelDigest":true})", std::nullopt},
      {R"({"version":1,)" + prefsOk + R"(,"pending":["later"],"due":5})", std::nullopt},
      {R"({"version":1,)" + prefsOk + R"(,"pending":[],"due":1.5})", std::nullopt},
      {R"({"version":1,"preferences":{"approval":true,"failure":true,"limit":true,"quietHours":true},"pending":[],"due":null})",
       std::nullopt},
      {R"({"version":1,"preferences":{"approval":true,"failure":true,"limit":true,"sound":"no","quietHours":true},"pending":[],"due":null})",
       std::nullopt},
      {R"({"version":1,)", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const auto& c : cases) {
    loop.runUntilComplete(prefs->setString(NotificationSettingsStore::kKey, c.stored));
    if (c.reads) {
      EXPECT_EQ(load(*prefs), *c.reads) << c.stored;
    } else {
      EXPECT_THROW(load(*prefs), platform::FormatError) << c.stored;
      EXPECT_THROW(update([](const NotificationSnapshot& s) { return s; }), platform::FormatError) << c.stored;
      EXPECT_EQ(prefs->getString(NotificationSettingsStore::kKey), c.stored) << "a bad value is left as it is";
    }
  }
}

TEST_F(NotificationStoreTest, AfterARefusedWriteTheNextStepStartsFromWhatIsOnDisk) {
  const auto kept = update([](const NotificationSnapshot& s) {
    return s.copyWith({.preferences = s.preferences.withValue(NotificationPreference::limit, false)});
  });
  // A regular file where the folder should be refuses the write.
  std::filesystem::rename(dir / "tarvik", dir / "kept");
  platform::atomicReplace(dir / "tarvik", "not a folder");
  try {
    update([](const NotificationSnapshot& s) {
      return s.copyWith({.preferences = s.preferences.withValue(NotificationPreference::sound, true)});
    });
    ADD_FAILURE() << "the write was refused";
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.code(), "Could not save notification preferences");
  }
  std::filesystem::remove(dir / "tarvik");
  std::filesystem::rename(dir / "kept", dir / "tarvik");
  EXPECT_EQ(load(*prefs), kept);
  // A later change builds on the disk's state, not on the refused change.
  const auto next = update([](const NotificationSnapshot& s) {
    return s.copyWith({.preferences = s.preferences.withValue(NotificationPreference::approval, false)});
  });
  EXPECT_FALSE(next.preferences.sound);
  EXPECT_FALSE(next.preferences.limit);
  prefs.reset();
  EXPECT_EQ(load(*open()), next);
}

}  // namespace
}  // namespace tarvik
