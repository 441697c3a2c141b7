#include "engine/widgets/localizations.hpp"

#include "engine/widgets/widgets_localizations.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

TEST(Locale, ParsesTagsAndPosixNamesIntoCanonicalCodes) {
  struct Case {
    const char* in;
    std::string tag;
  };
  for (const Case& c : {Case{"zh-Hant-TW", "zh-Hant-TW"}, Case{"pt_PT", "pt-PT"}, Case{"ko_KR.UTF-8", "ko-KR"},
                        Case{"de_DE@euro", "de-DE"}, Case{"EN-us", "en-US"}, Case{"iw", "he"}, Case{"in-ID", "id-ID"},
                        Case{"sr-latn", "sr-Latn"}, Case{"es-419", "es-419"}, Case{"de-DD", "de-DE"},
                        Case{"en-US-posix", "en-US"}}) {
    EXPECT_EQ(Locale::parse(c.in).toLanguageTag(), c.tag) << c.in;
  }
  EXPECT_EQ(Locale("iw"), Locale("he"));
  EXPECT_EQ(Locale::parse("zh-Hant-TW").scriptCode(), "Hant");
  for (const char* bad : {"", "x", "12", "-US", "ko KR"}) EXPECT_THROW(Locale::parse(bad), platform::ArgumentError) << bad;
}

