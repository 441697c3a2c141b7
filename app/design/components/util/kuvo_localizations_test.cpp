#include "app/design/components/util/kuvo_localizations.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace tarvik::kit {
namespace kuvo_localizations_test {

using engine::Locale;
using engine::WidgetRef;
using engine::WidgetTester;

/// Builds under `tree` and reports the table its context reads.
const KuvoLocalizations* tableUnder(WidgetTester& t, const std::function<WidgetRef(WidgetRef)>& tree) {
  const KuvoLocalizations* seen = nullptr;
  t.pumpWidget(tree(engine::Builder({.builder = [&](engine::BuildContext& context) -> WidgetRef {
    seen = &KuvoLocalizations::of(context);
    return engine::SizedBox({});
  }})));
  return seen;
}

WidgetRef localized(Locale locale, WidgetRef child) {
  return engine::Localizations({.locale = std::move(locale),
                                .delegates = {std::make_shared<KuvoLocalizationsDelegate>()},
                                .child = std::move(child)});
}

TEST(KuvoLocalizations, LocalesReadTheirLanguagesTable) {
  struct Case {
    const char* tag;
    std::string dismissLabel;
    std::string buttonSave;
  };
  for (const Case& c : {Case{"ko-KR", "닫기", "저장"},
                        Case{"zh-Hant-TW", "关闭", "保存"},
                        Case{"zh-CN", "关闭", "保存"},
                        Case{"pt-PT", "Fechar", "Salvar"},
                        Case{"pt-BR", "Fechar", "Salvar"},
                        Case{"nl", "Dismiss", "Save"},
                        Case{"iw", "Dismiss", "Save"},
                        Case{"in-ID", "Dismiss", "Save"},
                        Case{"ar-EG", "إغلاق", "حفظ"},
                        Case{"de-AT", "Schließen", "Speichern"},
                        Case{"en-GB", "Dismiss", "Save"}}) {
    SCOPED_TRACE(c.tag);
    WidgetTester t;
    const KuvoLocalizations* table = tableUnder(t, [&](WidgetRef child) { return localized(Locale::parse(c.tag), child); });
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->dismissLabel(), c.dismissLabel);
    EXPECT_EQ(table->buttonSave(), c.buttonSave);
  }
}

TEST(KuvoLocalizations, KoreanTexts) {
  const KuvoLocalizations& ko = kuvoLocalizationsFor(Locale("ko", "KR"));
  EXPECT_EQ(ko.dragAnnounceCancelled(), "취소했어요.");
  EXPECT_EQ(ko.selectEmpty(), "검색 결과가 없어요");
  EXPECT_EQ(ko.loadingLabel(), "로딩 중");
  EXPECT_NE(dynamic_cast<const KoKuvoLocalizations*>(&ko), nullptr);
}

TEST(KuvoLocalizations, WithoutTheKitsDelegateViewsReadEnglish) {
  WidgetTester t;
  EXPECT_EQ(tableUnder(t, [](WidgetRef child) { return child; }), &defaultKuvoLocalizations());
  EXPECT_EQ(tableUnder(t, [](WidgetRef child) { return engine::Localizations({.locale = Locale("ko"), .child = child}); }),
            &defaultKuvoLocalizations());
  EXPECT_EQ(defaultKuvoLocalizations().navigationLabel(), "Navigation");
}

TEST(KuvoLocalizations, TheProgramsRootsReadKoreanWhateverTheDesktopsLanguage) {
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  for (const bool program : {true, false}) {
    SCOPED_TRACE(program ? "the program's locales" : "the kit's default");
    WidgetTester t;
    const KuvoLocalizations* table = tableUnder(t, [&](WidgetRef child) {
      KuvoApp::Props props{.home = std::move(child), .theme = ThemeData::fromCore(CoreThemePresets::light())};
      if (program) props.supportedLocales = programLocales();
      return KuvoApp(std::move(props));
    });
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->commandMove(), program ? "이동" : "Navigate");
  }
}

TEST(KuvoLocalizations, DividerPositionLabels) {
  struct Case {
    const char* language;
    int percent;
    std::string label;
  };
  for (const Case& c : {Case{"en", 0, "Divider at 0%"},
                        Case{"en", 100, "Divider at 100%"},
                        Case{"it", 40, "Divider 40%"},
                        Case{"fr", 5, "Séparateur à 5%"},
                        Case{"ko", 73, "분할선 73%"}}) {
    EXPECT_EQ(kuvoLocalizationsFor(Locale(c.language)).resizableDividerPositionLabel(c.percent), c.label);
  }
}

TEST(KuvoLocalizations, OnlyEnglishTellsClosingFromDismissing) {
  for (const char* language : {"ar", "de", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"}) {
    const KuvoLocalizations& table = kuvoLocalizationsFor(Locale(language));
    EXPECT_EQ(table.commandDismiss(), table.dismissLabel()) << language;
    EXPECT_EQ(table.colorPickerTabHSL(), "HSL") << language;
  }
  EXPECT_NE(defaultKuvoLocalizations().commandDismiss(), defaultKuvoLocalizations().dismissLabel());
}

TEST(KuvoLocalizations, TheDelegateLoadsTheSharedTableAtOnceAndNeverAsksToReload) {
  const KuvoLocalizationsDelegate first;
  const KuvoLocalizationsDelegate second;
  EXPECT_FALSE(second.shouldReload(first));
  EXPECT_TRUE(second.isSupported(Locale("nl")));
  EXPECT_EQ(first.load(Locale("ja", "JP")).get(), second.load(Locale("ja")).get());
  EXPECT_EQ(first.load(Locale("nl")).get(), &defaultKuvoLocalizations());
}

}  // namespace kuvo_localizations_test
}  // namespace tarvik::kit
