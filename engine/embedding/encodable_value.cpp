#include "engine/embedding/encodable_value.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/overloaded.hpp"

#include <sstream>

namespace tarvik::engine {

std::int64_t EncodableValue::longValue() const {
  if (auto* i = std::get_if<std::int32_t>(this)) return *i;
  if (auto* l = std::get_if<std::int64_t>(this)) return *l;
  throw platform::ArgumentError("value", "not an integer", describe(*this));
}

namespace {

template <class T>
int compareScalar(const T& a, const T& b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

template <class T, class Cmp>
int compareRange(const T& a, const T& b, Cmp cmp) {
  auto i = a.begin();
  auto j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    if (int c = cmp(*i, *j)) return c;
  }
  if (i == a.end() && j == b.end()) return 0;
  return i == a.end() ? -1 : 1;
}

}  // namespace

int EncodableValue::compare(const EncodableValue& a, const EncodableValue& b) {
  if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
  return std::visit(
      [&](const auto& x) -> int {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.base());
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return compareRange(x, y, [](const EncodableValue& p, const EncodableValue& q) { return compare(p, q); });
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return compareRange(x, y, [](const auto& p, const auto& q) {
            if (int c = compare(p.first, q.first)) return c;
            return compare(p.second, q.second);
          });
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> || std::is_same_v<T, std::vector<std::int32_t>> ||
                             std::is_same_v<T, std::vector<std::int64_t>> || std::is_same_v<T, std::vector<double>>) {
          return compareRange(x, y, [](const auto& p, const auto& q) { return compareScalar(p, q); });
        } else {
          return compareScalar(x, y);
        }
      },
      a.base());
}

namespace {
template <class T>
void list(std::ostream& os, const std::vector<T>& v) {
  os << '[';
  for (std::size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << +v[i];
  os << ']';
}
void write(std::ostream& os, const EncodableValue& value) {
  std::visit(platform::Overloaded{
                 [&](std::monostate) { os << "null"; },
                 [&](bool b) { os << (b ? "true" : "false"); },
                 [&](std::int32_t i) { os << i; },
                 [&](std::int64_t i) { os << i; },
                 [&](double d) { os << d; },
                 [&](const std::string& s) { os << '"' << s << '"'; },
                 [&](const std::vector<std::uint8_t>& v) { list(os, v); },
                 [&](const std::vector<std::int32_t>& v) { list(os, v); },
                 [&](const std::vector<std::int64_t>& v) { list(os, v); },
                 [&](const std::vector<double>& v) { list(os, v); },
                 [&](const EncodableList& l) {
                   os << '[';
                   for (std::size_t i = 0; i < l.size(); ++i) {
                     if (i) os << ", ";
                     write(os, l[i]);
                   }
                   os << ']';
                 },
                 [&](const EncodableMap& m) {
                   os << '{';
                   bool first = true;
                   for (const auto& [k, v] : m) {
                     if (!first) os << ", ";
                     first = false;
                     write(os, k);
                     os << ": ";
                     write(os, v);
                   }
                   os << '}';
                 },
             },
             value.base());
}
}  // namespace

std::string describe(const EncodableValue& value) {
  std::ostringstream os;
  write(os, value);
  return os.str();
}

}  // namespace tarvik::engine
