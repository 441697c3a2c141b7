#include "engine/widgets/localizations.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <unordered_map>

namespace tarvik::engine {

namespace localizations_detail {

bool isAlpha(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}
bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
std::string title(std::string_view s) {
  std::string out = lower(s);
  if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// Codes withdrawn from the language and region registries, and what replaced them.
std::string canonicalLanguage(std::string_view code) {
  static const std::map<std::string, std::string, std::less<>> replaced{
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
  std::string l = lower(code);
  auto it = replaced.find(l);
  return it == replaced.end() ? l : it->second;
}
std::string canonicalRegion(std::string_view code) {
  static const std::map<std::string, std::string, std::less<>> replaced{
      {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}};
  std::string r = upper(code);
  auto it = replaced.find(r);
  return it == replaced.end() ? r : it->second;
}

class LocalizationsScope final : public InheritedWidget {
 public:
  using Resources = std::unordered_map<std::type_index, std::shared_ptr<const void>>;
  LocalizationsScope(Locale locale, std::shared_ptr<const Resources> resources, WidgetRef child)
      : locale(std::move(locale)), resources(std::move(resources)), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    const auto& o = static_cast<const LocalizationsScope&>(old);
    return o.resources != resources || !(o.locale == locale);
  }
  Locale locale;
  std::shared_ptr<const Resources> resources;

 private:
  WidgetRef child_;
};

class LocalizationsState final : public State<Localizations> {
 public:
  void initState() override { load(); }
  void didUpdateWidget(const Localizations& old) override {
    if (!(old.props.locale == widget().props.locale) || delegatesNeedReload(old.props.delegates)) load();
  }
  WidgetRef build(BuildContext&) override {
    return LocalizationsScope(widget().props.locale, resources_, widget().props.child);
  }

 private:
  bool delegatesNeedReload(const LocalizationsDelegateList& old) const {
    const auto& now = widget().props.delegates;
    if (now.size() != old.size()) return true;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (!now[i] || !old[i]) {
        if (now[i] != old[i]) return true;
        continue;
      }
      if (typeid(*now[i]) != typeid(*old[i]) || now[i]->shouldReloadErased(*old[i])) return true;
    }
    return false;
  }
  void load() {
    const Locale& locale = widget().props.locale;
    auto loaded = std::make_shared<LocalizationsScope::Resources>();
    for (const auto& delegate : widget().props.delegates) {
      if (!delegate || loaded->contains(delegate->type()) || !delegate->isSupported(locale)) continue;
      loaded->emplace(delegate->type(), delegate->loadErased(locale));
    }
    resources_ = std::move(loaded);
  }

  std::shared_ptr<const LocalizationsScope::Resources> resources_;
};

}  // namespace localizations_detail

Locale::Locale(std::string_view languageCode, std::string_view countryCode)
    : language_(localizations_detail::canonicalLanguage(languageCode)),
      country_(localizations_detail::canonicalRegion(countryCode)) {}

Locale Locale::fromSubtags(std::string_view languageCode, std::string_view scriptCode, std::string_view countryCode) {
  Locale l(languageCode, countryCode);
  l.script_ = localizations_detail::title(scriptCode);
  return l;
}

Locale Locale::parse(std::string_view tag) {
  using namespace localizations_detail;
  // POSIX names carry a code set and a modifier after the region: "ko_KR.UTF-8@euro".
  const std::string_view original = tag;
  tag = tag.substr(0, std::min(tag.find('.'), tag.find('@')));
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t cut = tag.find_first_of("-_");
    parts.push_back(tag.substr(0, cut));
    if (cut == std::string_view::npos) break;
    tag.remove_prefix(cut + 1);
  }
  if (!isAlpha(parts[0]) || parts[0].size() < 2 || parts[0].size() > 8)
    throw platform::ArgumentError("tag", "names no language: \"" + std::string(original) + "\"");
  std::string_view script;
  std::string_view region;
  std::size_t i = 1;
  if (i < parts.size() && parts[i].size() == 4 && isAlpha(parts[i])) script = parts[i++];
  if (i < parts.size() && ((parts[i].size() == 2 && isAlpha(parts[i])) || (parts[i].size() == 3 && isDigits(parts[i]))))
    region = parts[i];
  return fromSubtags(parts[0], script, region);
}

