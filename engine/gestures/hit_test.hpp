#pragma once

#include "engine/foundation/geometry.hpp"
#include "engine/foundation/matrix4.hpp"
#include "platform/async/weak_ptr.hpp"

#include <memory>
#include <vector>

namespace tarvik::engine {

struct PointerEvent;
class HitTestEntry;

/// Something hit testing can find. Pointer routing delivers events to targets through
/// `handleEvent`, with the entry that carries the transform from global coordinates.
class HitTestTarget {
 public:
  virtual ~HitTestTarget() = default;
  virtual void handleEvent(const PointerEvent& event, const HitTestEntry& entry) {
    (void)event;
    (void)entry;
  }
  /// A pointer that becomes null when this target is destroyed. Pointer routing keeps
  /// the targets under a contact from its down to its up and skips those that went away.
  platform::WeakPtr<HitTestTarget> weakTarget() const { return weakTarget_.weak(); }

 private:
  platform::WeakPtrFactory<HitTestTarget> weakTarget_{this};
};

class HitTestEntry {
 public:
  HitTestEntry(HitTestTarget* target, Matrix4 transform) : target_(target), transform_(transform) {}
  HitTestTarget* target() const { return target_; }
  /// Maps global (root) coordinates to the target's local coordinates.
  const Matrix4& transform() const { return transform_; }

 private:
  HitTestTarget* target_;
  Matrix4 transform_;
};

/// The path of targets under a point, deepest first. While children are tested, the
/// result carries the transform from global coordinates to the current local ones.
class HitTestResult {
 public:
  HitTestResult() : transforms_{Matrix4()} {}
  const std::vector<HitTestEntry>& path() const { return path_; }
  void add(HitTestTarget* target) { path_.emplace_back(target, transforms_.back()); }
  /// Pushes a transform from the parent's to the child's coordinates.
  void pushTransform(const Matrix4& parentToChild) { transforms_.push_back(parentToChild * transforms_.back()); }
  /// As `pushTransform` of a translation by (dx, dy), the same values without the full
  /// product: only the first two rows gain a multiple of the last.
  void pushTranslation(double dx, double dy) {
    Matrix4 m = transforms_.back();
    for (int col = 0; col < 4; ++col) {
      m.setEntry(0, col, m.entry(0, col) + dx * m.entry(3, col));
      m.setEntry(1, col, m.entry(1, col) + dy * m.entry(3, col));
    }
    transforms_.push_back(m);
  }
  void popTransform() { transforms_.pop_back(); }

 private:
  std::vector<HitTestEntry> path_;
  std::vector<Matrix4> transforms_;
};

/// What pointer routing hit tests: the root of a tree (the render view).
class HitTestable {
 public:
  virtual ~HitTestable() = default;
  /// The targets under `position` (global coordinates), deepest first.
  virtual HitTestResult hitTestAt(Offset position) = 0;
};

}  // namespace tarvik::engine
