#pragma once

#include "platform/async/awaitable.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::kit {

/// One instance of a fragment program: its float uniforms, written in place frame after
/// frame. Disposed instances keep their values but must not be handed to a filter again.
class FragmentShader {
 public:
  explicit FragmentShader(std::size_t floatCount) : floats_(floatCount, 0.0) {}
  /// Grows the uniform list when `index` lies past its end.
  void setFloat(std::size_t index, double value);
  double getFloat(std::size_t index) const { return index < floats_.size() ? floats_[index] : 0.0; }
  const std::vector<double>& floats() const { return floats_; }
  void dispose() { disposed_ = true; }
  bool debugDisposed() const { return disposed_; }

 private:
  std::vector<double> floats_;
  bool disposed_ = false;
};

/// A loaded fragment program, from which shader instances are made.
class FragmentProgram {
 public:
  FragmentProgram(std::string assetKey, std::size_t floatCount)
      : assetKey_(std::move(assetKey)), floatCount_(floatCount) {}
  virtual ~FragmentProgram() = default;
  const std::string& assetKey() const { return assetKey_; }
  virtual std::shared_ptr<FragmentShader> fragmentShader() const {
    return std::make_shared<FragmentShader>(floatCount_);
  }

 private:
  std::string assetKey_;
  std::size_t floatCount_;
};

/// The process-wide loader of the glass refraction program. It is loaded at most once and
/// shared by every surface; concurrent `warmUp` calls share the one load under way. A
/// failed load is never retried: from then on every `warmUp` yields null at once, and
/// surfaces keep their plain backdrop filter. Where the renderer cannot run shader image
/// filters no load is attempted. Loop thread only.
class SurfaceRefractionProgram {
 public:
  using Program = std::shared_ptr<const FragmentProgram>;
  using Loader = std::function<awaitable<Program>(std::string assetKey)>;

  static constexpr std::string_view kAssetKey = "packages/kuvo_widgets/shaders/surface_refraction.frag";

  /// The program, or null when it cannot be had. A load started here runs to its end even
  /// when the caller goes away.
  static awaitable<Program> warmUp();
  /// The program when it has loaded, else null.
  static Program loaded();
  /// Whether shader image filters can be used (`debugIsShaderFilterSupported`).
  static bool isShaderFilterSupported();

  /// Replaceable for tests. The default loader fails: this renderer has no fragment
  /// programs. The default support check answers no for the same reason.
  static Loader debugLoad;
  static std::function<bool()> debugIsShaderFilterSupported;
  /// Forgets the loaded program, the load under way and a failure, and restores both hooks.
  static void debugReset();
};

}  // namespace tarvik::kit
