#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::installer {

class InstallerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The switches the hand-off passes: the fixed silent set, "/DIR=" and "/LOG=" with
/// absolute paths. Anything else is refused.
struct InstallerArguments {
  std::vector<std::string> switches;
  std::string directory;
  std::string log;
  bool operator==(const InstallerArguments&) const = default;
};

InstallerArguments parseInstallerArguments(std::span<const std::string> arguments);

/// What the payload says it is: "tarvik-install.json" at its root, canonical JSON of
/// {"buildNumber": integer, "packageId": text, "version": text}.
struct InstallerManifest {
  std::string packageId;
  std::string version;
  std::int64_t buildNumber = 0;
  bool operator==(const InstallerManifest&) const = default;
};

inline constexpr std::string_view kInstallerPayloadMagic = "TARVIKPL";
inline constexpr const char* kInstallerManifestName = "tarvik-install.json";

/// The installer file: the program, the payload ZIP, its length as 8 bytes little-endian
/// and the magic. The file's signature then covers the payload too.
std::string appendInstallerPayload(std::string_view program, std::string_view payloadZip);

/// Installs the payload of the file `self` into the directory of the arguments (replacing
/// what is there), writes the installed-application record into `recordsDirectory` and a
/// log to the "/LOG=" file. Returns the exit code: 0 when installed, 1 otherwise.
int installPayload(const InstallerArguments& arguments, const std::string& self,
                   const std::filesystem::path& recordsDirectory);

/// The program's entry: parses, installs, and answers 2 for refused arguments.
int runTarvikInstaller(std::span<const std::string> arguments, const std::string& self);

}  // namespace ferrow::installer
