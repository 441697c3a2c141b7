#pragma once

#include "engine/widgets/framework.hpp"

#include <cstdint>
#include <string>

namespace tarvik {

/// Pictures above this many pixels are not decoded: the preview says it cannot show them.
inline constexpr std::int64_t kImagePreviewMaxPixels = 100'000'000;

/// A read-only preview of an image file: a header with "화면에 맞추기" and "새로고침", and the
/// image scaled down (never up) to fit 4096 × 4096, centred and contained. The file's
/// header is read first; a file that cannot be decoded, or whose picture is larger than
/// `kImagePreviewMaxPixels`, shows an alert instead. Each refresh reads the file afresh.
class TarvikImagePreview final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Absolute.
    std::string path{};
  };
  explicit TarvikImagePreview(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
