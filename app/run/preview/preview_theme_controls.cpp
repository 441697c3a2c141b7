#include "app/run/preview/preview_theme_controls.hpp"

#include "app/run/preview/preview_theme_logic.hpp"
#include "app/views/preview/tarvik_preview_theme_picker.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/theme_controller.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/color_picker.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

using views::TarvikPreviewPalette;
using views::TarvikPreviewThemeMode;

constexpr std::array<TarvikPreviewPalette, 5> kThemeControlsPalettes{
    TarvikPreviewPalette::blue, TarvikPreviewPalette::orange, TarvikPreviewPalette::violet,
    TarvikPreviewPalette::green, TarvikPreviewPalette::yellow};

struct ThemeSelection {
  bool contrast = false;
  TarvikPreviewThemeMode mode = TarvikPreviewThemeMode::light;
  std::optional<TarvikPreviewPalette> palette;
};

ThemeSelection initialSelection(const CoreThemeData& theme) {
  ThemeSelection selection;
  selection.mode = theme.brightness == CoreBrightness::dark ? TarvikPreviewThemeMode::dark : TarvikPreviewThemeMode::light;
  const auto& primary = theme.colorScheme.primary();
  if (primary && primary->isResolved()) {
    for (const auto palette : kThemeControlsPalettes) {
      if (views::tarvikPreviewPaletteSeed(palette).value == primary->value()) {
        selection.palette = palette;
        break;
      }
    }
  }
  return selection;
}

engine::WidgetRef themeControlsTitle(std::string text) {
  return engine::Text({.text = std::move(text), .style = {.fontSize = 14, .fontWeight = engine::FontWeight::w600}});
}

