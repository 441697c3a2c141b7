#include "engine/embedding/standard_codec.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/overloaded.hpp"
#include "platform/text/utf8.hpp"

#include <bit>
#include <cstring>

namespace tarvik::engine {

namespace {

static_assert(std::endian::native == std::endian::little, "the codec writes the machine's little-endian bytes");

enum Type : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
};

class Writer {
 public:
  std::vector<std::uint8_t> out;

  void byte(std::uint8_t b) { out.push_back(b); }
  template <class T>
  void raw(const T& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
  }
  void size(std::size_t n) {
    if (n < 254) {
      byte(std::uint8_t(n));
    } else if (n <= 0xffff) {
      byte(254);
      raw(std::uint16_t(n));
    } else {
      if (n > 0xffffffffu) throw platform::ArgumentError("value", "too large for the standard codec");
      byte(255);
      raw(std::uint32_t(n));
    }
  }
  void align(std::size_t a) {
    while (out.size() % a != 0) byte(0);
  }
  template <class T>
  void numbers(const std::vector<T>& v) {
    size(v.size());
    align(sizeof(T));
    if (!v.empty()) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
      out.insert(out.end(), p, p + v.size() * sizeof(T));
    }
  }

  void value(const EncodableValue& v) {
    std::visit(platform::Overloaded{
                   [&](std::monostate) { byte(kNull); },
                   [&](bool b) { byte(b ? kTrue : kFalse); },
                   [&](std::int32_t i) {
                     byte(kInt32);
                     raw(i);
                   },
                   [&](std::int64_t i) {
                     byte(kInt64);
                     raw(i);
                   },
                   [&](double d) {
                     byte(kFloat64);
                     align(8);
                     raw(d);
                   },
                   [&](const std::string& s) {
                     byte(kString);
                     size(s.size());
                     out.insert(out.end(), s.begin(), s.end());
                   },
                   [&](const std::vector<std::uint8_t>& l) {
                     byte(kUint8List);
                     numbers(l);
                   },
                   [&](const std::vector<std::int32_t>& l) {
                     byte(kInt32List);
                     numbers(l);
                   },
                   [&](const std::vector<std::int64_t>& l) {
                     byte(kInt64List);
                     numbers(l);
                   },
                   [&](const std::vector<double>& l) {
                     byte(kFloat64List);
                     numbers(l);
                   },
                   [&](const EncodableList& l) {
                     byte(kList);
                     size(l.size());
                     for (const auto& e : l) value(e);
                   },
                   [&](const EncodableMap& m) {
                     byte(kMap);
                     size(m.size());
                     for (const auto& [k, e] : m) {
                       value(k);
                       value(e);
                     }
                   },
               },
               v.base());
  }
};