std::string Locale::toLanguageTag() const {
  std::string tag = language_;
  if (!script_.empty()) tag += "-" + script_;
  if (!country_.empty()) tag += "-" + country_;
  return tag;
}

std::vector<Locale> preferredLocalesFromEnvironment(const std::function<const char*(const char*)>& getenv) {
  std::vector<Locale> out;
  auto namesNoLanguage = [](std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
  };
  auto add = [&](std::string_view name) {
    if (namesNoLanguage(name)) return;
    try {
      Locale l = Locale::parse(name);
      if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(std::move(l));
    } catch (const platform::ArgumentError&) {
      // A malformed setting names no language; the others still count.
    }
  };
  // LANGUAGE lists fallbacks, but only applies when a locale with a language is set.
  const char* single = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = getenv(var); v && *v) {
      single = v;
      break;
    }
  if (!single) return out;
  if (const char* list = getenv("LANGUAGE"); list && !namesNoLanguage(single)) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t cut = rest.find(':');
      add(rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  add(single);
  return out;
}

Locale resolveLocale(const std::vector<Locale>& preferred, const std::vector<Locale>& supported) {
  if (supported.empty()) throw platform::ArgumentError("supported", "must name at least one locale");
  if (preferred.empty()) return supported.front();
  std::map<std::string, Locale> exact, byLanguageAndScript, byLanguageAndCountry, byLanguage, byCountry;
  for (const Locale& l : supported) {
    exact.try_emplace(l.toLanguageTag(), l);
    byLanguageAndScript.try_emplace(l.languageCode() + "_" + l.scriptCode(), l);
    byLanguageAndCountry.try_emplace(l.languageCode() + "_" + l.countryCode(), l);
    byLanguage.try_emplace(l.languageCode(), l);
    if (!l.countryCode().empty()) byCountry.try_emplace(l.countryCode(), l);
  }
  std::optional<Locale> languageMatch;
  std::optional<Locale> countryMatch;
  for (std::size_t i = 0; i < preferred.size(); ++i) {
    const Locale& user = preferred[i];
    if (auto it = exact.find(user.toLanguageTag()); it != exact.end()) return it->second;
    if (!user.scriptCode().empty())
      if (auto it = byLanguageAndScript.find(user.languageCode() + "_" + user.scriptCode()); it != byLanguageAndScript.end())
        return it->second;
    if (!user.countryCode().empty())
      if (auto it = byLanguageAndCountry.find(user.languageCode() + "_" + user.countryCode()); it != byLanguageAndCountry.end())
        return it->second;
    // A language match of an earlier locale beats anything a later one offers.
    if (languageMatch) return *languageMatch;
    if (auto it = byLanguage.find(user.languageCode()); it != byLanguage.end()) {
      languageMatch = it->second;
      // The most preferred locale's language is taken at once, unless the next locale
      // has the same language and may match better.
      const bool nextSameLanguage = i + 1 < preferred.size() && preferred[i + 1].languageCode() == user.languageCode();
      if (i == 0 && !nextSameLanguage) return *languageMatch;
    }
    if (!countryMatch && !user.countryCode().empty())
      if (auto it = byCountry.find(user.countryCode()); it != byCountry.end()) countryMatch = it->second;
  }
  if (languageMatch) return *languageMatch;
  if (countryMatch) return *countryMatch;
  return supported.front();
}

std::unique_ptr<StateBase> Localizations::createState() const {
  return std::make_unique<localizations_detail::LocalizationsState>();
}

const void* Localizations::resourceOf(BuildContext& context, std::type_index type) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<localizations_detail::LocalizationsScope>();
  if (!scope) return nullptr;
  auto it = scope->resources->find(type);
  return it == scope->resources->end() ? nullptr : it->second.get();
}

const Locale* Localizations::maybeLocaleOf(BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<localizations_detail::LocalizationsScope>();
  return scope ? &scope->locale : nullptr;
}

const Locale& Localizations::localeOf(BuildContext& context) {
  const Locale* l = maybeLocaleOf(context);
  if (!l) throw platform::StateError("NO_LOCALIZATIONS", "Localizations.localeOf() called without a Localizations above");
  return *l;
}

}  // namespace tarvik::engine
