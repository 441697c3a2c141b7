#pragma once

// Colours and small pieces shared by the share page and its publishing overview.

#include "app/customer/apps/customer_publishing.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

inline constexpr engine::Color kAppsPanel{0xFF1D2025u};
inline constexpr engine::Color kAppsInset{0xFF14171Bu};
inline constexpr engine::Color kAppsLine{0xFF31353Cu};
inline constexpr engine::Color kAppsMuted{0xFF9BA0A6u};
inline constexpr engine::Color kAppsBlue{0xFF4C8DF6u};

enum class AppsTone { neutral, active, progress, danger };

struct AppsToneColours {
  /// The dot and the caption.
  engine::Color ink;
  /// A dark shade of `ink` behind them.
  engine::Color fill;
};

AppsToneColours appsToneColours(AppsTone tone);

engine::TextStyle publicationTextStyle(const PublicationTextOptions& options);

/// A 4-unit track filled to `fraction` (0 to 1) in blue.
engine::WidgetRef appsThinBar(double fraction);

/// The muted line about the own address and the store release (key "share.pro-soon").
engine::WidgetRef appsComingSoonLine();

/// `message` announced to assistive technology as a live region (key "share.message").
engine::WidgetRef appsLiveMessage(const std::string& message);

}  // namespace tarvik
