#pragma once

// What the knowledge view tests share: the app frame at a theme and text scale, tickers
// on the tester's scheduler, and key finders.

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/core_theme_presets.hpp"
#include "app/knowledge/views/knowledge_palette.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scheduler/ticker.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <memory>
#include <string>

namespace tarvik::knowledge_views_test {

inline engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

/// `child` in the kit's app at the given brightness and text scale, on the knowledge
/// views' dark background.
inline engine::WidgetRef app(engine::WidgetRef child, bool dark = true, double textScale = 1.0) {
  const kit::ThemeData theme = kit::ThemeData::fromCore(dark ? CoreThemePresets::dark() : CoreThemePresets::light());
  return kit::KuvoApp(
      {.home = engine::ColoredBox(
           {.color = KnowledgePalette::background,
            .child = engine::Builder({.builder = [child, textScale](engine::BuildContext& context) -> engine::WidgetRef {
              auto media = engine::MediaQuery::of(context);
              media.textScaleFactor = textScale;
              return engine::MediaQuery({.data = media, .child = child});
            }})}),
       .theme = theme,
       .darkTheme = theme,
       .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

inline std::string goldenPath(const std::string& name, bool dark, double textScale) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (textScale > 1 ? "_125" : "") + (dark ? "_dark" : "_light") +
         ".png";
}

class Tickers final : public engine::TickerProvider {
 public:
  explicit Tickers(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  std::unique_ptr<engine::Ticker> createTicker(engine::Ticker::TickCallback onTick) override {
    return std::make_unique<engine::Ticker>(scheduler_, std::move(onTick));
  }

 private:
  engine::Scheduler& scheduler_;
};

}  // namespace tarvik::knowledge_views_test
