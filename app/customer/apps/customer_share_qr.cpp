#include "app/customer/apps/customer_share_qr.hpp"

#include "engine/painting/paint.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <qrencode.h>

#include <algorithm>

namespace tarvik {

namespace {

constexpr engine::Color kQrLight{0xFFF4F5F6u};
constexpr engine::Color kQrDark{0xFF14171Bu};
constexpr int kQrQuietModules = 4;

/// Paints a symbol's dark modules; the light ones are the background showing through.
class QrPainter final : public engine::CustomPainter {
 public:
  QrPainter(std::string text, std::shared_ptr<const QrSymbol> symbol) : text_(std::move(text)), symbol_(std::move(symbol)) {}

  void paint(engine::Canvas& canvas, engine::Size size) const override {
    if (!symbol_ || symbol_->size <= 0) return;
    const double module = std::min(size.width, size.height) / (symbol_->size + 2 * kQrQuietModules);
    engine::Paint ink = engine::Paint::fill(kQrDark);
    ink.isAntiAlias = false;
    for (int row = 0; row < symbol_->size; ++row) {
      for (int column = 0; column < symbol_->size; ++column) {
        if (!symbol_->isDark(row, column)) continue;
        canvas.drawRect(engine::Rect::fromLTWH((column + kQrQuietModules) * module, (row + kQrQuietModules) * module,
                                               module, module),
                        ink);
      }
    }
  }

  bool shouldRepaint(const engine::CustomPainter& old) const override {
    const auto* previous = dynamic_cast<const QrPainter*>(&old);
    return !previous || previous->text_ != text_;
  }

 private:
  std::string text_;
  std::shared_ptr<const QrSymbol> symbol_;
};

class CustomerShareQrState final : public engine::State<CustomerShareQr> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    const std::string& link = widget().props.link;
    if (!painter_ || encoded_ != link) {
      encoded_ = link;
      std::optional<QrSymbol> symbol = encodeQrSymbol(link);
      painter_ = std::make_shared<QrPainter>(
          link, symbol ? std::make_shared<const QrSymbol>(std::move(*symbol)) : std::shared_ptr<const QrSymbol>());
    }
    return engine::Semantics(
        {.properties = {.label = std::string("휴대폰 카메라로 미리보기 링크 열기"), .image = true},
         .excludeSemantics = true,
         .child = engine::ClipRRect(
             {.borderRadius = engine::BorderRadius::circular(12),
              .child = engine::ColoredBox(
                  {.color = kQrLight,
                   .child = engine::SizedBox(
                       {.width = CustomerShareQr::kSide,
                        .height = CustomerShareQr::kSide,
                        .child = engine::CustomPaint({.painter = painter_,
                                                      .size = {CustomerShareQr::kSide, CustomerShareQr::kSide}})})})})});
  }

 private:
  std::string encoded_;
  std::shared_ptr<const QrPainter> painter_;
};

}  // namespace

std::optional<QrSymbol> encodeQrSymbol(std::string_view text) {
  QRcode* code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                                   QR_ECLEVEL_M);
  if (!code) return std::nullopt;
  QrSymbol symbol;
  symbol.version = code->version;
  symbol.size = code->width;
  const std::size_t count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  symbol.dark.resize(count);
  for (std::size_t i = 0; i < count; ++i) symbol.dark[i] = code->data[i] & 1u;
  QRcode_free(code);
  return symbol;
}

std::unique_ptr<engine::StateBase> CustomerShareQr::createState() const {
  return std::make_unique<CustomerShareQrState>();
}

}  // namespace tarvik
