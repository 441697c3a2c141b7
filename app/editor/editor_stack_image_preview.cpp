#include "app/editor/editor_stack_image_preview.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/overlay/alert.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvik {

namespace editor_stack_image_detail {

constexpr double kMaxSide = 4096;
constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

/// Reads the picture's size from the file's header before anything is decoded, so a
/// small file that claims an enormous picture never allocates it. Off the loop.
engine::Image readPreviewImage(const std::string& path) {
  gint width = 0;
  gint height = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) {
    throw platform::FormatError("unreadable image header");
  }
  if (std::int64_t(width) * std::int64_t(height) > kImagePreviewMaxPixels) {
    throw platform::FormatError("image too large to preview");
  }
  const std::string data = platform::readFileBytes(path, kMaxFileBytes);
  return engine::decodeImageSync(std::vector<std::uint8_t>(data.begin(), data.end()), engine::Size{kMaxSide, kMaxSide});
}

class PreviewState final : public engine::State<TarvikImagePreview> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.editor.image");
    load();
  }
  void didUpdateWidget(const TarvikImagePreview& old) override {
    if (old.props.path != widget().props.path) {
      counter_ = 0;
      load();
    }
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const kit::ThemeData& theme = kit::Theme::of(context);
    const engine::Color muted =
        kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(CoreColorToken::onSurfaceVariant)));
    const auto small = [&](std::string label, std::string key, std::function<void()> onPressed) {
      return kit::Button({.key = engine::ValueKey(std::move(key)),
                          .child = engine::Text(std::move(label)),
                          .onPressed = std::move(onPressed),
                          .variant = CoreButtonVariant::ghost,
                          .size = CoreComponentSize::xs});
    };
    engine::WidgetRef header = engine::Padding(
        {.padding = engine::EdgeInsets::symmetric(12, 6),
         .child = engine::Row(
             {.spacing = 4,
              .children = {engine::Expanded({.child = engine::Text(
                                                 {.text = "이미지 미리보기 · 읽기 전용",
                                                  .style = kit::CoreTextStyleToToolkit::toValue(theme.typography().labelMedium,
                                                                                                 theme, muted),
                                                  .maxLines = 1})}),
                           small("화면에 맞추기", "tarvik.editor.image_fit_button", [this] { setState([&] { resetView(); }); }),
                           small("새로고침", "tarvik.editor.image_reload_button",
                                 loading_ ? std::function<void()>() : [this] {
                                   ++counter_;
                                   load();
                                 })}})});
    engine::WidgetRef area;
    if (loading_) {
      area = engine::Center({.child = kit::Loading({.key = engine::ValueKey(std::string("tarvik.editor.image_loading"))})});
    } else if (!image_) {
      area = engine::Padding(
          {.padding = engine::EdgeInsets::all(24),
           .child = engine::Align({.alignment = engine::Alignment::topCenter(),
                                   .child = kit::Alert({.key = engine::ValueKey(std::string("tarvik.editor.image_error_alert")),
                                                        .title = "이미지를 표시할 수 없습니다",
                                                        .description = "파일이 손상되었거나 지원하지 않는 이미지 형식입니다. 파일이 존재하고 "
                                                                       "읽기 권한이 있는지 확인한 뒤 새로고침해 주세요.",
                                                        .variant = CoreAlertVariant::destructive})})});
    } else {
      area = viewer(engine::SizedBox::expand(engine::RawImage(
          {.config = {.image = image_, .fit = engine::BoxFit::contain, .filterQuality = engine::FilterQuality::medium}})));
    }
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = {header, engine::Expanded({.child = area})}});
  }

 private:
  /// Pan with the pointer held down, zoom with the wheel (0.25 to 8 times), clipped to
  /// the area.
  engine::WidgetRef viewer(engine::WidgetRef child) {
    const engine::Matrix4 transform = engine::Matrix4::translationValues(offset_.dx, offset_.dy) *
                                      engine::Matrix4::diagonal3Values(scale_, scale_);
    return engine::ClipRect(
        {.child = engine::Listener(
             {.key = engine::ValueKey(widget().props.path),
              .onPointerMove = [this](const engine::PointerEvent& e) {
                if (e.buttons != 0) setState([&] { offset_ = offset_ + e.delta; });
              },
              .onPointerSignal = [this](const engine::PointerEvent& e) {
                const double next = std::clamp(scale_ * std::exp(-e.scrollDelta.dy / 240), 0.25, 8.0);
                if (next != scale_) setState([&] { scale_ = next; });
              },
              .behavior = engine::HitTestBehavior::opaque,
              .child = engine::Transform({.transform = transform, .child = std::move(child)})})});
  }

  void resetView() {
    scale_ = 1;
    offset_ = {};
  }

  /// Each pass reads the file afresh; a newer pass makes older results stale.
  void load() {
    const int pass = ++pass_;
    setStateIfBuilt([&] {
      loading_ = true;
      image_ = engine::Image();
      resetView();
    });
    tasks_->spawn(run(weak_.weak(), widget().props.path, pass));
  }

  void setStateIfBuilt(const std::function<void()>& fn) {
    if (built_) {
      setState(fn);
    } else {
      fn();
      built_ = true;
    }
  }

  static awaitable<void> run(platform::WeakPtr<PreviewState> self, std::string path, int pass) {
    std::optional<engine::Image> image;
    // Named: g++ 12 destroys a capturing lambda made inside a co_await expression twice.
    auto work = [path] { return readPreviewImage(path); };
    try {
      image = co_await platform::runOffLoop(std::move(work));
    } catch (const std::exception&) {
      image = engine::Image();
    }
    PreviewState* state = self.get();
    if (!state || !state->mounted() || pass != state->pass_) co_return;
    state->setState([&] {
      state->loading_ = false;
      state->image_ = *image;
    });
  }

  int counter_ = 0;
  int pass_ = 0;
  bool built_ = false;
  bool loading_ = true;
  engine::Image image_{};
  double scale_ = 1;
  engine::Offset offset_{};
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<PreviewState> weak_{this};
};

}  // namespace editor_stack_image_detail

std::unique_ptr<engine::StateBase> TarvikImagePreview::createState() const {
  return std::make_unique<editor_stack_image_detail::PreviewState>();
}

}  // namespace tarvik
