#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/image.hpp"
#include "engine/rendering/render_box.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::engine {

/// Decides whether a `RenderSnapshot` paints its child from a captured image and asks it
/// for a new capture. Listeners hear both: a change of `allowSnapshotting` and `clear`.
class SnapshotController : public ChangeNotifier {
 public:
  explicit SnapshotController(bool allowSnapshotting = false) : allow_(allowSnapshotting) {}

  bool allowSnapshotting() const { return allow_; }
  void setAllowSnapshotting(bool allow);
  /// Drops the captured image: the next paint captures the child again.
  void clear() { notifyListeners(); }

 private:
  bool allow_;
};

/// How a snapshot box treats a child it cannot capture. The engine can capture every child
/// (platform views do not exist here), so the modes differ only in name; `forced` says the
/// caller relies on the capture.
enum class SnapshotMode { permissive, normal, forced };

/// Paints a snapshot box: from the captured image while snapshotting, else live. A painter
/// that notifies its listeners repaints the box without a new capture.
class SnapshotPainter : public ChangeNotifier {
 public:
  using ChildPainter = std::function<void(PaintingContext&, Offset)>;

  /// `image` holds the child at `pixelRatio` and covers `sourceSize` logical pixels.
  virtual void paintSnapshot(PaintingContext& context, Offset offset, Size size, const Image& image, Size sourceSize,
                             double pixelRatio) = 0;
  /// Paints without a capture; `painter` paints the child.
  virtual void paint(PaintingContext& context, Offset offset, Size size, const ChildPainter& painter) = 0;
  virtual bool shouldRepaint(const SnapshotPainter& oldPainter) const = 0;
};

/// Paints its child once into an image and, while the controller allows it, paints that
/// image through the painter instead of the child. The image is kept until the
/// controller asks for a new one (`clear`), the pixel ratio changes or, with
/// `autoresize`, the size changes; a repaint of the child alone does not capture again.
class RenderSnapshot : public RenderProxyBox {
 public:
  RenderSnapshot(std::shared_ptr<SnapshotController> controller, std::shared_ptr<SnapshotPainter> painter,
                 SnapshotMode mode = SnapshotMode::normal, bool autoresize = false, double devicePixelRatio = 1);
  ~RenderSnapshot() override;

  void setController(std::shared_ptr<SnapshotController> controller);
  void setPainter(std::shared_ptr<SnapshotPainter> painter);
  void setMode(SnapshotMode mode) { mode_ = mode; }
  void setAutoresize(bool autoresize);
  void setDevicePixelRatio(double ratio);

  void attach(PipelineOwner& owner) override;
  void detach() override;
  void dispose() override;
  void paint(PaintingContext& context, Offset offset) override;

  /// Images captured since creation (for tests and benchmarks).
  int captureCount() const { return captures_; }
  bool hasSnapshot() const { return image_.has_value(); }

 private:
  void listen();
  void dropImage();
  Image capture();

  std::shared_ptr<SnapshotController> controller_;
  std::shared_ptr<SnapshotPainter> painter_;
  SnapshotMode mode_;
  bool autoresize_;
  double ratio_;
  std::optional<Image> image_;
  Size imageSize_{};
  int captures_ = 0;
  Subscription controllerSub_;
  Subscription painterSub_;
};

}  // namespace tarvik::engine
