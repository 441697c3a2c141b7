#pragma once

#include <map>
#include <string>

namespace tarvik::devcloud {

/// The page devcloud shows for a built revision of a customer's app, made from the
/// revision's files, since it cannot run the app itself: the app's name, the revision's
/// label, the texts the app's Dart code shows (`Text('...')`), the requests recorded in
/// "lib/requests.md", and as its accent the first `Color(0xAARRGGBB)` of the code (a blue
/// without one). The files come from the builder, so everything taken from them is
/// escaped, and the page has no scripts.
std::string revisionPreviewPage(const std::string& appName, const std::string& label,
                                const std::map<std::string, std::string>& files);

}  // namespace tarvik::devcloud
