#pragma once

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <string_view>

namespace tarvik::views {

/// The colour families a previewed app can be themed with.
enum class TarvikPreviewPalette { blue, orange, violet, green, yellow };
enum class TarvikPreviewThemeMode { light, dark, system };

/// "Blue", "Orange", "Violet", "Green", "Yellow".
std::string_view tarvikPreviewPaletteLabel(TarvikPreviewPalette palette);
/// The palette's seed colour.
engine::Color tarvikPreviewPaletteSeed(TarvikPreviewPalette palette);

/// The preview's theme picker: a dark card 300 wide with the five palettes, the mode
/// filter and the contrast switch. It holds no choice of its own; every change goes
/// through the callbacks.
class TarvikPreviewThemePicker final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikPreviewPalette palette = TarvikPreviewPalette::blue;
    TarvikPreviewThemeMode mode = TarvikPreviewThemeMode::system;
    bool contrast = false;
    /// An app is connected and receives the theme.
    bool connected = false;
    std::function<void(TarvikPreviewPalette)> onPalette{};
    std::function<void(TarvikPreviewThemeMode)> onMode{};
    std::function<void(bool)> onContrast{};
    std::function<void()> onClose{};
  };
  explicit TarvikPreviewThemePicker(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
