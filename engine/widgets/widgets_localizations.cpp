#include "engine/widgets/widgets_localizations.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarvik::engine {

namespace widgets_localizations_detail {

class RightToLeft final : public WidgetsLocalizations {
 public:
  TextDirection textDirection() const override { return TextDirection::rtl; }
};

const DefaultWidgetsLocalizations kLeftToRight;
const RightToLeft kRightToLeft;

std::shared_ptr<const WidgetsLocalizations> shared(const WidgetsLocalizations& constant) {
  return std::shared_ptr<const WidgetsLocalizations>(std::shared_ptr<const void>{}, &constant);
}

class ByLanguageDelegate final : public LocalizationsDelegate<WidgetsLocalizations> {
 public:
  bool isSupported(const Locale&) const override { return true; }
  std::shared_ptr<const WidgetsLocalizations> load(const Locale& locale) const override {
    static constexpr std::array<std::string_view, 5> kRightToLeftLanguages{"ar", "fa", "he", "ps", "ur"};
    const bool rtl = std::find(kRightToLeftLanguages.begin(), kRightToLeftLanguages.end(), locale.languageCode()) !=
                     kRightToLeftLanguages.end();
    return shared(rtl ? static_cast<const WidgetsLocalizations&>(kRightToLeft) : kLeftToRight);
  }
  bool shouldReload(const LocalizationsDelegate<WidgetsLocalizations>&) const override { return false; }
};

class EnglishDelegate final : public LocalizationsDelegate<WidgetsLocalizations> {
 public:
  bool isSupported(const Locale&) const override { return true; }
  std::shared_ptr<const WidgetsLocalizations> load(const Locale&) const override { return shared(kLeftToRight); }
  bool shouldReload(const LocalizationsDelegate<WidgetsLocalizations>&) const override { return false; }
};

}  // namespace widgets_localizations_detail

const WidgetsLocalizations& WidgetsLocalizations::of(BuildContext& context) {
  const auto* found = Localizations::of<WidgetsLocalizations>(context);
  return found ? *found : widgets_localizations_detail::kLeftToRight;
}

std::shared_ptr<const LocalizationsDelegateBase> WidgetsLocalizations::delegate() {
  static const auto d = std::make_shared<const widgets_localizations_detail::ByLanguageDelegate>();
  return d;
}

std::shared_ptr<const LocalizationsDelegateBase> DefaultWidgetsLocalizations::delegate() {
  static const auto d = std::make_shared<const widgets_localizations_detail::EnglishDelegate>();
  return d;
}

}  // namespace tarvik::engine
