#include "engine/widgets/snapshot_widget.hpp"

#include "engine/widgets/media_query.hpp"

namespace tarvik::engine {

namespace snapshot_widget_detail {
double ratioOf(BuildContext& context) {
  const auto* data = MediaQuery::maybeOf(context);
  return data ? data->devicePixelRatio : 1.0;
}
}  // namespace snapshot_widget_detail

std::unique_ptr<RenderObject> SnapshotWidget::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderSnapshot>(props.controller, props.painter, props.mode, props.autoresize,
                                          snapshot_widget_detail::ratioOf(context) * props.scale);
}

void SnapshotWidget::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& b = static_cast<RenderSnapshot&>(r);
  b.setController(props.controller);
  b.setPainter(props.painter);
  b.setMode(props.mode);
  b.setAutoresize(props.autoresize);
  b.setDevicePixelRatio(snapshot_widget_detail::ratioOf(context) * props.scale);
}

}  // namespace tarvik::engine
