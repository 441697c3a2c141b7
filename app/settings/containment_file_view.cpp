#include "app/settings/containment_file_view.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 7> kSystemFolders{"/usr",   "/bin",   "/sbin",  "/lib",
                                                         "/lib32", "/lib64", "/libx32"};

// Files and folders of /etc that hold the machine's secrets. An ordinary user
// cannot read most of them anyway; an agent started by root could, as the
// owner, even without capabilities.
constexpr std::array<std::string_view, 7> kEtcSecretFiles{"/etc/shadow",          "/etc/shadow-", "/etc/gshadow",
                                                          "/etc/gshadow-",        "/etc/sudoers", "/etc/krb5.keytab",
                                                          "/etc/security/opasswd"};
constexpr std::array<std::string_view, 5> kEtcSecretFolders{"/etc/ssh", "/etc/sudoers.d", "/etc/ssl/private",
                                                            "/etc/NetworkManager/system-connections", "/etc/wireguard"};

// How many entries of a PATH folder in the home are looked at for links into
// the folder's own tree: enough for a person's own bin folder, bounded for a
// folder that is not one.
constexpr int kLinksLookedAt = 2000;

bool isWithin(const fs::path& path, const fs::path& root) {
  const auto& p = path.native();
  const auto& r = root.native();
  if (r == "/") return true;
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

struct FileKind {
  bool exists = false;
  bool link = false;
  bool folder = false;
};

FileKind kindOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, S_ISLNK(st.st_mode), S_ISDIR(st.st_mode)};
}

/// The argument list under construction, with the folders shown so far, so that
/// nothing is bound twice or below a folder already shown.
class ViewBuilder {
 public:
  explicit ViewBuilder(fs::path home) : home_(std::move(home)) {}

  std::vector<std::string> take() { return std::move(arguments_); }

  bool covered(const fs::path& path) const {
    return std::any_of(shown_.begin(), shown_.end(), [&](const fs::path& root) { return isWithin(path, root); });
  }

  void add(std::initializer_list<std::string_view> words) {
    for (auto word : words) arguments_.emplace_back(word);
  }

  void readOnly(const fs::path& source, const fs::path& target) {
    add({"--ro-bind", source.native(), target.native()});
    shown_.push_back(target);
  }
  void link(const fs::path& target, const fs::path& path) {
    add({"--symlink", target.native(), path.native()});
    shown_.push_back(path);
  }
  void writable(const fs::path& source, const fs::path& target) { add({"--bind", source.native(), target.native()}); }

  /// A folder of the host shown read-only at the same place, unless it shows
  /// the home or more, or is already shown.
  void showFolder(const fs::path& folder) {
    if (folder.empty() || !folder.is_absolute() || covered(folder)) return;
    if (!home_.empty() && isWithin(home_, folder)) return;
    std::error_code error;
    const auto real = fs::canonical(folder, error);
    if (error || !fs::is_directory(real, error)) return;
    if (!home_.empty() && isWithin(home_, real)) return;
    readOnly(real, folder);
  }

  void showFile(const fs::path& file) {
    if (covered(file)) return;
    readOnly(file, file);
  }

  const fs::path& home() const { return home_; }

 private:
  fs::path home_;
  std::vector<std::string> arguments_;
  std::vector<fs::path> shown_;
};

/// The first folder below the home on the way to `path` ("~/.local" for
/// "~/.local/share/x"); empty outside the home.
fs::path homeTopFolder(const fs::path& path, const fs::path& home) {
  if (home.empty() || !isWithin(path, home) || path == home) return {};
  const auto relative = path.lexically_relative(home);
  return home / *relative.begin();
}

bool inHiddenHomeFolder(const fs::path& path, const fs::path& home) {
  const auto top = homeTopFolder(path, home);
  return !top.empty() && top.filename().native().starts_with(".");
}

/// What a link in a person's bin folder needs shown: a package folder of
/// node_modules for a script run through node, else the file itself.
fs::path linkTargetToShow(const fs::path& target) {
  fs::path shown;
  bool inModules = false;
  int depth = 0;
  for (const auto& part : target) {
    shown /= part;
    if (inModules) {
      if (part.native().starts_with("@")) continue;
      if (++depth == 1) return shown;
    }
    if (part == "node_modules") inModules = true;
  }
  return target;
}

