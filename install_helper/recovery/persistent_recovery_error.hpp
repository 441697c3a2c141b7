#pragma once

#include <stdexcept>

namespace ferrow::recovery {

/// The failure of the transaction store and of recovery coordination; one message only.
class WindowsPersistentRecoveryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The failure of the helper's request transport, among them a refused recovery request.
class NamedPipeTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ferrow::recovery
