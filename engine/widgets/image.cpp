#include "engine/widgets/image.hpp"

#include "engine/painting/image_loading.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <cstdint>

namespace tarvik::engine {

std::unique_ptr<RenderObject> RawImage::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderImage>(props.config);
}
void RawImage::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderImage&>(r).setConfig(props.config);
}

namespace {

class ImageViewState final : public State<ImageView> {
 public:
  void initState() override { tasks_.emplace(context().binding().loop().executor(), "tarvik.engine.image"); }
  void didChangeDependencies() override { resolve(); }
  void didUpdateWidget(const ImageView& old) override {
    if (!(old.props.source == widget().props.source) || old.props.width != widget().props.width ||
        old.props.height != widget().props.height) {
      resolve();
    }
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(BuildContext& context) override {
    const auto& p = widget().props;
    if (!error_.empty() && p.errorBuilder) return p.errorBuilder(context, error_);
    RenderImage::Config c;
    c.image = image_;
    c.width = p.width;
    c.height = p.height;
    c.scale = scale_;
    c.color = p.color;
    c.colorBlendMode = p.colorBlendMode;
    c.fit = p.fit;
    c.alignment = p.alignment;
    c.filterQuality = p.filterQuality;
    c.opacity = p.opacity;
    return RawImage({.config = c});
  }

 private:
  void resolve() {
    const auto& p = widget().props;
    const auto* media = MediaQuery::maybeOf(context());
    const double dpr = media ? media->devicePixelRatio : 1.0;
    std::optional<Size> requested;
    if (p.width && p.height) requested = Size{*p.width * dpr, *p.height * dpr};
    if (p.source.image) {
      image_ = p.source.image;
      scale_ = 1.0;
      return;
    }
    const auto source = p.source;
    const std::uint64_t generation = generation_.next();
    auto task = [](platform::WeakPtr<ImageViewState> self, ImageSource source, std::optional<Size> requested,
                   std::uint64_t generation, double dpr) -> awaitable<void> {
      Image image;
      std::string error;
      try {
        if (!source.path.empty()) {
          image = co_await loadImageFile(source.path, requested);
        } else if (source.bytes) {
          image = co_await decodeImage(*source.bytes, requested);
        }
      } catch (const std::exception& e) {
        error = platform::errorText(e);
      }
      // A disposed state, or a newer load, drops this result.
      if (!self || !self->generation_.isCurrent(generation)) co_return;
      self->setState([&] {
        self->image_ = image;
        self->error_ = error;
        // A decode at the requested size has device pixels; an unsized one is shown at
        // one image pixel per logical pixel.
        self->scale_ = requested ? dpr : 1.0;
      });
    };
    tasks_->spawn(task(weak_.weak(), source, requested, generation, dpr));
  }

  Image image_;
  std::string error_;
  double scale_ = 1.0;
  platform::Generation generation_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ImageViewState> weak_{this};
};

}  // namespace

std::unique_ptr<StateBase> ImageView::createState() const { return std::make_unique<ImageViewState>(); }

WidgetRef SvgPicture::build(BuildContext&) const {
  RenderImage::Config c;
  c.svg = props.svg;
  c.width = props.width;
  c.height = props.height;
  c.fit = props.fit;
  c.alignment = props.alignment;
  c.color = props.color;
  return RawImage({.config = c});
}

}  // namespace tarvik::engine
