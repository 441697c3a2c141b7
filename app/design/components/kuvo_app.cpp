#include "app/design/components/kuvo_app.hpp"

#include "app/design/components/components/infra/surface_refraction_program.hpp"
#include "app/design/components/flight_controller.hpp"
#include "app/design/components/kuvo_arc_tween.hpp"
#include "app/design/components/kuvo_scroll_behavior.hpp"
#include "app/design/components/page/route_page_route.hpp"
#include "app/design/components/toolkit_localizations.hpp"
#include "app/design/components/toolkit_theme.hpp"
#include "app/design/components/transient_bar_messenger.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"

#include "app/design/core/surface/core_surface_recipe.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/widgets/widgets_localizations.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

#include <cstdlib>

namespace tarvik::kit {

namespace kuvo_app_detail {

using engine::BuildContext;
using engine::WidgetRef;

/// The toolkit's application frame: localizations for the platform's locale among the
/// supported ones, the text direction they give, the app text style, and the navigator,
/// handed to `builder` so that the layer stack wraps it.
class AppFrame final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    engine::Color color{};
    WidgetRef home{};
    std::map<std::string, KuvoApp::RouteBuilder> routes{};
    engine::TextStyle textStyle{};
    AppBuilder builder{};
    engine::LocalizationsDelegateList delegates{};
    std::vector<engine::Locale> supportedLocales{};
  };
  explicit AppFrame(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// A transparent toolkit canvas: paints nothing; with a text style it sets the default
/// text style of its content.
WidgetRef canvasSurface(WidgetRef child, std::optional<engine::TextStyle> textStyle = std::nullopt) {
  if (!textStyle) return child;
  return engine::DefaultTextStyle({.style = *textStyle, .child = std::move(child)});
}

/// The canvas around the home page. The app text style is made from the light theme, but
/// the page lies inside the layer stack, whose default text is coloured for the active
/// theme: the page keeps that colour, so plain text stays readable in dark mode.
WidgetRef homeCanvas(WidgetRef home, engine::TextStyle appTextStyle) {
  appTextStyle.color.reset();
  return engine::Builder({.builder = [home = std::move(home), appTextStyle](BuildContext& context) {
    return engine::DefaultTextStyle::merge(context, appTextStyle, home);
  }});
}

/// The keys every window of the app understands: the editing keys of a focused text field
/// (nearest, so they win), then focus traversal, activation, dismissal and scrolling. Keys
/// whose intent has no enabled action below go on, so views that take keys of their own
/// (the code editor, the terminal) keep them.
WidgetRef keyboardDefaults(WidgetRef content) {
  return engine::DefaultShortcutsAndActions(
      {.child = engine::DefaultTextEditingShortcuts({.child = std::move(content)})});
}

WidgetRef AppFrame::build(BuildContext&) const {
  const engine::Locale locale = engine::resolveLocale(
      engine::preferredLocalesFromEnvironment([](const char* name) { return std::getenv(name); }),
      props.supportedLocales);
  const engine::TextStyle textStyle = props.textStyle;
  const WidgetRef home = homeCanvas(props.home, textStyle);
  const auto routes = props.routes;
  WidgetRef navigator = engine::Navigator({
      .initialRoutes = {std::make_shared<RoutePageRoute>([home](BuildContext&) { return home; },
                                                         engine::RouteSettings{.name = "/"})},
      .onGenerateRoute = [routes](const engine::RouteSettings& settings) -> engine::RouteRef {
        auto found = routes.find(settings.name);
        if (found == routes.end()) return nullptr;
        return std::make_shared<RoutePageRoute>(found->second, settings);
      },
  });
  return engine::Localizations(
      {.locale = locale,
       .delegates = props.delegates,
       .child = engine::Builder({.builder = [builder = props.builder, textStyle, navigator](BuildContext& context) {
         return engine::Directionality(
             {.textDirection = engine::WidgetsLocalizations::of(context).textDirection(),
              .child = engine::DefaultTextStyle({.style = textStyle,
                                                 .child = engine::Builder({.builder = [builder, navigator](
                                                                                          BuildContext& c) {
                                                   return keyboardDefaults(builder(c, navigator));
                                                 }})})});
       }})});
}

class KuvoAppState final : public engine::State<KuvoApp> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "kit.app");
    warmUpRefraction();
    flightController_ = std::make_unique<FlightController>(
        [](std::optional<engine::Rect> begin, std::optional<engine::Rect> end) {
          return std::make_shared<KuvoRectArcTween>(begin, end);
        });
  }

  void didUpdateWidget(const KuvoApp& old) override {
    if (!(widget().props.theme == old.props.theme) || !(widget().props.darkTheme == old.props.darkTheme))
      warmUpRefraction();
  }

  void dispose() override {
    tasks_.reset();
    flightController_->dispose();
  }

  WidgetRef build(BuildContext&) override {
    const KuvoApp::Props& p = widget().props;
    const ThemeData& light = p.theme;
    const ResolvedColorScheme& scheme = light.colorScheme();
    const engine::Color primary = CoreColorToToolkit::toValue(scheme.primary());
    const engine::Color surface = CoreColorToToolkit::toValue(scheme.surface());
    const ToolkitThemeData toolkit{
        .brightness = light.brightness(),
        .seedColor = primary,
        .primary = primary,
        .secondary = CoreColorToToolkit::toValue(scheme.secondary()),
        .error = CoreColorToToolkit::toValue(scheme.error()),
        .surface = surface,
        .iosPrimaryColor = primary,
        .iosPrimaryContrastingColor = CoreColorToToolkit::toValue(scheme.onPrimary()),
        .iosBarBackgroundColor = CoreColorToToolkit::toValue(scheme.tertiary()),
        .iosScaffoldBackgroundColor = surface,
    };
    const engine::TextStyle appTextStyle = CoreTextStyleToToolkit::toValue(
        light.typography().bodyMedium, light, CoreColorToToolkit::toValue(scheme.onSurface()));

    // The layer stack is rebuilt from the current settings every time the frame builds.
    AppBuilder handleBuild = [settings = p](BuildContext&, const WidgetRef& child) -> WidgetRef {
      return KuvoLayer({.theme = settings.theme,
                        .darkTheme = settings.darkTheme,
                        .themeMode = settings.themeMode,
                        .surfaceStyle = settings.surfaceStyle,
                        .surfaceTuning = settings.surfaceTuning,
                        .density = settings.density,
                        .builder = settings.builder,
                        .recentColors = settings.recentColors,
                        .maxRecentColors = settings.maxRecentColors,
                        .child = child});
    };

    WidgetRef frame = AppFrame({.key = frameKey_,
                                .title = "Tarvik IDE",
                                .color = primary,
                                .home = p.home,
                                .routes = p.routes,
                                .textStyle = appTextStyle,
                                .builder = std::move(handleBuild),
                                .delegates = KuvoApp::localizationsDelegatesFor(p.localizationsDelegates),
                                .supportedLocales = p.supportedLocales});
    frame = FlightControllerScope({.controller = flightController_.get(), .child = frame});
    frame = engine::ScrollConfiguration({.behavior = scrollBehavior(), .child = frame});
    frame = TransientBarMessenger({.child = frame});
    frame = canvasSurface(frame);
    return ToolkitTheme({.data = toolkit, .child = frame});
  }

 private:
  static std::shared_ptr<const engine::ScrollBehavior> scrollBehavior() {
    static const auto behavior = std::make_shared<const KuvoScrollBehavior>();
    return behavior;
  }

  // Starts loading the refraction program before the first glass surface asks for it. The
  // load is shared and outlives this state (only the wait here ends with it); where shader
  // filters cannot run it is a no-op.
  void warmUpRefraction() {
    if (!KuvoApp::needsRefractionWarmUp(widget().props.surfaceStyle)) return;
    auto warmUp = []() -> awaitable<void> { co_await SurfaceRefractionProgram::warmUp(); };
    tasks_->spawn(warmUp());
  }

  std::unique_ptr<FlightController> flightController_;
  engine::GlobalKey frameKey_{"kuvo app frame"};
  std::optional<platform::TaskSet> tasks_;
};

}  // namespace kuvo_app_detail

std::unique_ptr<engine::StateBase> KuvoApp::createState() const {
  return std::make_unique<kuvo_app_detail::KuvoAppState>();
}

engine::LocalizationsDelegateList KuvoApp::localizationsDelegatesFor(
    const std::optional<engine::LocalizationsDelegateList>& extra) {
  engine::LocalizationsDelegateList delegates = extra.value_or(engine::LocalizationsDelegateList{});
  for (const auto& d : toolkitLocalizationsDelegates()) delegates.push_back(d);
  delegates.push_back(std::make_shared<KuvoLocalizationsDelegate>());
  return delegates;
}

bool KuvoApp::needsRefractionWarmUp(CoreSurfaceStyleId surfaceStyle) {
  // The themes bring no surface styles of their own: the app's style is the only one.
  return CoreSurfaceRecipe::of(surfaceStyle).refraction.has_value();
}

}  // namespace tarvik::kit
