#include "app/design/components/components/icon/icon.hpp"

#include "app/design/components/components/icon/icon_resolver.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/icons/core_icon_stroke.hpp"
#include "app/design/core/icons/icon_utils.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace tarvik::kit {

ResolvedIcon resolveIcon(engine::BuildContext& context, const std::optional<IconSvgData>& glyph,
                         const std::optional<CoreIconStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const engine::IconThemeData ambient = engine::IconTheme::of(context);
  const CoreIconStyle merged = resolveStyleChain<CoreIconStyle>(CoreIconStyle{}, {std::nullopt, style});

  const double baseSize = merged.size ? *merged.size : ambient.size.value_or(24.0);
  ResolvedIcon out;
  if (merged.color) {
    out.color = CoreColorToToolkit::toValue(scheme.resolve(*merged.color));
  } else if (ambient.color) {
    out.color = *ambient.color;
  } else {
    out.color = CoreColorToToolkit::toValue(scheme.resolve(scheme.onSurface()));
  }
  out.size = theme.scaling() * baseSize;
  if (glyph) {
    out.svg = buildSvgString(CoreIconStroke::apply(glyph->body, glyph->width, baseSize), glyph->height,
                             glyph->width, out.size);
  }
  return out;
}

namespace icon_detail {

using SvgKey = std::tuple<std::string, int, int, double, double>;

/// The parsed document of a glyph drawn at one size, shared by every icon that shows it:
/// a list of a thousand rows draws a handful of glyphs, and each row built anew would
/// otherwise parse its documents again. Throws FormatError on broken markup, which is not
/// kept. Bounded, as the sizes and glyphs a program draws are few.
engine::Svg sharedSvg(const SvgKey& key, const std::string& text) {
  static std::map<SvgKey, engine::Svg> parsed;
  if (auto it = parsed.find(key); it != parsed.end()) return it->second;
  engine::Svg svg = engine::Svg::fromString(text);
  if (parsed.size() >= 512) parsed.clear();
  parsed.emplace(key, svg);
  return svg;
}

class IconState final : public engine::State<Icon> {
 public:
  void initState() override { show(); }
  void didUpdateWidget(const Icon& old) override {
    // A new style alone loads nothing.
    if (old.props.name.id() != widget().props.name.id()) show();
  }
  void dispose() override {
    weak_.invalidate();
    loads_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const ResolvedIcon icon = resolveIcon(context, glyph_, widget().props.style);
    const auto empty = engine::SizedBox({.width = icon.size, .height = icon.size});
    if (!icon.svg) return empty;
    // The document differs on every resolve (its element ids are made unique), so it is
    // parsed again only when what it draws changes; the colour is a tint, not part of it.
    auto key = std::tuple(glyph_->body, glyph_->width, glyph_->height, icon.size, Theme::of(context).scaling());
    if (key != svgKey_) {
      svgKey_ = std::move(key);
      try {
        svg_ = sharedSvg(*svgKey_, *icon.svg);
      } catch (const platform::FormatError& error) {
        // A fetched glyph may be broken markup: it stays an empty box.
        svg_ = {};
        platform::logWarning("kit.icons", widget().props.name.id() + ": " + error.message());
      }
    }
    if (!svg_) return empty;
    return engine::SvgPicture({.svg = svg_, .width = icon.size, .height = icon.size, .color = icon.color});
  }

 private:
  /// Shows the glyph of the current name, loading it first when it is not known yet.
  void show() {
    const std::string id = widget().props.name.id();
    glyph_ = IconResolver::instance().get(id);
    svg_ = {};
    svgKey_.reset();
    if (glyph_) return;
    auto load = [](platform::WeakPtr<IconState> self, std::string id, platform::Clock& clock) -> awaitable<void> {
      auto& resolver = IconResolver::instance();
      std::vector<std::string> ids{std::move(id)};
      // The load fills the shared resolver and its disk cache for every icon of the set, so
      // one icon going must not cut it; the icon only stops waiting.
      co_await platform::runUncancellable(resolver.preload(std::move(ids), clock));
      if (!self || !self->mounted()) co_return;
      // The name shown now: it may have changed while the load ran.
      auto glyph = resolver.get(self->widget().props.name.id());
      self->setState([&] {
        self->glyph_ = std::move(glyph);
        self->svgKey_.reset();
      });
    };
    auto& binding = context().binding();
    if (!loads_) loads_.emplace(binding.loop().executor(), "kit.icons");
    loads_->spawn(load(weak_.weak(), id, binding.scheduler().clock()));
  }

  std::optional<IconSvgData> glyph_;
  engine::Svg svg_;
  /// What `svg_` was parsed for.
  std::optional<SvgKey> svgKey_;
  std::optional<platform::TaskSet> loads_;
  platform::WeakPtrFactory<IconState> weak_{this};
};

}  // namespace icon_detail

std::unique_ptr<engine::StateBase> Icon::createState() const { return std::make_unique<icon_detail::IconState>(); }

}  // namespace tarvik::kit
