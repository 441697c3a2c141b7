#pragma once

#include <filesystem>
#include <string_view>

namespace tarvik {

/// Replaces the file `name` in an agent-team folder with `text` through
/// `platform::atomicReplace`: the folder and its parents are made first, the bytes go to a
/// temporary file of this write's own (writes of one file that overlap never share one),
/// a new file is private to the user (0600) and an existing one keeps its mode, and a
/// reader or a crash sees the old file or the new one whole. A leftover "<name>.tmp",
/// the one name every write used before, is removed first; while something that is not a
/// file holds that name the write fails and the old file stays. Blocking: call it off the
/// loop. File-system failures throw `std::filesystem::filesystem_error`.
void replaceTeamStorageFile(const std::filesystem::path& folder, std::string_view name, std::string_view text);

}  // namespace tarvik
