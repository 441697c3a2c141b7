#pragma once

#include <string_view>

namespace tarvik {

/// `text` without leading and trailing blanks.
std::string_view trimBlanks(std::string_view text);

/// An address of the form "local@domain.tld": one "@", no blanks, and a dot inside the
/// part after the "@".
bool isPlausibleEmailAddress(std::string_view address);

}  // namespace tarvik
