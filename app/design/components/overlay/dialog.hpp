#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/core/layout/core_dialog_actions_stretch.hpp"
#include "app/design/core/styles/core_dialog_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/weak_ptr.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// Every number and colour a dialog panel draws with.
struct ResolvedDialog {
  engine::Color panelColor{};
  engine::Color contentColor{};
  engine::Color borderColor{};
  double borderWidth = 0;
  engine::BorderRadius borderRadius{};
  engine::EdgeInsets panelPaddingInsets{};
  double minWidth = 0;
  double maxWidth = 0;
  std::optional<double> blurRadius{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  std::vector<engine::BoxShadow> shadows{};
  bool translucent = false;
  std::vector<engine::BoxShadow> rimShadows{};
  engine::Color barrierFill{};
  CoreGapStyle sectionGap{};
  CoreGapStyle actionsGap{};
  double actionsSpacing = 0;
  double actionsRunSpacing = 0;
  CoreDialogActionsLayout actionsLayout = CoreDialogActionsLayout::end;
  double contentClipOutset = 0;
  double screenInset = 0;
  platform::Duration openDuration{};
  double openScale = 0.9;
  engine::TextStyle titleTextStyle{};
  engine::TextStyle contentTextStyle{};
};

ResolvedDialog resolveDialog(engine::BuildContext& context, const std::optional<CoreDialogStyle>& dialogStyle);

/// The kit's dialog route: a raw dialog route whose barrier is labelled with the kit's
/// localized dismiss label. `setOnComplete` hears once when the route ends, popped or
/// removed.
class DialogRoute final : public engine::RawDialogRoute {
 public:
  DialogRoute(Options options, std::optional<CoreDialogStyle> style)
      : RawDialogRoute(std::move(options)), style_(std::move(style)) {}
  std::string barrierLabel() const override;
  const std::optional<CoreDialogStyle>& dialogStyle() const { return style_; }
  void setOnComplete(std::function<void()> callback) { onComplete_ = std::move(callback); }

 protected:
  bool didPop(const std::any& result) override;
  void dispose() override;

 private:
  void completed();
  std::optional<CoreDialogStyle> style_;
  std::function<void()> onComplete_;
};

struct ShowDialogOptions {
  /// None: the resolved style's barrier fill.
  std::optional<engine::Color> barrierColor{};
  bool barrierDismissible = true;
  std::optional<CoreDialogStyle> dialogStyle{};
};

using DialogBuilder = std::function<engine::WidgetRef(engine::BuildContext&)>;

/// Pushes a dialog with what `builder` makes on the root navigator of `context`, above
/// everything, centred above the on-screen keyboard. Await the route's `result<T>()`: no
/// value when the barrier dismissed it.
std::shared_ptr<DialogRoute> showDialog(DialogBuilder builder, engine::BuildContext& context,
                                        ShowDialogOptions options = {});

/// Ends the dialog route that holds `context` with `result`. A route that something else
/// covers by now is removed without a value, which its caller reads as no answer.
void closeDialogRouteOf(engine::BuildContext& context, std::any result);

/// The route `showDialog` pushes, for `navigator`, with the themes and scoped data between
/// `context` and the navigator carried over to the page.
std::shared_ptr<DialogRoute> createDialogRoute(std::optional<engine::Color> barrierColor, bool barrierDismissible,
                                               DialogBuilder builder, engine::BuildContext& context,
                                               std::optional<CoreDialogStyle> dialogStyle,
                                               engine::NavigatorState& navigator);

struct DialogOverlayHandler {
  /// Whether `context` lies in the page of a dialog route (no dependency registered).
  static bool isDialogOverlay(engine::BuildContext& context);
};

/// A dialog panel: a title row, a body that scrolls, and the actions. Inside a dialog page
/// it draws the panel where it stands. Anywhere else it draws nothing there and, while
/// `open`, keeps a dialog route of its own whose panel follows its current title, content,
/// trailing view and actions (the style stays the one it opened with). When the user ends
/// that route while `open` is still set, `onDismiss` is called; its presence also makes the
/// barrier dismissible.
class Dialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef title{};
    engine::WidgetRef content{};
    engine::WidgetRef trailing{};
    std::optional<engine::WidgetList> actions{};
    bool open = false;
    std::function<void()> onDismiss{};
    std::optional<CoreDialogStyle> style{};
  };
  explicit Dialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DialogConfigNotifier;

class DialogState final : public engine::State<Dialog> {
 public:
  DialogState();
  ~DialogState() override;
  void initState() override;
  void didUpdateWidget(const Dialog& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::shared_ptr<DialogRoute>& route() const { return route_; }

 private:
  void showDialogRoute();
  void dismissDialog();

  bool routeShown_ = false;
  std::shared_ptr<DialogRoute> route_;
  std::shared_ptr<DialogConfigNotifier> content_;
  bool updatePending_ = false;
  bool insideOverlay_ = false;
  platform::WeakPtrFactory<DialogState> weak_{this};
};

/// The panel of a dialog, drawn with `resolveDialog` of its style.
class DialogContent final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef title{};
    engine::WidgetRef content{};
    engine::WidgetRef trailing{};
    std::optional<engine::WidgetList> actions{};
    std::optional<CoreDialogStyle> style{};
  };
  explicit DialogContent(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
