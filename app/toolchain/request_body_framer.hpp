#pragma once

#include "app/toolchain/proxy_request_head.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvik {

/// Follows the body of one plain request through its framing, so that the proxy passes
/// on exactly that body and nothing the client sends after it. The chunked coding is read
/// strictly: hexadecimal sizes, lines ended by CR LF, extensions and trailer lines of at
/// most `kMaxLineLength` bytes.
class RequestBodyFramer {
 public:
  static constexpr std::size_t kMaxLineLength = 4096;

  explicit RequestBodyFramer(RequestBodyFraming framing);

  /// How many bytes at the start of `bytes` belong to the body: all of them while it goes
  /// on, fewer when it ends among them, none once it has ended. Throws `FormatError` when
  /// the chunked framing is broken; the framer is then finished.
  std::size_t take(std::string_view bytes);

  bool finished() const { return state_ == State::done; }

 private:
  enum class State { size, extension, sizeEnd, data, dataCr, dataLf, trailerStart, trailer, trailerEnd, finalLf, done };
  State state_;
  std::uint64_t remaining_ = 0;
  std::size_t sizeDigits_ = 0;
  std::size_t lineLength_ = 0;
  bool chunked_ = false;
};

}  // namespace tarvik
