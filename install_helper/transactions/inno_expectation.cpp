#include "install_helper/transactions/inno_expectation.hpp"

#include "install_helper/transactions/windows_path_text.hpp"

#include <algorithm>
#include <cctype>

namespace ferrow::transactions {
namespace {

using runtime::internal::JsonValue;

[[noreturn]] void innoFail(const std::string& message) { throw WindowsInnoPolicyError(message); }

bool isInnoSeparator(char c) { return c == '\\' || c == '/'; }

bool hasForbiddenInnoCharacter(std::string_view name, std::string_view forbidden) {
  return name.find_first_of(forbidden) != std::string_view::npos;
}

bool endsInDotOrSpace(std::string_view name) { return !name.empty() && (name.back() == '.' || name.back() == ' '); }

bool isWindowsAbsolute(std::string_view path) {
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     isInnoSeparator(path[2]);
  const bool rootName = path.size() >= 2 && isInnoSeparator(path[0]) && isInnoSeparator(path[1]);
  return drive || rootName;
}

// True when every element after the root is a plain name: no ".", "..", or empty element
// (a final separator is kept by the normal form, so it is allowed).
bool isLexicallyNormal(std::string_view rest, bool separatorsMayBeBackslash, bool trailingAllowed = false) {
  if (rest.empty()) return true;
  if (trailingAllowed && isInnoSeparator(rest.back()) && (separatorsMayBeBackslash || rest.back() == '/')) {
    rest.remove_suffix(1);
    if (rest.empty()) return false;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = separatorsMayBeBackslash ? rest.find_first_of("\\/", start) : rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string relativeWithSeparator(std::string_view relative, char separator) {
  std::string out(relative);
  for (char& c : out) {
    if (isInnoSeparator(c)) c = separator;
  }
  return out;
}

}  // namespace

const std::vector<std::string>& innoSwitchSet() {
  static const std::vector<std::string> kSwitches{"/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS", "/NOCANCEL",
                                                  "/NORESTART",         "/SILENT",                 "/SP-",
                                                  "/SUPPRESSMSGBOXES",  "/VERYSILENT"};
  return kSwitches;
}

bool isInnoSilentMode(std::string_view argument) { return argument == "/SILENT" || argument == "/VERYSILENT"; }

bool isValidInnoLeafName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && !hasForbiddenInnoCharacter(name, "\\/:*?\"<>|") &&
         !endsInDotOrSpace(name) && name.find('\0') == std::string_view::npos;
}

bool isValidInnoExecutableRelativePath(std::string_view path) {
  if (path.empty() || isWindowsAbsolute(path) || path.find('\0') != std::string_view::npos) return false;
  // A single leading separator is a root without a name: not absolute, but validate() finds
  // that it leaves the install directory.
  const std::string_view rest = isInnoSeparator(path.front()) ? path.substr(1) : path;
  if (rest.empty() || !isLexicallyNormal(rest, true)) return false;
  std::size_t start = 0;
  std::string_view last;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    last = rest.substr(start, end - start);
    if (hasForbiddenInnoCharacter(last, ":*?\"<>|") || endsInDotOrSpace(last)) return false;
    start = end + 1;
  }
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return lowerAscii(last.substr(dot)) == ".exe";
}

std::string decodeInnoDescriptorString(std::string_view text) {
  if (text.empty()) innoFail("Inno descriptor string is empty");
  std::u16string wide;
  try {
    wide = utf8ToWide(text);
  } catch (const std::exception&) {
    innoFail("Inno descriptor string is not UTF-8");
  }
  if (wideToUtf8(wide).size() != text.size()) innoFail("Inno descriptor UTF-8 conversion failed");
  return std::string(text);
}

std::string normalizeInnoSha256(std::string_view text) {
  if (text.size() != 64 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    innoFail("Inno signer certificate SHA-256 is invalid");
  }
  return lowerAscii(text);
}

WindowsInnoInstallBlock parseInnoExpectation(const runtime::internal::ReleaseDescriptorRecord& descriptor) {
  const JsonValue& install = descriptor.install;
  if (descriptor.platform != "windows" || descriptor.artifact.kind != "innoInstaller" ||
      install.at("strategy").asString() != "innoInstaller") {
    innoFail("signed descriptor is not a Windows Inno installer");
  }
  const JsonValue& inno = install.at("inno");
  inno.asObject();
  WindowsInnoInstallBlock block;
  block.inheritInstallDirectory = inno.at("inheritInstallDirectory").asBool();
  block.relaunchAfterInstall = inno.at("relaunchAfterInstall").asBool();
  block.installedExecutableRelativePath = decodeInnoDescriptorString(inno.at("installedExecutableRelativePath").asString());
  block.installedExecutableSha256 = normalizeInnoSha256(inno.at("installedExecutableSha256").asString());
  block.logFileName = decodeInnoDescriptorString(inno.at("logFileName").asString());
  if (!block.inheritInstallDirectory || !isValidInnoExecutableRelativePath(block.installedExecutableRelativePath) ||
      !isValidInnoLeafName(block.logFileName) || inno.at("requiresElevation").asString() != "always") {
    innoFail("Inno descriptor does not require protected helper authority");
  }
  const JsonValue& authenticode = inno.at("authenticode");
  if (!authenticode.at("required").asBool()) innoFail("protected Inno handoff requires Authenticode");
  const JsonValue* thumbprints = authenticode.find("sha256Thumbprints");
  if (thumbprints == nullptr || thumbprints->asArray().empty()) {
    innoFail("protected Inno handoff requires a signer certificate allowlist");
  }
  for (const JsonValue& entry : thumbprints->asArray()) {
    const std::string digest = normalizeInnoSha256(entry.asString());
    if (std::find(block.sha256Thumbprints.begin(), block.sha256Thumbprints.end(), digest) !=
        block.sha256Thumbprints.end()) {
      innoFail("duplicate Inno signer certificate SHA-256");
    }
    block.sha256Thumbprints.push_back(digest);
  }
  const auto& arguments = inno.at("silentArgs").asArray();
  if (arguments.empty()) innoFail("Inno handoff must be silent and suppress automatic restart");
  bool silent = false;
  bool noRestart = false;
  for (const JsonValue& entry : arguments) {
    const std::string& argument = entry.asString();
    const auto& known = innoSwitchSet();
    if (std::find(known.begin(), known.end(), argument) == known.end() ||
        std::find(block.silentArgs.begin(), block.silentArgs.end(), argument) != block.silentArgs.end()) {
      innoFail("signed Inno argument vector is not fixed and safe");
    }
    if (isInnoSilentMode(argument)) {
      if (silent) innoFail("multiple Inno silent modes are rejected");
      silent = true;
    }
    noRestart = noRestart || argument == "/NORESTART";
    block.silentArgs.push_back(decodeInnoDescriptorString(argument));
  }
  if (!silent || !noRestart) innoFail("Inno handoff must be silent and suppress automatic restart");
  return block;
}

std::string WindowsInnoExpectation::installedExecutablePath(InnoPathRules rules) const {
  const char separator = rules == InnoPathRules::windows ? '\\' : '/';
  return installDirectory + separator + relativeWithSeparator(install.installedExecutableRelativePath, separator);
}

void WindowsInnoExpectation::validate(InnoPathRules rules) const {
  const bool windows = rules == InnoPathRules::windows;
  const char separator = windows ? '\\' : '/';
  bool directoryNormal = false;
  if (windows) {
    const bool drive = isWindowsAbsolute(installDirectory) && !isInnoSeparator(installDirectory[0]);
    directoryNormal = drive && isLexicallyNormal(std::string_view(installDirectory).substr(3), true, true);
    // A drive root is normal as written ("C:\"); anything else must not end in a separator.
    if (drive && installDirectory.size() == 3) directoryNormal = true;
  } else {
    directoryNormal = !installDirectory.empty() && installDirectory.front() == '/' &&
                      (installDirectory == "/" || isLexicallyNormal(std::string_view(installDirectory).substr(1), false, true));
  }
  const std::string& relative = install.installedExecutableRelativePath;
  const bool valid = !installerPath.empty() && installerSha256.size() == 64 && !packageId.empty() && !version.empty() &&
                     buildNumber >= 0 && directoryNormal && isValidInnoExecutableRelativePath(relative) &&
                     install.installedExecutableSha256.size() == 64 && !install.sha256Thumbprints.empty();
  if (!valid) innoFail("protected Inno expectation is invalid");
  // The joined path; a relative path with a leading separator replaces the directory's path.
  const std::string tail = relativeWithSeparator(relative, separator);
  std::string joined;
  if (tail.front() == separator) {
    joined = windows ? installDirectory.substr(0, 2) + tail : tail;
  } else {
    joined = installDirectory + separator + tail;
  }
  // The normal form of the joined path has one separator between elements.
  std::string collapsed;
  for (char c : joined) {
    if (c == separator && !collapsed.empty() && collapsed.back() == separator &&
        !(windows && collapsed.size() == 1)) {
      continue;
    }
    collapsed.push_back(c);
  }
  joined = std::move(collapsed);
  const std::string prefix = installDirectory + separator;
  const bool inside = joined.size() > prefix.size() &&
                      (windows ? lowerAscii(joined.substr(0, prefix.size())) == lowerAscii(prefix)
                               : joined.compare(0, prefix.size(), prefix) == 0);
  if (!inside) innoFail("protected Inno executable escapes install root");
}

}  // namespace ferrow::transactions
