#pragma once

#include "app/language/lsp_message.hpp"
#include "platform/base/errors.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The byte stream of a server broke its framing: the connection cannot be followed any
/// further. Carries the messages that were complete before the fault, in order.
class LspProtocolError : public platform::FormatError {
 public:
  LspProtocolError(std::string message, std::vector<LspMessage> decodedBefore)
      : platform::FormatError(std::move(message)), decodedBefore_(std::move(decodedBefore)) {}
  const std::vector<LspMessage>& decodedBefore() const { return decodedBefore_; }

 private:
  std::vector<LspMessage> decodedBefore_;
};

/// The base framing of the language server protocol: a header block ("Content-Length: N"),
/// an empty line, and N bytes of UTF-8 JSON. One decoder follows one incoming byte stream
/// for the whole life of a connection: `frame` cuts the bodies out, `parse` reads one
/// (anywhere, also on another thread), `decode` does both.
///
/// Malformed frames do not stop the stream: a frame whose body is not a JSON object is
/// dropped, and so is a header block without a usable length (none, or not a decimal
/// number), alone, the bytes after it starting the next frame. A length above
/// `kMaxContentLength`, or a header longer than `kMaxHeaderLength` however its bytes are
/// split into chunks, ends the connection: that is the fault `frame` reports (an
/// `LspProtocolError` from `decode`), and the decoder refuses every later chunk with it.
class LspMessageDecoder {
 public:
  static constexpr std::size_t kMaxContentLength = 64 * 1024 * 1024;
  static constexpr std::size_t kMaxHeaderLength = 64 * 1024;

  /// The frame of one message: a single "Content-Length" header and the compact JSON.
  static std::string encode(const Json& message);

  /// What one chunk completed: the bodies of its whole frames, in arrival order, and the
  /// fault that ended the stream after them, if any.
  struct Frames {
    std::vector<std::string> bodies;
    std::optional<std::string> fault;
  };

  /// Appends `chunk` and cuts out the bodies of the frames it completed, without reading
  /// them. Bytes of an incomplete frame wait for the next call. Once a fault was reported,
  /// every later chunk reports it again.
  Frames frame(std::string_view chunk);

  /// A body as a message; none when it is not UTF-8 JSON text of an object. Touches no
  /// decoder state, so a large body can be read on another thread.
  static std::optional<LspMessage> parse(std::string_view body);

  /// `frame`, then `parse` of each body: the messages completed by `chunk`, in arrival
  /// order. A fault throws `LspProtocolError` carrying the messages before it.
  std::vector<LspMessage> decode(std::string_view chunk);

  /// Bytes received and not yet consumed.
  std::size_t buffered() const { return buffer_.size() - consumed_; }

 private:
  std::string buffer_;
  std::size_t consumed_ = 0;
  std::string failure_;
};

}  // namespace tarvik
