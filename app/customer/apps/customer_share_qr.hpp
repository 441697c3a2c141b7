#pragma once

#include "engine/widgets/framework.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A QR code's module matrix, row by row.
struct QrSymbol {
  int version = 0;
  /// Modules on a side.
  int size = 0;
  std::vector<std::uint8_t> dark;

  bool isDark(int row, int column) const { return dark[static_cast<std::size_t>(row * size + column)] != 0; }
  bool operator==(const QrSymbol&) const = default;
};

/// `text`'s UTF-8 bytes in byte mode at error-correction level M, in the smallest version
/// that holds them, with the mask of the lowest penalty. None when no version holds them.
std::optional<QrSymbol> encodeQrSymbol(std::string_view text);

/// The QR code of a preview link: a 140 by 140 light square with rounded corners, the
/// symbol drawn in it with a quiet zone of four modules, each module a hard-edged square.
/// Labelled for assistive technology as a way to open the link with a phone camera.
/// Key "share.qr".
class CustomerShareQr final : public engine::StatefulWidget {
 public:
  static constexpr double kSide = 140;

  struct Props {
    engine::Key key{};
    std::string link{};
  };
  explicit CustomerShareQr(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
