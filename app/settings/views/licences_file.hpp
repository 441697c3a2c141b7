#pragma once

#include "app/settings/views/licences_dialog.hpp"

#include <filesystem>
#include <string_view>

namespace tarvik {

/// The licence entries of the text the build writes beside the program
/// (scripts/collect-licences): entries separated by a form-feed line, each naming its
/// package on its first line; the rest is its licence, in paragraphs split at blank lines.
std::vector<TarvikLicenseEntry> parseLicencesText(std::string_view text);

/// A licence source reading `file` off the loop each time it is asked. A file that cannot
/// be read fails the load (the dialog offers a retry).
TarvikLicenseSource licencesFromFile(std::filesystem::path file);

/// The licences file the build puts beside the running program.
std::filesystem::path licencesBesideProgram();

}  // namespace tarvik
