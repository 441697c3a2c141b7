#pragma once

#include "engine/widgets/localizations.hpp"

namespace tarvik::kit {

/// The toolkit's design-language views' texts for a locale.
struct ToolkitDesignLocalizations {
  engine::Locale locale{};
};

/// The toolkit's iOS-style views' texts for a locale.
struct ToolkitIosStyleLocalizations {
  engine::Locale locale{};
};

/// The six standard delegates of the application frame, in the order it asks them: the
/// toolkit's base (`engine::WidgetsLocalizations`), design-language and iOS-style
/// localizations for every locale, then the English defaults of design-language,
/// iOS-style and base texts.
engine::LocalizationsDelegateList toolkitLocalizationsDelegates();

}  // namespace tarvik::kit
