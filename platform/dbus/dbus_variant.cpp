#include "platform/dbus/dbus_variant.hpp"

#include <glib.h>

#include <utility>

namespace tarvik::platform {

DbusVariant DbusVariant::adopt(GVariant* value) {
  if (value && g_variant_is_floating(value)) g_variant_ref_sink(value);
  return DbusVariant(value);
}

DbusVariant DbusVariant::share(GVariant* value) { return DbusVariant(value ? g_variant_ref_sink(value) : nullptr); }

DbusVariant::DbusVariant(const DbusVariant& other) : value_(other.value_ ? g_variant_ref(other.value_) : nullptr) {}

DbusVariant::DbusVariant(DbusVariant&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

DbusVariant& DbusVariant::operator=(const DbusVariant& other) {
  if (this != &other) *this = DbusVariant(other);
  return *this;
}

DbusVariant& DbusVariant::operator=(DbusVariant&& other) noexcept {
  if (this != &other) {
    if (value_) g_variant_unref(value_);
    value_ = std::exchange(other.value_, nullptr);
  }
  return *this;
}

DbusVariant::~DbusVariant() {
  if (value_) g_variant_unref(value_);
}

std::string DbusVariant::print() const {
  if (!value_) return {};
  gchar* text = g_variant_print(value_, TRUE);
  std::string out(text);
  g_free(text);
  return out;
}

bool operator==(const DbusVariant& a, const DbusVariant& b) {
  if (!a.value_ || !b.value_) return a.value_ == b.value_;
  return g_variant_equal(a.value_, b.value_);
}

}  // namespace tarvik::platform
