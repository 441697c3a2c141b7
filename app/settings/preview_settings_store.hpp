#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// When edits reach the running preview: on every save, or only when asked.
enum class PreviewReflectTiming { onSave, manual };

/// The label the settings page shows for `timing`.
std::string_view previewReflectTimingLabel(PreviewReflectTiming timing);

/// How the preview shows trouble and agent work.
struct PreviewDisplayPreferences {
  /// When the app fails, keep the last good screen and report the file and line.
  bool keepLastGood = true;
  /// Mark the files an agent is changing.
  bool showAgentFiles = true;
  bool operator==(const PreviewDisplayPreferences&) const = default;
};

/// The preview preferences in the preferences store, read on every call. Reads and writes of all
/// stores over one preferences store run one at a time in call order. Reads never fail: a value
/// missing or of another type, and a failing preferences store, read as the default. A refused
/// write fails with StateError, after the preferences store was reloaded from disk so that it no
/// longer holds the refused value. The preferences store must outlive every call. Loop thread only.
class PreviewSettingsStore {
 public:
  static constexpr std::string_view kReflectTimingKey = "tarvik.preview.reflect_timing";
  static constexpr std::string_view kKeepLastGoodKey = "tarvik.preview.keep_last_good";
  static constexpr std::string_view kShowAgentFilesKey = "tarvik.preview.show_agent_files";
  /// The settings page's hint under the manual timing.
  static constexpr std::string_view kManualReflectHint = "Linux 에서는 아래 실행 탭에서 r 을 눌러 반영해요.";

  explicit PreviewSettingsStore(platform::PreferencesStore& preferences) : preferences_(&preferences) {}

  awaitable<PreviewDisplayPreferences> displayPreferences() const;
  awaitable<PreviewReflectTiming> reflectTiming() const;
  awaitable<bool> reflectOnSave() const;

  /// StateError "Preview timing was not saved" when refused.
  awaitable<void> setReflectTiming(PreviewReflectTiming timing) const;
  /// StateError "Preview preference was not saved" when refused.
  awaitable<void> setKeepLastGood(bool value) const;
  awaitable<void> setShowAgentFiles(bool value) const;

 private:
  awaitable<void> setFlag(std::string_view key, bool value) const;

  platform::PreferencesStore* preferences_;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::PreviewReflectTiming> {
  static constexpr std::string_view type = "PreviewReflectTiming";
  static constexpr std::array<std::string_view, 2> values{"onSave", "manual"};
};
