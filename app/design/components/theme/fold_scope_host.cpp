#include "app/design/components/theme/fold_scope_host.hpp"

#include "app/design/components/theme/fold_feed.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <algorithm>
#include <optional>

namespace tarvik::kit {

namespace fold_scope_host_detail {

using engine::DisplayFeature;
using engine::MediaQuery;
using engine::MediaQueryData;

bool holdsFoldOrHinge(const std::vector<DisplayFeature>& features) {
  return std::any_of(features.begin(), features.end(), [](const DisplayFeature& f) {
    return f.type == DisplayFeature::Type::fold || f.type == DisplayFeature::Type::hinge;
  });
}

class FoldScopeHostState final : public engine::State<FoldScopeHost> {
 public:
  void initState() override {
    feed_ = widget().props.feed;
    if (!feed_) return;
    watching_ = feed_->watch([weak = weak_.weak()](const FoldReading& reading) {
      auto* self = weak.get();
      if (!self || !self->mounted()) return;
      if (reading == self->reading_) return;
      self->setState([&] { self->reading_ = reading; });
    });
    // The desktop has no resume event of its own; the window regaining focus is when the
    // user comes back to it.
    resumed_ = context().binding().platformDispatcher().addWindowFocusListener([weak = weak_.weak()](bool focused) {
      if (auto* self = weak.get(); self && focused && self->feed_) self->feed_->refresh();
    });
    feed_->refresh();
  }

  void dispose() override {
    resumed_.cancel();
    watching_.cancel();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const engine::WidgetRef& child = widget().props.child;
    if (!feed_) return child;
    const MediaQueryData* media = MediaQuery::maybeOf(context);
    if (!media) return child;
    const std::vector<DisplayFeature>& platform = media->displayFeatures;
    // With a feed the child always sits under a media scope of our own, so that a reading
    // arriving or going never changes the shape of the tree (and the child keeps its state).
    MediaQueryData data = *media;
    if (!holdsFoldOrHinge(platform)) data.displayFeatures = merged(*media);
    return MediaQuery({.data = std::move(data), .child = child});
  }

 private:
  const std::vector<DisplayFeature>& merged(const MediaQueryData& media) {
    const std::vector<DisplayFeature>& platform = media.displayFeatures;
    if (!memo_ || memo_->platform != platform || memo_->size != media.size || memo_->reading != reading_) {
      Memo next{.platform = platform, .size = media.size, .reading = reading_, .merged = platform};
      auto computed = reading_.displayFeaturesFor(media.size);
      next.merged.insert(next.merged.end(), computed.begin(), computed.end());
      memo_ = std::move(next);
    }
    return memo_->merged;
  }

  struct Memo {
    std::vector<DisplayFeature> platform;
    engine::Size size;
    FoldReading reading;
    std::vector<DisplayFeature> merged;
  };
  FoldFeed* feed_ = nullptr;
  platform::Subscription watching_;
  platform::Subscription resumed_;
  FoldReading reading_;
  std::optional<Memo> memo_;
  platform::WeakPtrFactory<FoldScopeHostState> weak_{this};
};

}  // namespace fold_scope_host_detail

std::unique_ptr<engine::StateBase> FoldScopeHost::createState() const {
  return std::make_unique<fold_scope_host_detail::FoldScopeHostState>();
}

}  // namespace tarvik::kit