/// A folder on PATH, and what its programs need beside it: a "bin" folder's
/// parent (its toolkit's root) unless that is the home or one of its hidden
/// folders, and for a folder in the home, the targets of its links that stay in
/// the same folder of the home or lie outside it.
void showSearchFolder(ViewBuilder& view, const fs::path& folder) {
  if (!folder.is_absolute() || view.covered(folder)) return;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return;
  const auto& home = view.home();
  const auto parent = folder.parent_path();
  if (folder.filename() == "bin" && parent != folder && !(!home.empty() && isWithin(home, parent)) &&
      !inHiddenHomeFolder(parent, home)) {
    view.showFolder(parent);
  }
  view.showFolder(folder);
  if (home.empty() || !isWithin(folder, home)) return;
  const auto top = homeTopFolder(folder, home);
  int looked = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end && looked < kLinksLookedAt;
       it.increment(error), ++looked) {
    if (!it->is_symlink(error)) continue;
    const auto target = fs::canonical(it->path(), error);
    if (error) {
      error.clear();
      continue;
    }
    if (isWithin(target, home) && homeTopFolder(target, home) != top) continue;
    const auto shown = linkTargetToShow(target);
    if (!isWithin(home, shown) && !view.covered(shown)) view.readOnly(shown, shown);
  }
}

std::string readFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

