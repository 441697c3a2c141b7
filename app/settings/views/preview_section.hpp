#pragma once

#include "app/settings/preview_settings_store.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

/// The "편집기 · 미리보기" section of the settings page: reads the preview preferences when
/// shown, saves one change at a time and shows what it reads back, so a refused write leaves
/// the old value on screen.
class PreviewSection final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    PreviewSettingsStore store;
    /// Called after each write, before the values are read back.
    std::function<void()> onPreviewChanged{};
  };
  explicit PreviewSection(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  static constexpr std::string_view kSaveError = "설정을 저장하지 못했어요. 다시 시도해 주세요.";
  Props props;
};

}  // namespace tarvik
