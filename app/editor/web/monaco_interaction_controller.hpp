#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <string>

namespace tarvik {

class TarvikMonacoSurfaceCore;

/// The workbench's handle on the web surface of one editor group: it flushes the page
/// input that was not pulled yet before saves, closes, agent edits and quick fixes.
class TarvikMonacoInteractionController {
 public:
  /// Replaces an earlier attachment.
  void attach(TarvikMonacoSurfaceCore& surface) { surface_ = &surface; }
  /// Only when `surface` is the attached one.
  void detach(TarvikMonacoSurfaceCore& surface) {
    if (surface_ == &surface) surface_ = nullptr;
  }
  TarvikMonacoSurfaceCore* surface() const { return surface_; }

  /// The page model's current text of `pathKey` is in the shared controller when this
  /// completes; at once when no surface is attached.
  awaitable<void> flushPendingInput(std::string pathKey);

 private:
  TarvikMonacoSurfaceCore* surface_ = nullptr;
};

}  // namespace tarvik
