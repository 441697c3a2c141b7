#include "app/design/components/toolkit_localizations.hpp"

#include "engine/widgets/widgets_localizations.hpp"

namespace tarvik::kit {

namespace toolkit_localizations_detail {

template <class T>
std::shared_ptr<const T> tableFor(const engine::Locale& locale) {
  return std::make_shared<const T>(T{.locale = locale});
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
      engine::WidgetsLocalizations::delegate(),
      std::make_shared<GlobalDelegate<ToolkitDesignLocalizations>>(),
      std::make_shared<GlobalDelegate<ToolkitIosStyleLocalizations>>(),
      std::make_shared<DefaultDelegate<ToolkitDesignLocalizations>>(),
      std::make_shared<DefaultDelegate<ToolkitIosStyleLocalizations>>(),
      engine::DefaultWidgetsLocalizations::delegate(),
  };
  return delegates;
}

}  // namespace tarvik::kit
