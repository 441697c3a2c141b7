#include "app/design/components/util/animated_value_builder.hpp"

#include <cxxabi.h>

#include <cstdlib>

namespace tarvik::kit::animated_value_detail {

std::string typeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return name;
}

}  // namespace tarvik::kit::animated_value_detail
