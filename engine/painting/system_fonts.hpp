#pragma once

namespace tarvik::engine {

/// Reads the installed fonts again when fontconfig's folders or configuration changed
/// since the last look, keeping the program's own fonts, and drops the cached layouts.
/// Returns whether anything changed: laid-out text must then be laid out again.
bool reloadSystemFonts();

}  // namespace tarvik::engine
