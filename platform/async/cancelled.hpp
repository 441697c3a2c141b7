#pragma once

#include <stdexcept>

namespace tarvik::platform {

/// The result alternative of an operation that was cancelled before it finished.
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};

/// Thrown out of a wait whose operation was cancelled, where no result family carries
/// a `Cancelled` alternative.
class CancelledError : public std::runtime_error {
 public:
  CancelledError() : std::runtime_error("cancelled") {}
};

/// True when `error` is a cancellation: our own, or an Asio operation aborted by its
/// cancellation slot.
bool isCancellation(const std::exception_ptr& error);

}  // namespace tarvik::platform