/// The customisation panel: presets, light and dark, single colours, text scale and
/// corner rounding. It keeps its own theme while it is shown.
class PreviewThemePanel final : public engine::StatefulWidget {
 public:
  struct Props {
    CoreThemeData theme = CoreThemePresets::light();
    std::function<CoreThemeData(TarvikPreviewThemeMode)> selectMode{};
    bool appConnected = false;
    std::function<void(const CoreThemeData&)> onTheme{};
    /// The search text it starts with.
    std::string search{};
    /// Told its theme and search text after every change, so a closed popover keeps them.
    std::function<void(const CoreThemeData&, const std::string&)> onKeep{};
  };
  explicit PreviewThemePanel(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class PreviewThemePanelState final : public engine::State<PreviewThemePanel> {
 public:
  void initState() override {
    theme_ = widget().props.theme;
    search_ = widget().props.search;
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& props = widget().props;
    std::vector<engine::WidgetRef> children;
    children.push_back(themeControlsTitle("프리뷰 테마"));
    children.push_back(engine::Text(props.appConnected ? "연결된 앱과 프레임에 즉시 적용 · 앱 상태 유지"
                                                       : "앱 테마 연결 없음 · 아래 설정은 프레임에만 적용됩니다"));
    children.push_back(kit::TextField({.key = engine::ValueKey(std::string("tarvik.preview.theme.search")),
                                       .initialValue = search_,
                                       .placeholder = engine::Text("테마 검색"),
                                       .size = CoreComponentSize::sm,
                                       .onChanged = platform::bindWeak(weak_.weak(), [](auto& self, const std::string& text) {
                                         self.setState([&] { self.search_ = text; });
                                         self.keep();
                                       })}));

    std::vector<CoreThemeOption> options;
    for (const auto& preset : filterPreviewThemePresets(previewThemePresets(theme_), search_)) {
      const ResolvedColorScheme scheme = preset.theme.colorScheme.resolved(preset.theme.brightness);
      options.push_back({.label = preset.name, .swatch = scheme.primary(), .secondarySwatch = scheme.surface()});
    }
    children.push_back(kit::ThemeController(
        {.key = engine::ValueKey(std::string("tarvik.preview.theme.presets")),
         .options = std::move(options),
         .onChanged = platform::bindWeak(weak_.weak(), [](auto& self, const std::string& name) {
           for (const auto& preset : previewThemePresets(self.theme_)) {
             if (preset.name == name) {
               self.change(preset.theme);
               return;
             }
           }
         }),
         .size = CoreThemeControllerSize::md}));

    auto modeButton = [this](std::string label, std::string key, TarvikPreviewThemeMode mode) {
      return engine::WidgetRef(kit::Button(
          {.key = engine::ValueKey(std::move(key)),
           .child = engine::Text(std::move(label)),
           .onPressed = platform::bindWeak(weak_.weak(),
                                           [mode](auto& self) {
                                             CoreThemeData produced = self.widget().props.selectMode(mode);
                                             self.setState([&] { self.theme_ = std::move(produced); });
                                             self.keep();
                                           }),
           .variant = CoreButtonVariant::outline,
           .size = CoreComponentSize::sm}));
    };
    children.push_back(engine::Row(
        {.spacing = 8,
         .children = {modeButton("Light", "tarvik.preview.theme.light", TarvikPreviewThemeMode::light),
                      modeButton("Dark", "tarvik.preview.theme.dark", TarvikPreviewThemeMode::dark)}}));

    children.push_back(themeControlsTitle("Colors"));
    const ResolvedColorScheme resolved = theme_.colorScheme.resolved(theme_.brightness);
    for (const auto& row : previewThemeColourRows()) {
      std::string key = "tarvik.preview.theme.color.";
      for (char c : row.label) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const CoreColor& colour = *resolved.slot(row.token);
      children.push_back(engine::Row(
          {.spacing = 8,
           .children = {engine::SizedBox({.width = 80, .child = engine::Text(std::string(row.label))}),
                        engine::Expanded({.child = engine::SizedBox({.height = 40, .child = engine::SingleChildScrollView(
                                              {.scrollDirection = engine::Axis::horizontal,
                                               .child = engine::SizedBox({.width = 220, .child = kit::ColorPicker(
                                                   {.key = engine::ValueKey(std::move(key)),
                                                    .value = kit::CoreColorToToolkit::toValue(colour),
                                                    .onChanged = platform::bindWeak(
                                                        weak_.weak(), [token = row.token](auto& self, engine::Color picked) {
                                                          self.change(withPreviewThemeColour(self.theme_, token,
                                                                                             CoreColor(picked.value)));
                                                        })})})})})})}}));
    }

    children.push_back(themeControlsTitle("Typography"));
    children.push_back(kit::Select<double>({.items = {{1.0, "100%"}, {1.15, "115%"}, {1.3, "130%"}},
                                            .value = theme_.textScaling,
                                            .size = CoreSelectSize::sm,
                                            .onChanged = platform::bindWeak(weak_.weak(), [](auto& self, double v) {
                                              self.change(self.theme_.copyWith({.textScaling = v}));
                                            })}));
    children.push_back(themeControlsTitle("Other · 모서리 배율"));
    children.push_back(kit::Select<double>({.items = {{0.0, "각진 모서리"}, {1.0, "기본"}, {1.5, "둥근 모서리"}},
                                            .value = theme_.radiusScaling,
                                            .size = CoreSelectSize::sm,
                                            .onChanged = platform::bindWeak(weak_.weak(), [](auto& self, double v) {
                                              self.change(self.theme_.copyWith({.radiusScaling = v}));
                                            })}));

    return engine::SingleChildScrollView(
        {.child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .spacing = 12,
                                  .children = std::move(children)})});
  }

 private:
  void change(CoreThemeData theme) {
    setState([&] { theme_ = theme; });
    keep();
    if (widget().props.onTheme) widget().props.onTheme(theme);
  }
  void keep() {
    if (widget().props.onKeep) widget().props.onKeep(theme_, search_);
  }

  CoreThemeData theme_ = CoreThemePresets::light();
  std::string search_;
  platform::WeakPtrFactory<PreviewThemePanelState> weak_{this};
};

std::unique_ptr<engine::StateBase> PreviewThemePanel::createState() const {
  return std::make_unique<PreviewThemePanelState>();
}

