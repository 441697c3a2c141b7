#pragma once

namespace tarvik::kit {

/// Registers the bundled fonts with the text layer and maps the kit's font asset names to
/// them: "packages/kuvo_widgets/GeistMono" to Geist Mono, "packages/kuvo_widgets/GeistSans"
/// to Pretendard (the program bundles no Geist Sans). Hangul that a family lacks falls back
/// to Nanum through the text layer's own fallbacks. Safe to call any number of times.
void ensureKitFontsRegistered();

}  // namespace tarvik::kit
