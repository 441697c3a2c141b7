#include "app/design/core/color/core_color.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/hash.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvik {

namespace {

using platform::ArgumentError;
using platform::FormatError;
using platform::StateError;

std::uint32_t channelByte(double value) {
  return static_cast<std::uint32_t>(std::round(std::clamp(value, 0.0, 255.0)));
}

std::uint32_t withAlpha(std::uint32_t argb, std::uint32_t alpha) {
  return (alpha << 24) | (argb & 0x00FFFFFFu);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void CoreColor::requireResolved(std::string_view operation) const {
  if (isResolved()) return;
  std::string message = "CoreColor.";
  message += operation;
  message += " called on unresolved token \"";
  message += CoreColorToken::fromIndex(token_).name();
  message +=
      "\". Resolve the token through CoreColorScheme.resolve(color) or pass the colour "
      "through a * component before reading ARGB.";
  throw StateError(std::move(message));
}

int CoreColor::alpha() const {
  requireResolved("alpha");
  return static_cast<int>((value_ >> 24) & 0xFF);
}

int CoreColor::red() const {
  requireResolved("red");
  return static_cast<int>((value_ >> 16) & 0xFF);
}

int CoreColor::green() const {
  requireResolved("green");
  return static_cast<int>((value_ >> 8) & 0xFF);
}

int CoreColor::blue() const {
  requireResolved("blue");
  return static_cast<int>(value_ & 0xFF);
}

CoreColor CoreColor::scaleAlpha(double factor) const {
  if (hasToken()) {
    CoreColor out = *this;
    out.opacity_ = std::clamp(opacity_ * factor, 0.0, 1.0);
    out.value_ = 0;
    return out;
  }
  if (std::isnan(factor)) throw ArgumentError("factor", "must be a number");
  const double alpha = static_cast<double>((value_ >> 24) & 0xFF);
  return CoreColor(withAlpha(value_, channelByte(alpha * factor)));
}

CoreColor CoreColor::withOpacity(double opacity) const {
  const double clamped = std::clamp(opacity, 0.0, 1.0);
  if (hasToken()) {
    CoreColor out = *this;
    out.opacity_ = clamped;
    out.value_ = 0;
    return out;
  }
  if (std::isnan(opacity)) throw ArgumentError("opacity", "must be a number");
  return CoreColor(withAlpha(value_, channelByte(clamped * 255.0)));
}

CoreColor CoreColor::withValue(std::uint32_t argb) const {
  CoreColor out = *this;
  out.value_ = argb;
  return out;
}

CoreColor CoreColor::lerp(const CoreColor& a, const CoreColor& b, double t) {
  a.requireResolved("lerp.a");
  b.requireResolved("lerp.b");
  std::uint32_t argb = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const double ca = static_cast<double>((a.value_ >> shift) & 0xFF);
    const double cb = static_cast<double>((b.value_ >> shift) & 0xFF);
    const double v = ca + (cb - ca) * t;
    double channel;
    if (std::abs(v - std::floor(v) - 0.5) <= 1e-9) {
      channel = std::floor(v) + 1;
    } else {
      channel = std::round(v);
    }
    if (std::isnan(channel)) throw ArgumentError("t", "must be a number");
    argb |= channelByte(channel) << shift;
  }
  return CoreColor(argb);
}

CoreColor CoreColor::fromHex(std::string_view text) {
  std::string cleaned;
  for (const char c : text) {
    if (c != '#') cleaned += c;
  }
  if (cleaned.size() == 3) {
    cleaned = std::string{cleaned[0], cleaned[0], cleaned[1], cleaned[1], cleaned[2], cleaned[2]};
  }
  if (cleaned.size() == 6) cleaned = "FF" + cleaned;
  if (cleaned.size() != 8) throw FormatError("Invalid hex color format: #" + cleaned);
  std::uint32_t argb = 0;
  for (const char c : cleaned) {
    const int digit = hexDigit(c);
    if (digit < 0) throw FormatError("Invalid radix-16 number: " + cleaned);
    argb = (argb << 4) | static_cast<std::uint32_t>(digit);
  }
  return CoreColor(argb);
}

std::string CoreColor::toHex() const {
  requireResolved("toHex");
  char buffer[16];
  if ((value_ >> 24) == 0xFF) {
    std::snprintf(buffer, sizeof buffer, "#%06X", value_ & 0x00FFFFFFu);
  } else {
    std::snprintf(buffer, sizeof buffer, "#%08X", value_);
  }
  return buffer;
}

std::string CoreColor::toString() const {
  if (!hasToken()) return toHex();
  std::string text(CoreColorToken::fromIndex(token_).name());
  if (std::isnan(opacity_) || opacity_ >= 1.0) return text;
  const double percent = std::clamp(std::round(opacity_ * 100.0), 0.0, 100.0);
  return text + "/" + std::to_string(static_cast<int>(percent));
}

std::size_t CoreColor::hash() const { return platform::hashOf(value_, token_, opacity_); }

}  // namespace tarvik
