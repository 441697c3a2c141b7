#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tarvik::engine {

/// A language with an optional script and region, as the user's settings name it
/// ("ko-KR", "zh-Hant-TW"). Codes are kept in canonical form: the language in lower case
/// with deprecated codes replaced ("iw" is "he", "in" is "id"), the script in title case,
/// the region in upper case with deprecated regions replaced. Two locales are equal when
/// their canonical codes are.
class Locale {
 public:
  /// The undetermined locale "und".
  Locale() : Locale("und") {}
  explicit Locale(std::string_view languageCode, std::string_view countryCode = {});
  static Locale fromSubtags(std::string_view languageCode, std::string_view scriptCode = {},
                            std::string_view countryCode = {});
  /// Reads a language tag ("zh-Hant-TW", "pt_PT") or a POSIX locale name
  /// ("ko_KR.UTF-8@euro"). ArgumentError("tag") when it holds no language.
  static Locale parse(std::string_view tag);

  const std::string& languageCode() const { return language_; }
  const std::string& scriptCode() const { return script_; }
  const std::string& countryCode() const { return country_; }
  /// "zh-Hant-TW"; absent subtags are left out.
  std::string toLanguageTag() const;
  bool operator==(const Locale&) const = default;

 private:
  std::string language_;
  std::string script_;
  std::string country_;
};

/// The locales a user prefers, most preferred first, from the POSIX environment
/// (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG); "C" and "POSIX" name no language.
/// `getenv` looks a variable up (null: unset).
std::vector<Locale> preferredLocalesFromEnvironment(const std::function<const char*(const char*)>& getenv);

/// The supported locale that best serves the preferred ones: for each preferred locale
/// in turn an exact match, then one of the same language and script, then of the same
/// language and region; a match on the language alone is taken at once for the most
/// preferred locale and otherwise remembered for after the list, as is a match on the
/// region alone; with no match at all the first supported locale. ArgumentError when
/// `supported` is empty.
Locale resolveLocale(const std::vector<Locale>& preferred, const std::vector<Locale>& supported);

/// Loads the localized resources of one type (a table of texts) for a locale. A
/// `Localizations` scope asks each of its delegates in order, and the first delegate of a
/// type that supports the locale provides that type's resources.
class LocalizationsDelegateBase {
 public:
  virtual ~LocalizationsDelegateBase() = default;
  virtual std::type_index type() const = 0;
  virtual bool isSupported(const Locale& locale) const = 0;
  virtual std::shared_ptr<const void> loadErased(const Locale& locale) const = 0;
  /// Whether this delegate, replacing `old` of the same class, must load again.
  virtual bool shouldReloadErased(const LocalizationsDelegateBase& old) const = 0;
};

/// A delegate for the resources of type `T`. `load` runs while the scope builds and must
/// return at once: tables are constants or cheap to make.
template <class T>
class LocalizationsDelegate : public LocalizationsDelegateBase {
 public:
  std::type_index type() const final { return std::type_index(typeid(T)); }
  virtual std::shared_ptr<const T> load(const Locale& locale) const = 0;
  virtual bool shouldReload(const LocalizationsDelegate<T>& old) const = 0;

 private:
  std::shared_ptr<const void> loadErased(const Locale& locale) const final { return load(locale); }
  bool shouldReloadErased(const LocalizationsDelegateBase& old) const final {
    return shouldReload(static_cast<const LocalizationsDelegate<T>&>(old));
  }
};

using LocalizationsDelegateList = std::vector<std::shared_ptr<const LocalizationsDelegateBase>>;

/// Publishes a locale and the resources its delegates loaded for it to a subtree.
///
/// The resources are loaded when the scope first builds and again when the locale
/// changes, when the list of delegates changes in length or in the class of a delegate,
/// or when a delegate says it must reload; otherwise the loaded objects are kept, so
/// dependants see the same objects across rebuilds.
class Localizations final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    Locale locale{};
    LocalizationsDelegateList delegates{};
    WidgetRef child{};
  };
  explicit Localizations(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;

  /// The resources of type `T` of the nearest scope, or null without a scope or when no
  /// delegate of the scope loaded that type.
  template <class T>
  static const T* of(BuildContext& context) {
    return static_cast<const T*>(resourceOf(context, std::type_index(typeid(T))));
  }
  /// The locale of the nearest scope, or null without one.
  static const Locale* maybeLocaleOf(BuildContext& context);
  /// The locale of the nearest scope; StateError NO_LOCALIZATIONS without one.
  static const Locale& localeOf(BuildContext& context);

  Props props;

 private:
  static const void* resourceOf(BuildContext& context, std::type_index type);
};

}  // namespace tarvik::engine
