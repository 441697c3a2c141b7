#pragma once

#include <string>
#include <string_view>

namespace tarvik::engine {

/// Makes `alias` stand for the registered family `family` wherever a text style names it
/// (as its family or a fallback). Registering the same alias again replaces its family.
void registerFontFamilyAlias(std::string_view alias, std::string_view family);

/// The family `name` stands for: its alias target, else `name` itself.
std::string resolveFontFamily(std::string_view name);

}  // namespace tarvik::engine
