#include "app/design/components/toolkit_localizations.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarvik::kit {

namespace toolkit_localizations_detail {

engine::TextDirection directionOf(const engine::Locale& locale) {
  static constexpr std::array<std::string_view, 8> rightToLeft{"ar", "fa", "he", "ps", "sd", "ug", "ur", "yi"};
  return std::find(rightToLeft.begin(), rightToLeft.end(), locale.languageCode()) != rightToLeft.end()
             ? engine::TextDirection::rtl
             : engine::TextDirection::ltr;
}

template <class T>
std::shared_ptr<const T> tableFor(const engine::Locale& locale) {
  if constexpr (std::is_same_v<T, ToolkitBaseLocalizations>) {
    return std::make_shared<const T>(T{.locale = locale, .textDirection = directionOf(locale)});
  } else {
    return std::make_shared<const T>(T{.locale = locale});
  }
}

/// The toolkit's tables for every locale.
template <class T>
class GlobalDelegate final : public engine::LocalizationsDelegate<T> {
 public:
  bool isSupported(const engine::Locale&) const override { return true; }
  std::shared_ptr<const T> load(const engine::Locale& locale) const override { return tableFor<T>(locale); }
  bool shouldReload(const engine::LocalizationsDelegate<T>&) const override { return false; }
};

/// The English fallbacks.
template <class T>
class DefaultDelegate final : public engine::LocalizationsDelegate<T> {
 public:
  bool isSupported(const engine::Locale& locale) const override { return locale.languageCode() == "en"; }
  std::shared_ptr<const T> load(const engine::Locale&) const override { return tableFor<T>(engine::Locale("en")); }
  bool shouldReload(const engine::LocalizationsDelegate<T>&) const override { return false; }
};

}  // namespace toolkit_localizations_detail

engine::LocalizationsDelegateList toolkitLocalizationsDelegates() {
  using namespace toolkit_localizations_detail;
  static const engine::LocalizationsDelegateList delegates{
      std::make_shared<GlobalDelegate<ToolkitBaseLocalizations>>(),
      std::make_shared<GlobalDelegate<ToolkitDesignLocalizations>>(),
      std::make_shared<GlobalDelegate<ToolkitIosStyleLocalizations>>(),
      std::make_shared<DefaultDelegate<ToolkitDesignLocalizations>>(),
      std::make_shared<DefaultDelegate<ToolkitIosStyleLocalizations>>(),
      std::make_shared<DefaultDelegate<ToolkitBaseLocalizations>>(),
  };
  return delegates;
}

}  // namespace tarvik::kit