class PreviewThemeControlsState final : public engine::State<PreviewThemeControls> {
 public:
  void initState() override {
    current_ = widget().props.theme;
    base_ = widget().props.theme;
    selection_ = initialSelection(widget().props.theme);
    shownConnected_ = widget().props.appConnected;
  }

  void didUpdateWidget(const PreviewThemeControls& oldWidget) override {
    current_ = widget().props.theme;
    if (oldWidget.props.appConnected != widget().props.appConnected) {
      context().binding().scheduler().addPostFrameCallback(platform::bindWeak(weak_.weak(), [](auto& self) {
        if (!self.mounted() || self.shownConnected_ == self.widget().props.appConnected) return;
        self.setState([&] { self.shownConnected_ = self.widget().props.appConnected; });
      }));
    }
  }

  void dispose() override {
    picker_.dispose();
    customise_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto* media = engine::MediaQuery::maybeOf(context);
    const bool platformDark = media && media->platformBrightness == engine::Brightness::dark;
    if (lastPlatformDark_ && *lastPlatformDark_ != platformDark) {
      context.binding().scheduler().addPostFrameCallback(platform::bindWeak(weak_.weak(), [](auto& self) {
        if (self.mounted() && self.selection_.mode == TarvikPreviewThemeMode::system) self.apply();
      }));
    }
    lastPlatformDark_ = platformDark;
    const engine::Size window = media ? media->size : engine::Size{1024, 768};

    const bool dark = widget().props.theme.brightness == CoreBrightness::dark;
    const bool connected = widget().props.appConnected;
    auto weak = weak_.weak();

    PreviewThemeControls::Controls controls;
    controls.brightness = kit::Tooltip(
        {.message = connected ? "앱과 프레임 밝기" : "프레임 밝기 (앱 연결 없음)",
         .child = engine::Semantics(
             {.properties = {.label = std::string("프리뷰 밝기 전환")},
              .child = kit::Button({.key = engine::ValueKey(std::string("tarvik.preview.theme.brightness")),
                                    .child = kit::Icon({.name = IconName{"lucide", dark ? "moon" : "sun"},
                                                        .style = CoreIconStyle{.size = 16}}),
                                    .onPressed = platform::bindWeak(weak, [](auto& self) { self.toggleBrightness(); }),
                                    .variant = CoreButtonVariant::ghost,
                                    .size = CoreComponentSize::sm,
                                    .shape = CoreButtonShape::square})})});

    controls.picker = kit::Popover(
        {.controller = &picker_,
         .trigger = CorePopoverTrigger::manual,
         .content = views::TarvikPreviewThemePicker(
             {.palette = selection_.palette.value_or(TarvikPreviewPalette::blue),
              .mode = selection_.mode,
              .contrast = selection_.contrast,
              .connected = shownConnected_,
              .onPalette = platform::bindWeak(weak, [](auto& self, TarvikPreviewPalette p) {
                self.selection_.palette = p;
                self.apply();
              }),
              .onMode = platform::bindWeak(weak, [](auto& self, TarvikPreviewThemeMode m) { self.selectMode(m); }),
              .onContrast = platform::bindWeak(weak, [](auto& self, bool c) {
                self.selection_.contrast = c;
                self.apply();
              }),
              .onClose = picker_.closeCallback()}),
         .child = kit::Tooltip(
             {.message = "미리보기 테마",
              .child = engine::Semantics(
                  {.properties = {.label = std::string("미리보기 테마")},
                   .child = kit::Button({.key = engine::ValueKey(std::string("tarvik.preview.theme.picker")),
                                         .child = kit::Icon({.name = IconName{"lucide", "palette"},
                                                             .style = CoreIconStyle{.size = 16}}),
                                         .onPressed = platform::bindWeak(weak,
                                                                         [](auto& self) {
                                                                           self.customise_.close();
                                                                           self.picker_.toggle();
                                                                         }),
                                         .variant = CoreButtonVariant::ghost,
                                         .size = CoreComponentSize::sm,
                                         .shape = CoreButtonShape::square})})})});

    const engine::Size panel = previewThemePanelSize(window);
    controls.customize = kit::Popover(
        {.controller = &customise_,
         .trigger = CorePopoverTrigger::manual,
         .content = engine::SizedBox(
             {.width = panel.width,
              .height = panel.height,
              .child = PreviewThemePanel(
                  {.theme = panelTheme_.value_or(current_),
                   .selectMode = [weak](TarvikPreviewThemeMode mode) {
                     return weak ? weak->selectMode(mode) : CoreThemePresets::light();
                   },
                   .appConnected = shownConnected_,
                   .onTheme = platform::bindWeak(weak, [](auto& self, const CoreThemeData& t) { self.panelTheme(t); }),
                   .search = panelSearch_,
                   .onKeep = platform::bindWeak(weak,
                                                [](auto& self, const CoreThemeData& t, const std::string& search) {
                                                  self.setState([&] {
                                                    self.panelTheme_ = t;
                                                    self.panelSearch_ = search;
                                                  });
                                                })})}),
         .child = kit::Button({.key = engine::ValueKey(std::string("tarvik.preview.theme.customize")),
                               .child = engine::Text("세부 설정"),
                               .leading = kit::Icon({.name = IconName{"lucide", "palette"}}),
                               .onPressed = platform::bindWeak(weak,
                                                               [](auto& self) {
                                                                 self.picker_.close();
                                                                 self.customise_.toggle();
                                                               }),
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::sm})});

    controls.closeAll = platform::bindWeak(weak, [](auto& self) {
      self.picker_.close();
      self.customise_.close();
    });
    return widget().props.builder ? widget().props.builder(context, controls) : engine::WidgetRef(engine::SizedBox({}));
  }

