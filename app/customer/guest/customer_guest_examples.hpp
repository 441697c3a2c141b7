#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tarvik {

/// One of the fixed example apps a guest can look at; its place in `customerExamples` is
/// its index everywhere.
struct CustomerExample {
  std::string_view name;
  std::string_view letter;
  std::string_view appTitle;
  /// The word the tour's texts are built around ("예약", "수강 신청", …).
  std::string_view action;
  std::string_view startButton;
  std::array<std::string_view, 3> options;
  std::string_view latestChange;
  std::string_view previousChange;
};

/// The four examples, in their fixed order.
std::span<const CustomerExample> customerExamples();

/// The name the shell's breadcrumb shows for the example at `index`: its list name, but
/// the first example is known there by the shorter "피부과 예약".
std::string_view customerExampleReportedName(std::size_t index);

/// A size the guest can view an example at.
struct CustomerGuestDevice {
  std::string_view label;
  double screenWidth;
  double screenHeight;
  double cornerRadius;
};

/// Phone, tablet and desktop, in that order.
std::span<const CustomerGuestDevice> customerGuestDevices();

/// The width of the frame drawn around a device's screen on every side.
inline constexpr double kCustomerGuestFrameBorder = 7.56;

}  // namespace tarvik
