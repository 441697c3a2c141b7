#pragma once

#include "engine/painting/types.hpp"
#include "engine/widgets/localizations.hpp"

#include <memory>

namespace tarvik::engine {

/// What the toolkit's own widgets need to know of the locale: the direction its text
/// runs in.
class WidgetsLocalizations {
 public:
  virtual ~WidgetsLocalizations() = default;
  virtual TextDirection textDirection() const = 0;
  /// The nearest scope's object; left to right without one.
  static const WidgetsLocalizations& of(BuildContext& context);
  /// Loads for any locale: right to left for Arabic, Persian, Hebrew, Pashto and Urdu,
  /// left to right for every other language.
  static std::shared_ptr<const LocalizationsDelegateBase> delegate();
};

/// The English, left-to-right object, also the fallback of `WidgetsLocalizations::of`.
class DefaultWidgetsLocalizations final : public WidgetsLocalizations {
 public:
  TextDirection textDirection() const override { return TextDirection::ltr; }
  /// Loads the English object for every locale.
  static std::shared_ptr<const LocalizationsDelegateBase> delegate();
};

}  // namespace tarvik::engine
