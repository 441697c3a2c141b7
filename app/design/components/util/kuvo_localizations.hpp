#pragma once

#include "engine/widgets/framework.hpp"
#include "engine/widgets/localizations.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::kit {

/// The kit's own texts: accessibility labels, drag-and-drop announcements, the command
/// palette's hints and the colour picker's captions, in eleven languages. Components
/// read it with `of` while they build.
class KuvoLocalizations {
 public:
  virtual ~KuvoLocalizations() = default;

  /// The table the nearest localization scope loaded for this type; the English table
  /// without a scope or under a scope that lacks the kit's delegate.
  static const KuvoLocalizations& of(engine::BuildContext& context);

  virtual std::string_view dismissLabel() const = 0;
  virtual std::string_view loadingLabel() const = 0;
  virtual std::string_view selectEmpty() const = 0;
  virtual std::string_view bannerLabel() const = 0;
  virtual std::string_view dividerSeparatorLabel() const = 0;
  virtual std::string_view menubarLabel() const = 0;
  virtual std::string_view navigationLabel() const = 0;
  virtual std::string_view resizableDividerLabel() const = 0;
  virtual std::string_view commandMove() const = 0;
  virtual std::string_view commandActivate() const = 0;
  virtual std::string_view commandDismiss() const = 0;
  virtual std::string_view dragAnnouncePickedUp() const = 0;
  virtual std::string_view dragAnnounceEnteredTarget() const = 0;
  virtual std::string_view dragAnnounceDropped() const = 0;
  virtual std::string_view dragAnnounceCancelled() const = 0;
  virtual std::string_view colorPickerPlaceholder() const = 0;
  virtual std::string_view colorPickerRecentTitle() const = 0;
  virtual std::string_view colorPickerTabRGB() const = 0;
  virtual std::string_view colorPickerTabHSV() const = 0;
  virtual std::string_view colorPickerTabHSL() const = 0;
  virtual std::string_view buttonCancel() const = 0;
  virtual std::string_view buttonSave() const = 0;
  /// The divider's position for screen readers: `percent` is its share of the available
  /// extent times 100, rounded ("Divider at 40%").
  virtual std::string resizableDividerPositionLabel(int percent) const = 0;
};

/// The texts of one language.
struct KuvoLocalizationTexts {
  std::string_view dismissLabel;
  std::string_view loadingLabel;
  std::string_view selectEmpty;
  std::string_view bannerLabel;
  std::string_view dividerSeparatorLabel;
  std::string_view menubarLabel;
  std::string_view navigationLabel;
  std::string_view resizableDividerLabel;
  std::string_view commandMove;
  std::string_view commandActivate;
  std::string_view commandDismiss;
  std::string_view dragAnnouncePickedUp;
  std::string_view dragAnnounceEnteredTarget;
  std::string_view dragAnnounceDropped;
  std::string_view dragAnnounceCancelled;
  std::string_view colorPickerPlaceholder;
  std::string_view colorPickerRecentTitle;
  std::string_view colorPickerTabRGB;
  std::string_view colorPickerTabHSV;
  std::string_view colorPickerTabHSL;
  std::string_view buttonCancel;
  std::string_view buttonSave;
  std::string_view resizableDividerPositionPrefix;
  std::string_view resizableDividerPositionSuffix;
};

/// A table read from the texts of one language.
class KuvoLocalizationsTable : public KuvoLocalizations {
 public:

  std::string_view dismissLabel() const override { return texts_.dismissLabel; }
  std::string_view loadingLabel() const override { return texts_.loadingLabel; }
  std::string_view selectEmpty() const override { return texts_.selectEmpty; }
  std::string_view bannerLabel() const override { return texts_.bannerLabel; }
  std::string_view dividerSeparatorLabel() const override { return texts_.dividerSeparatorLabel; }
  std::string_view menubarLabel() const override { return texts_.menubarLabel; }
  std::string_view navigationLabel() const override { return texts_.navigationLabel; }
  std::string_view resizableDividerLabel() const override { return texts_.resizableDividerLabel; }
  std::string_view commandMove() const override { return texts_.commandMove; }
  std::string_view commandActivate() const override { return texts_.commandActivate; }
  std::string_view commandDismiss() const override { return texts_.commandDismiss; }
  std::string_view dragAnnouncePickedUp() const override { return texts_.dragAnnouncePickedUp; }
  std::string_view dragAnnounceEnteredTarget() const override { return texts_.dragAnnounceEnteredTarget; }
  std::string_view dragAnnounceDropped() const override { return texts_.dragAnnounceDropped; }
  std::string_view dragAnnounceCancelled() const override { return texts_.dragAnnounceCancelled; }
  std::string_view colorPickerPlaceholder() const override { return texts_.colorPickerPlaceholder; }
  std::string_view colorPickerRecentTitle() const override { return texts_.colorPickerRecentTitle; }
  std::string_view colorPickerTabRGB() const override { return texts_.colorPickerTabRGB; }
  std::string_view colorPickerTabHSV() const override { return texts_.colorPickerTabHSV; }
  std::string_view colorPickerTabHSL() const override { return texts_.colorPickerTabHSL; }
  std::string_view buttonCancel() const override { return texts_.buttonCancel; }
  std::string_view buttonSave() const override { return texts_.buttonSave; }
  std::string resizableDividerPositionLabel(int percent) const override;

 protected:
  explicit KuvoLocalizationsTable(const KuvoLocalizationTexts& texts) : texts_(texts) {}

 private:
  const KuvoLocalizationTexts& texts_;
};

/// English, and the texts of every language without a table of its own.
class DefaultKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  DefaultKuvoLocalizations();
};

/// Arabic.
class ArKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  ArKuvoLocalizations();
};

/// German.
class DeKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  DeKuvoLocalizations();
};

/// Spanish.
class EsKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  EsKuvoLocalizations();
};

/// French.
class FrKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  FrKuvoLocalizations();
};

/// Italian.
class ItKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  ItKuvoLocalizations();
};

/// Japanese.
class JaKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  JaKuvoLocalizations();
};

/// Korean.
class KoKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  KoKuvoLocalizations();
};

/// Portuguese (the Brazilian forms, for every Portuguese locale).
class PtKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  PtKuvoLocalizations();
};

/// Russian.
class RuKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  RuKuvoLocalizations();
};

/// Chinese in simplified script, for every Chinese locale.
class ZhHansKuvoLocalizations final : public KuvoLocalizationsTable {
 public:
  ZhHansKuvoLocalizations();
};

/// The table for a locale, chosen by its language alone; English for a language without
/// a table of its own.
const KuvoLocalizations& kuvoLocalizationsFor(const engine::Locale& locale);
/// The English table, the fallback of every lookup.
const KuvoLocalizations& defaultKuvoLocalizations();

/// The locales the program's application roots support: Korean alone, the language of
/// all its own texts, so that the kit's texts match them whatever the desktop's language.
std::vector<engine::Locale> programLocales();

/// Loads the kit's table for the app's locale. It supports every locale (those without a
/// table read English), loads without delay, and a new delegate never reloads the table.
class KuvoLocalizationsDelegate final : public engine::LocalizationsDelegate<KuvoLocalizations> {
 public:
  bool isSupported(const engine::Locale& locale) const override {
    (void)locale;
    return true;
  }
  std::shared_ptr<const KuvoLocalizations> load(const engine::Locale& locale) const override;
  bool shouldReload(const engine::LocalizationsDelegate<KuvoLocalizations>& old) const override {
    (void)old;
    return false;
  }
};

}  // namespace tarvik::kit
