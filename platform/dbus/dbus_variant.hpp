#pragma once

#include <string>

typedef struct _GVariant GVariant;

namespace tarvik::platform {

/// One reference to a GLib variant (a D-Bus value), or nothing. Copies share the value;
/// equality compares the values. Loop thread or not, it carries no other state.
class DbusVariant {
 public:
  DbusVariant() = default;
  /// Takes over `value`: sinks a floating reference, keeps a full one as its own.
  static DbusVariant adopt(GVariant* value);
  /// Adds a reference of its own to `value` (sinking it when floating).
  static DbusVariant share(GVariant* value);

  DbusVariant(const DbusVariant& other);
  DbusVariant(DbusVariant&& other) noexcept;
  DbusVariant& operator=(const DbusVariant& other);
  DbusVariant& operator=(DbusVariant&& other) noexcept;
  ~DbusVariant();

  GVariant* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  /// GLib's text form ("(uint32 1, @a{sv} {})"), for logs and test failures; "" when empty.
  std::string print() const;

  friend bool operator==(const DbusVariant& a, const DbusVariant& b);

 private:
  explicit DbusVariant(GVariant* value) : value_(value) {}
  GVariant* value_ = nullptr;
};

}  // namespace tarvik::platform
