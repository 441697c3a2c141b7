#pragma once

#include <string>
#include <string_view>

namespace ferrow::transactions {

/// Accepts one path component: not empty, not "." or "..", none of \ / : * ? " < > | or
/// NUL, and no final full stop or space. Device names and control characters pass.
/// Throws `invalidData` otherwise.
void requireSingleWindowsComponent(std::string_view name);
bool isSingleWindowsComponent(std::string_view name);

/// Strict conversions between UTF-8 and UTF-16: overlong forms, surrogates encoded in
/// UTF-8, unpaired surrogates and the empty string are refused (`invalidData`).
std::u16string utf8ToWide(std::string_view text);
std::string wideToUtf8(std::u16string_view text);

}  // namespace ferrow::transactions
