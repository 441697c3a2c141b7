#include "app/design/components/util/kuvo_localizations.hpp"

namespace tarvik::kit {

const KuvoLocalizations& KuvoLocalizations::of(engine::BuildContext& context) {
  const auto* table = engine::Localizations::of<KuvoLocalizations>(context);
  return table ? *table : defaultKuvoLocalizations();
}

std::string KuvoLocalizationsTable::resizableDividerPositionLabel(int percent) const {
  std::string label(texts_.resizableDividerPositionPrefix);
  label += std::to_string(percent);
  label += texts_.resizableDividerPositionSuffix;
  return label;
}

std::vector<engine::Locale> programLocales() { return {engine::Locale("ko", "KR")}; }

std::shared_ptr<const KuvoLocalizations> KuvoLocalizationsDelegate::load(const engine::Locale& locale) const {
  // The tables are constants: share them without owning them.
  return std::shared_ptr<const KuvoLocalizations>(std::shared_ptr<const void>{}, &kuvoLocalizationsFor(locale));
}

}  // namespace tarvik::kit
