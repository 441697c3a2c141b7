#include "app/views/preview/tarvik_preview_pane.hpp"

#include "app/design/components/layout/shrink_wrap_scroll.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <algorithm>

namespace tarvik::views {

namespace {

using engine::WidgetRef;

class PreviewPaneState final : public engine::State<TarvikPreviewPane> {
 public:
  void didUpdateWidget(const TarvikPreviewPane& old) override {
    if (old.props.url != widget().props.url) {
      reportedBackground_.reset();
      recovering_ = false;
    }
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetList rows;
    if (p.toolbar) rows.push_back(p.toolbar);
    if (p.notice) {
      rows.push_back(engine::Padding({.padding = engine::EdgeInsets::symmetric(8, 4), .child = p.notice}));
    }
    WidgetRef stage = p.url ? this->stage() : (p.placeholder ? p.placeholder : WidgetRef(engine::SizedBox({})));
    rows.push_back(engine::Expanded(
        {.child = engine::Padding({.padding = p.padding, .child = engine::Center({.child = std::move(stage)})})}));
    return engine::NotificationListener<TarvikPreviewRecovery>(
        {.onNotification =
             [this](const TarvikPreviewRecovery& n) {
               const auto& url = widget().props.url;
               if (url && n.url == *url && n.recovering != recovering_) {
                 setState([&] { recovering_ = n.recovering; });
               }
               return true;
             },
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(rows)})});
  }

 private:
  WidgetRef stage() {
    const auto& p = widget().props;
    const std::string url = *p.url;
    WidgetRef surfaceRow;
    if (recovering_) {
      auto builder = p.surfaceBuilder;
      const engine::Key key = surfaceKey_;
      surfaceRow = engine::LayoutBuilder(
          {.key = engine::ValueKey("tarvik.preview.recovery.surface"),
           .builder = [builder, url, key](engine::BuildContext& context, const engine::BoxConstraints& c) -> WidgetRef {
             WidgetRef page = builder ? builder(context, url, c.biggest()) : WidgetRef(engine::SizedBox({}));
             return engine::SizedBox::expand(engine::KeyedSubtree({.key = key, .child = std::move(page)}));
           }});
    } else {
      surfaceRow = TarvikPreviewFramedSurface({.device = p.device,
                                               .url = url,
                                               .contentBuilder = p.surfaceBuilder,
                                               .contentKey = surfaceKey_,
                                               .backgroundColor = reportedBackground_.value_or(
                                                   p.background.value_or(engine::Color(0xFFFFFFFFu))),
                                               .frameFitFraction = p.maxScale,
                                               .scaling = p.scaling,
                                               .deviceStyle = p.frameStyle});
    }
    surfaceRow = engine::NotificationListener<TarvikPreviewBackground>(
        {.onNotification =
             [this](const TarvikPreviewBackground& n) {
               const auto& current = widget().props.url;
               if (current && n.url == *current && reportedBackground_ != n.color) {
                 setState([&] { reportedBackground_ = n.color; });
               }
               return true;
             },
         .child = std::move(surfaceRow)});

    const WidgetRef footer = p.footer;
    const double spacing = p.spacing;
    return engine::LayoutBuilder(
        {.builder = [surfaceRow, footer, spacing](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
          engine::WidgetList children{engine::Flexible({.child = surfaceRow})};
          if (footer) {
            children.push_back(engine::SizedBox({.height = spacing}));
            children.push_back(kit::ShrinkWrapScrollView({.maxHeight = c.maxHeight / 2, .child = footer}));
          }
          return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                 .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                 .children = std::move(children)});
        }});
  }

  engine::GlobalKey surfaceKey_{"tarvik.preview.surface"};
  std::optional<engine::Color> reportedBackground_;
  bool recovering_ = false;
};

}  // namespace

std::unique_ptr<engine::StateBase> TarvikPreviewPane::createState() const {
  return std::make_unique<PreviewPaneState>();
}

}  // namespace tarvik::views