 private:
  CoreBrightness brightnessOf(TarvikPreviewThemeMode mode) const {
    switch (mode) {
      case TarvikPreviewThemeMode::light: return CoreBrightness::light;
      case TarvikPreviewThemeMode::dark: return CoreBrightness::dark;
      case TarvikPreviewThemeMode::system: break;
    }
    return lastPlatformDark_.value_or(false) ? CoreBrightness::dark : CoreBrightness::light;
  }

  CoreThemeData apply() {
    const CorePrimitiveSchemeSource* palette =
        selection_.palette ? &previewPaletteSource(views::tarvikPreviewPaletteSeed(*selection_.palette).value) : nullptr;
    CoreThemeData produced =
        producePreviewTheme(current_, base_, brightnessOf(selection_.mode), selection_.contrast, palette);
    setState([&] { current_ = produced; });
    if (widget().props.onChanged) widget().props.onChanged(produced);
    return produced;
  }

  CoreThemeData selectMode(TarvikPreviewThemeMode mode) {
    selection_.mode = mode;
    return apply();
  }

  void toggleBrightness() {
    selection_.mode =
        current_.brightness == CoreBrightness::dark ? TarvikPreviewThemeMode::light : TarvikPreviewThemeMode::dark;
    apply();
  }

  void panelTheme(const CoreThemeData& theme) {
    setState([&] {
      selection_ = {.contrast = false,
                    .mode = theme.brightness == CoreBrightness::dark ? TarvikPreviewThemeMode::dark
                                                                     : TarvikPreviewThemeMode::light,
                    .palette = std::nullopt};
      current_ = theme;
      base_ = theme;
    });
    if (widget().props.onChanged) widget().props.onChanged(theme);
  }

  CoreThemeData current_ = CoreThemePresets::light();
  CoreThemeData base_ = CoreThemePresets::light();
  ThemeSelection selection_;
  bool shownConnected_ = false;
  std::optional<bool> lastPlatformDark_;
  /// The panel's own theme and search text, kept while its popover is closed.
  std::optional<CoreThemeData> panelTheme_;
  std::string panelSearch_;
  kit::PopoverController picker_;
  kit::PopoverController customise_;
  platform::WeakPtrFactory<PreviewThemeControlsState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> PreviewThemeControls::createState() const {
  return std::make_unique<PreviewThemeControlsState>();
}

}  // namespace tarvik