TEST(Locale, ResolvesPreferredAgainstSupported) {
  auto list = [](std::initializer_list<const char*> tags) {
    std::vector<Locale> out;
    for (const char* t : tags) out.push_back(Locale::parse(t));
    return out;
  };
  struct Case {
    std::vector<Locale> preferred;
    std::vector<Locale> supported;
    std::string want;
  };
  const std::vector<Case> cases{
      {list({"ko-KR"}), list({"en-US"}), "en-US"},
      {list({}), list({"fr", "en"}), "fr"},
      {list({"de-AT"}), list({"en-US", "de-DE", "de"}), "de-DE"},     // language alone: the first of that language
      {list({"zh-Hant-HK"}), list({"zh-Hans-CN", "zh-Hant-TW"}), "zh-Hant-TW"},  // script beats region
      {list({"pt-PT"}), list({"pt-BR", "pt-PT"}), "pt-PT"},
      {list({"fr-CA", "fr-FR"}), list({"fr", "fr-FR"}), "fr-FR"},     // the next locale of the same language may match better
      {list({"ja", "ko-KR"}), list({"en", "ko-KR"}), "ko-KR"},
      {list({"nl-BE", "es"}), list({"en-US", "fr-BE", "es"}), "es"},  // a later exact match beats an earlier region match
      {list({"nl-BE"}), list({"en-US", "fr-BE"}), "fr-BE"},           // the region alone, as a last resort
      {list({"iw-IL"}), list({"en", "he-IL"}), "he-IL"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveLocale(c.preferred, c.supported).toLanguageTag(), c.want);
  EXPECT_THROW(resolveLocale(list({"en"}), {}), platform::ArgumentError);
}

TEST(Locale, PreferredLocalesFollowThePosixEnvironment) {
  auto from = [](std::map<std::string, std::string> env) {
    std::vector<std::string> tags;
    for (const Locale& l : preferredLocalesFromEnvironment([&](const char* name) -> const char* {
           auto it = env.find(name);
           return it == env.end() ? nullptr : it->second.c_str();
         }))
      tags.push_back(l.toLanguageTag());
    return tags;
  };
  using Tags = std::vector<std::string>;
  EXPECT_EQ(from({{"LANG", "ko_KR.UTF-8"}}), Tags{"ko-KR"});
  EXPECT_EQ(from({{"LANG", "ko_KR.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}), Tags{"de-DE"});
  EXPECT_EQ(from({{"LANG", "ko_KR.UTF-8"}, {"LANGUAGE", "pt_BR:pt:ko_KR"}}), (Tags{"pt-BR", "pt", "ko-KR"}));
  EXPECT_EQ(from({{"LANG", "C.UTF-8"}, {"LANGUAGE", "fr"}}), Tags{});
  EXPECT_EQ(from({{"LANGUAGE", "fr"}}), Tags{});
}

struct Greeting {
  std::string text;
};
struct Farewell {
  std::string text;
};

/// A delegate that counts its loads; `only` limits the languages it supports.
template <class T>
class CountingDelegate final : public LocalizationsDelegate<T> {
 public:
  CountingDelegate(std::string prefix, int* loads, std::string only = {}, bool reload = false)
      : prefix_(std::move(prefix)), loads_(loads), only_(std::move(only)), reload_(reload) {}
  bool isSupported(const Locale& locale) const override { return only_.empty() || locale.languageCode() == only_; }
  std::shared_ptr<const T> load(const Locale& locale) const override {
    ++*loads_;
    return std::make_shared<const T>(T{prefix_ + " " + locale.toLanguageTag()});
  }
  bool shouldReload(const LocalizationsDelegate<T>&) const override { return reload_; }

 private:
  std::string prefix_;
  int* loads_;
  std::string only_;
  bool reload_;
};

/// Shows what the context reads: greeting, farewell and locale.
struct Reader {
  std::vector<std::string> seen;
  const Greeting* lastGreeting = nullptr;
  WidgetRef widget() {
    return Builder({.builder = [this](BuildContext& context) -> WidgetRef {
      lastGreeting = Localizations::of<Greeting>(context);
      const Farewell* farewell = Localizations::of<Farewell>(context);
      seen.push_back((lastGreeting ? lastGreeting->text : "-") + " | " + (farewell ? farewell->text : "-") + " | " +
                     Localizations::localeOf(context).toLanguageTag());
      return SizedBox({});
    }});
  }
};

TEST(Localizations, TheFirstDelegateOfATypeThatSupportsTheLocaleServesIt) {
  WidgetTester t;
  int loads = 0;
  Reader reader;
  t.pumpWidget(Localizations({.locale = Locale("ko", "KR"),
                              .delegates = {std::make_shared<CountingDelegate<Greeting>>("only-fr", &loads, "fr"),
                                            std::make_shared<CountingDelegate<Greeting>>("caller", &loads),
                                            std::make_shared<CountingDelegate<Greeting>>("standard", &loads),
                                            nullptr},
                              .child = reader.widget()}));
  EXPECT_EQ(reader.seen, std::vector<std::string>{"caller ko-KR | - | ko-KR"});
  EXPECT_EQ(loads, 1);
}

TEST(Localizations, OutsideAScopeNothingIsPublished) {
  WidgetTester t;
  const Greeting* greeting = reinterpret_cast<const Greeting*>(1);
  const Locale* locale = reinterpret_cast<const Locale*>(1);
  t.pumpWidget(Builder({.builder = [&](BuildContext& context) -> WidgetRef {
    greeting = Localizations::of<Greeting>(context);
    locale = Localizations::maybeLocaleOf(context);
    EXPECT_THROW(Localizations::localeOf(context), platform::StateError);
    return SizedBox({});
  }}));
  EXPECT_EQ(greeting, nullptr);
  EXPECT_EQ(locale, nullptr);
}

TEST(Localizations, ReloadsOnlyForANewLocaleOrADelegateThatAsks) {
  WidgetTester t;
  int greetings = 0;
  int farewells = 0;
  Reader reader;
  auto show = [&](Locale locale, bool farewellReloads, bool withFarewell = true) {
    LocalizationsDelegateList delegates{std::make_shared<CountingDelegate<Greeting>>("hello", &greetings)};
    if (withFarewell) delegates.push_back(std::make_shared<CountingDelegate<Farewell>>("bye", &farewells, "", farewellReloads));
    t.pumpWidget(Localizations({.locale = std::move(locale), .delegates = std::move(delegates), .child = reader.widget()}));
  };
  show(Locale("de"), false);
  const Greeting* first = reader.lastGreeting;
  // New but equal delegates: the loaded objects stay.
  show(Locale("de"), false);
  EXPECT_EQ(reader.lastGreeting, first);
  EXPECT_EQ(greetings, 1);
  show(Locale("de"), true);
  EXPECT_EQ(greetings, 2);
  EXPECT_EQ(farewells, 2);
  show(Locale("fr"), false);
  show(Locale("fr"), false, false);  // a delegate fewer
  EXPECT_EQ(greetings, 4);
  EXPECT_EQ(reader.seen.back(), "hello fr | - | fr");
}

TEST(WidgetsLocalizations, TextRunsRightToLeftOnlyInRightToLeftLanguages) {
  WidgetTester t;
  std::vector<TextDirection> seen;
  auto probe = Builder({.builder = [&](BuildContext& context) -> WidgetRef {
    seen.push_back(WidgetsLocalizations::of(context).textDirection());
    return SizedBox({});
  }});
  t.pumpWidget(probe);
  for (const char* tag : {"ar-EG", "iw", "ko-KR", "fa"})
    t.pumpWidget(Localizations({.locale = Locale::parse(tag),
                                .delegates = {WidgetsLocalizations::delegate(), DefaultWidgetsLocalizations::delegate()},
                                .child = probe}));
  t.pumpWidget(Localizations({.locale = Locale("ar"), .delegates = {DefaultWidgetsLocalizations::delegate()}, .child = probe}));
  using D = TextDirection;
  EXPECT_EQ(seen, (std::vector<D>{D::ltr, D::rtl, D::rtl, D::ltr, D::rtl, D::ltr}));
}

}  // namespace
}  // namespace tarvik::engine