[[noreturn]] void malformed(const std::string& what) { throw platform::FormatError("malformed message: " + what); }

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

  bool atEnd() const { return pos_ == in_.size(); }
  std::size_t remaining() const { return in_.size() - pos_; }

  std::uint8_t byte() {
    need(1, "a type byte or value");
    return in_[pos_++];
  }
  template <class T>
  T raw(const char* what) {
    need(sizeof(T), what);
    T v;
    std::memcpy(&v, in_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::size_t size() {
    const std::uint8_t b = byte();
    if (b < 254) return b;
    if (b == 254) return raw<std::uint16_t>("a two-byte size");
    return raw<std::uint32_t>("a four-byte size");
  }
  void align(std::size_t a) {
    const std::size_t pad = (a - pos_ % a) % a;
    need(pad, "alignment padding");
    pos_ += pad;
  }
  template <class T>
  std::vector<T> numbers(const char* what) {
    const std::size_t n = size();
    align(sizeof(T));
    // Check against what is left before allocating: a size field cannot make us reserve
    // more than the message holds.
    if (n > remaining() / sizeof(T)) malformed(std::string(what) + " longer than the message");
    std::vector<T> v(n);
    if (n) std::memcpy(v.data(), in_.data() + pos_, n * sizeof(T));
    pos_ += n * sizeof(T);
    return v;
  }

  EncodableValue value(int depth) {
    if (depth > StandardMessageCodec::kMaxDepth) malformed("nested too deeply");
    const std::uint8_t type = byte();
    switch (type) {
      case kNull: return EncodableValue();
      case kTrue: return EncodableValue(true);
      case kFalse: return EncodableValue(false);
      case kInt32: return EncodableValue(raw<std::int32_t>("an int32"));
      case kInt64: return EncodableValue(raw<std::int64_t>("an int64"));
      case kFloat64:
        align(8);
        return EncodableValue(raw<double>("a float64"));
      case kString: {
        const std::size_t n = size();
        if (n > remaining()) malformed("a string longer than the message");
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), n);
        pos_ += n;
        if (!platform::isValidUtf8(s)) malformed("a string that is not valid UTF-8");
        return EncodableValue(std::move(s));
      }
      case kUint8List: return EncodableValue(numbers<std::uint8_t>("a byte list"));
      case kInt32List: return EncodableValue(numbers<std::int32_t>("an int32 list"));
      case kInt64List: return EncodableValue(numbers<std::int64_t>("an int64 list"));
      case kFloat64List: return EncodableValue(numbers<double>("a float64 list"));
      case kList: {
        const std::size_t n = size();
        if (n > remaining()) malformed("a list longer than the message");  // each element takes a byte
        EncodableList l;
        l.reserve(n);
        for (std::size_t i = 0; i < n; ++i) l.push_back(value(depth + 1));
        return EncodableValue(std::move(l));
      }
      case kMap: {
        const std::size_t n = size();
        if (n > remaining() / 2) malformed("a map longer than the message");
        EncodableMap m;
        for (std::size_t i = 0; i < n; ++i) {
          EncodableValue k = value(depth + 1);
          EncodableValue v = value(depth + 1);
          m.insert_or_assign(std::move(k), std::move(v));
        }
        return EncodableValue(std::move(m));
      }
      default: malformed("unknown type " + std::to_string(type));
    }
  }

 private:
  void need(std::size_t n, const char* what) {
    if (n > remaining()) malformed(std::string("truncated in ") + what);
  }
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::uint8_t> StandardMessageCodec::encode(const EncodableValue& value) {
  Writer w;
  w.value(value);
  return std::move(w.out);
}

EncodableValue StandardMessageCodec::decode(std::span<const std::uint8_t> message) {
  Reader r(message);
  EncodableValue v = r.value(0);
  if (!r.atEnd()) malformed("bytes after the value");
  return v;
}

std::vector<std::uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
  Writer w;
  w.value(EncodableValue(call.method));
  w.value(call.arguments);
  return std::move(w.out);
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const std::uint8_t> message) {
  Reader r(message);
  EncodableValue method = r.value(0);
  auto* name = std::get_if<std::string>(&method);
  if (!name) malformed("a method call whose method name is not a string");
  MethodCall call{std::move(*name), r.value(0)};
  if (!r.atEnd()) malformed("bytes after the method call");
  return call;
}

std::vector<std::uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& value) {
  Writer w;
  w.byte(0);
  w.value(value);
  return std::move(w.out);
}

std::vector<std::uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                                                   const std::optional<std::string>& message,
                                                                   const EncodableValue& details) {
  Writer w;
  w.byte(1);
  w.value(EncodableValue(code));
  w.value(message ? EncodableValue(*message) : EncodableValue());
  w.value(details);
  return std::move(w.out);
}

MethodEnvelope StandardMethodCodec::decodeEnvelope(std::span<const std::uint8_t> envelope) {
  Reader r(envelope);
  const std::uint8_t flag = r.byte();
  if (flag == 0) {
    MethodSuccess s{r.value(0)};
    if (!r.atEnd()) malformed("bytes after the reply");
    return s;
  }
  if (flag != 1) malformed("an envelope that is neither success nor error");
  EncodableValue code = r.value(0);
  EncodableValue message = r.value(0);
  EncodableValue details = r.value(0);
  auto* codeText = std::get_if<std::string>(&code);
  if (!codeText) malformed("an error reply whose code is not a string");
  MethodError e{std::move(*codeText), std::nullopt, std::move(details)};
  if (auto* m = std::get_if<std::string>(&message)) {
    e.message = std::move(*m);
  } else if (!message.isNull()) {
    malformed("an error reply whose message is neither a string nor null");
  }
  // A stack trace may follow (a string or null); it is read and dropped.
  if (!r.atEnd()) {
    EncodableValue trace = r.value(0);
    if (!trace.isNull() && !std::holds_alternative<std::string>(trace)) malformed("an error reply with a bad stack trace");
  }
  if (!r.atEnd()) malformed("bytes after the reply");
  return e;
}

}  // namespace tarvik::engine
