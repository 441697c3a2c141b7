#include "app/toolchain/request_body_framer.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RequestBodyFramer::RequestBodyFramer(RequestBodyFraming framing) {
  switch (framing.kind) {
    case RequestBodyFraming::Kind::none:
      state_ = State::done;
      break;
    case RequestBodyFraming::Kind::length:
      remaining_ = framing.length;
      state_ = remaining_ == 0 ? State::done : State::data;
      break;
    case RequestBodyFraming::Kind::chunked:
      state_ = State::size;
      break;
  }
  chunked_ = framing.kind == RequestBodyFraming::Kind::chunked;
}

std::size_t RequestBodyFramer::take(std::string_view bytes) {
  std::size_t i = 0;
  auto fail = [this](const char* problem) {
    state_ = State::done;
    throw platform::FormatError(std::string("chunked request body: ") + problem);
  };
  auto lineByte = [&] {
    if (++lineLength_ > kMaxLineLength) fail("line too long");
  };
  while (i < bytes.size() && state_ != State::done) {
    const char c = bytes[i];
    switch (state_) {
      case State::data: {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size() - i));
        i += n;
        remaining_ -= n;
        if (remaining_ == 0) state_ = chunked_ ? State::dataCr : State::done;
        continue;
      }
      case State::size: {
        const int digit = hexValue(c);
        if (digit >= 0) {
          if (++sizeDigits_ > 15) fail("chunk size too large");
          remaining_ = remaining_ * 16 + static_cast<std::uint64_t>(digit);
        } else if (sizeDigits_ == 0) {
          fail("chunk size expected");
        } else if (c == ';') {
          state_ = State::extension;
          lineLength_ = 0;
        } else if (c == '\r') {
          state_ = State::sizeEnd;
        } else {
          fail("invalid chunk size");
        }
        break;
      }
      case State::extension:
        if (c == '\r') {
          state_ = State::sizeEnd;
        } else if (c == '\n' || c == '\0') {
          fail("invalid chunk extension");
        } else {
          lineByte();
        }
        break;
      case State::sizeEnd:
        if (c != '\n') fail("line feed expected");
        sizeDigits_ = 0;
        if (remaining_ == 0) {
          state_ = State::trailerStart;
        } else {
          state_ = State::data;
        }
        break;
      case State::dataCr:
        if (c != '\r') fail("chunk data longer than its size");
        state_ = State::dataLf;
        break;
      case State::dataLf:
        if (c != '\n') fail("line feed expected");
        state_ = State::size;
        break;
      case State::trailerStart:
        lineLength_ = 0;
        if (c == '\r') {
          state_ = State::finalLf;
        } else if (c == '\n' || c == '\0') {
          fail("invalid trailer line");
        } else {
          state_ = State::trailer;
          lineByte();
        }
        break;
      case State::trailer:
        if (c == '\r') {
          state_ = State::trailerEnd;
        } else if (c == '\n' || c == '\0') {
          fail("invalid trailer line");
        } else {
          lineByte();
        }
        break;
      case State::trailerEnd:
        if (c != '\n') fail("line feed expected");
        state_ = State::trailerStart;
        break;
      case State::finalLf:
        if (c != '\n') fail("line feed expected");
        state_ = State::done;
        break;
      case State::done:
        break;
    }
    ++i;
  }
  return i;
}

}  // namespace tarvik