/// The parts of a linked worktree's repository that a commit in it writes. A
/// worktree whose
/// `.git` is a repository of its own keeps that repository read-only: its
/// configuration and hooks are run later by the person's git.
void showRepository(ViewBuilder& view, const fs::path& work) {
  const auto link = work / ".git";
  const auto kind = kindOf(link);
  if (!kind.exists || kind.link) return;
  // Either way the link or repository stays what it is: the agent cannot swap
  // it for one whose configuration the person's git would run.
  view.add({"--ro-bind", link.native(), link.native()});
  if (kind.folder) return;
  const auto named = readFirstLine(link);
  if (!named.starts_with("gitdir: ")) return;
  fs::path admin(named.substr(8));
  if (admin.is_relative()) admin = work / admin;
  std::error_code error;
  admin = fs::canonical(admin, error);
  if (error) return;
  // The admin folder must name this worktree back, and sit in its repository's
  // worktrees folder.
  auto back = fs::path(readFirstLine(admin / "gitdir"));
  if (back.is_relative()) back = admin / back;
  const auto realLink = fs::weakly_canonical(link, error);
  if (error || fs::weakly_canonical(back, error) != realLink) return;
  fs::path common(readFirstLine(admin / "commondir"));
  if (common.empty()) return;
  if (common.is_relative()) common = admin / common;
  common = fs::canonical(common, error);
  if (error || admin.parent_path() != common / "worktrees") return;

  view.readOnly(common, common);
  if (fs::is_directory(common / "objects", error)) view.writable(common / "objects", common / "objects");
  view.writable(admin, admin);
  for (const char* name : {"commondir", "gitdir", "config.worktree"}) {
    if (kindOf(admin / name).exists) view.add({"--ro-bind", (admin / name).native(), (admin / name).native()});
  }
  // The branch's folder of refs (and of their logs), never refs/heads itself:
  // the agent moves its own branch, not the person's.
  const auto head = readFirstLine(admin / "HEAD");
  if (!head.starts_with("ref: refs/heads/")) return;
  const fs::path branch = fs::path(head.substr(5)).lexically_normal();
  if (branch.begin() == branch.end() || *branch.begin() == ".." || branch.parent_path() == "refs/heads") return;
  for (const auto& root : {common, common / "logs"}) {
    const auto folder = root / branch.parent_path();
    if (isWithin(folder, root / "refs" / "heads") && fs::is_directory(folder, error)) view.writable(folder, folder);
  }
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

/// The value of a `key = value` line of a git configuration: quotes joined,
/// escapes read, a comment outside quotes dropped.
std::string configValue(std::string_view raw) {
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      out.push_back(next == 't' ? '\t' : next == 'n' ? ' ' : next);
    } else if (!quoted && (c == '#' || c == ';')) {
      break;
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

void readIdentity(const fs::path& file, std::string& name, std::string& email) {
  std::ifstream in(file);
  std::string line;
  bool inUser = false;
  while (std::getline(in, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.starts_with("[")) {
      const auto close = text.find(']');
      inUser = close != std::string_view::npos && lowered(text.substr(1, close - 1)) == "user";
      continue;
    }
    if (!inUser) continue;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    auto key = text.substr(0, equals);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    auto value = text.substr(equals + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    const auto k = lowered(key);
    if (k == "name") name = configValue(value);
    if (k == "email") email = configValue(value);
  }
}

std::string quotedConfigValue(const std::string& value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c != '\n' && c != '\r') out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

std::string agentGitIdentity(const std::string& home, const std::string& configHome) {
  std::string name;
  std::string email;
  // git reads the XDG file first and ~/.gitconfig after it; the later value
  // wins.
  if (!configHome.empty()) {
    readIdentity(fs::path(configHome) / "git" / "config", name, email);
  } else if (!home.empty()) {
    readIdentity(fs::path(home) / ".config" / "git" / "config", name, email);
  }
  if (!home.empty()) readIdentity(fs::path(home) / ".gitconfig", name, email);
  if (name.empty() && email.empty()) return {};
  std::string out = "[user]\n";
  if (!name.empty()) out += "\tname = " + quotedConfigValue(name) + "\n";
  if (!email.empty()) out += "\temail = " + quotedConfigValue(email) + "\n";
  return out;
}

std::vector<std::string_view> agentOwnHomeEntries(std::string_view executable) {
  const auto slash = executable.rfind('/');
  const auto name = slash == std::string_view::npos ? executable : executable.substr(slash + 1);
  if (name == "codex") return {".codex"};
  if (name == "claude") return {".claude", ".claude.json", ".local/share/claude"};
  if (name == "opencode") return {".config/opencode", ".local/share/opencode", ".local/state/opencode"};
  return {};
}

std::vector<std::string> containmentFileView(const ContainmentFileViewInput& input) {
  fs::path home;
  if (!input.home.empty() && input.home.front() == '/') home = fs::path(input.home).lexically_normal();
  if (home == "/" ||
      std::any_of(kSystemFolders.begin(), kSystemFolders.end(),
                  [&](std::string_view root) { return isWithin(home, fs::path(root)); }) ||
      isWithin(home, "/etc") || isWithin(home, "/proc") || isWithin(home, "/dev")) {
    home.clear();
  }
  ViewBuilder view(home);
  for (auto folder : kSystemFolders) {
    const fs::path path(folder);
    const auto kind = kindOf(path);
    if (kind.link) {
      std::error_code error;
      const auto target = fs::read_symlink(path, error);
      if (!error) view.link(target, path);
    } else if (kind.folder) {
      view.readOnly(path, path);
    }
  }
  view.readOnly("/etc", "/etc");
  for (auto file : kEtcSecretFiles) {
    const auto kind = kindOf(fs::path(file));
    if (kind.exists && !kind.link && !kind.folder) view.add({"--ro-bind", "/dev/null", file});
  }
  for (auto folder : kEtcSecretFolders) {
    const auto kind = kindOf(fs::path(folder));
    if (kind.folder && !kind.link) view.add({"--perms", "0700", "--tmpfs", folder, "--remount-ro", folder});
  }
  const auto scratch = std::to_string(input.limits.scratchBytes);
  view.add({"--dev", "/dev", "--proc", "/proc", "--size", scratch, "--tmpfs", "/tmp"});
  if (!home.empty()) view.add({"--perms", "0700", "--size", scratch, "--tmpfs", home.native()});

  std::string_view rest = input.searchPath;
  while (true) {
    const auto colon = rest.find(':');
    const auto entry = rest.substr(0, colon);
    if (!entry.empty()) showSearchFolder(view, fs::path(entry).lexically_normal());
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (input.executable.find('/') != std::string::npos) {
    const auto program = fs::path(input.executable).lexically_normal();
    showSearchFolder(view, program.parent_path());
    if (!view.covered(program) && kindOf(program).exists &&
        !(!home.empty() && isWithin(home, program) && inHiddenHomeFolder(program, home))) {
      view.showFile(program);
    }
  }
  if (!home.empty()) {
    if (!input.gitIdentity.empty()) view.add({"--ro-bind", input.gitIdentity, (home / ".gitconfig").native()});
    for (auto entry : agentOwnHomeEntries(input.executable)) {
      const auto path = home / entry;
      view.add({"--bind-try", path.native(), path.native()});
    }
  }

  for (const auto& folder : input.readableFolders) view.showFolder(fs::path(folder).lexically_normal());
  view.readOnly(input.privateDirectory, input.privateDirectory);
  view.readOnly(input.relay, input.relay);
  const fs::path work = fs::path(input.workTree).lexically_normal();
  view.writable(work, work);
  showRepository(view, work);
  // The root is bubblewrap's own tmpfs, holding only the mount points made
  // above: a write there would vanish with the agent, so it fails instead of
  // seeming to succeed.
  view.add({"--remount-ro", "/", "--chdir", work.native()});
  return view.take();
}

}  // namespace tarvik
