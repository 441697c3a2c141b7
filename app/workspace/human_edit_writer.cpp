#include "app/workspace/human_edit_writer.hpp"

#include "app/contracts/document_buffer.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/workspace_mutation_lane.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"
#include "platform/text/utf8.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::BeneathDirectory;
using platform::BeneathEntryType;

constexpr std::uintmax_t kImageLimit = 33'554'432;

struct Refusal {
  HumanWriteRefusal kind;
  std::string message;
};

/// A path of the folder checked against the writer's rules.
struct Checked {
  std::optional<Refusal> refusal;
  /// The requested path after lexical normalisation, "/"-separated ("" for the root).
  std::string normalized;
  fs::path realRoot;
  /// The file the path names, relative to the real root, with every link on the way and
  /// at the end resolved.
  std::string file;
  /// The entry itself: its parent resolved, its own name as given.
  std::string entry;
};

std::string osMessage(const fs::filesystem_error& error) {
  return error.code() ? error.code().message() : std::string(error.what());
}

std::vector<std::string> segmentsOf(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

bool inTarvikOutsideEditor(const std::string& relative) {
  const auto segments = segmentsOf(relative);
  if (segments.empty() || segments[0] != ".tarvik") return false;
  return !(segments.size() >= 2 && segments[1] == "editor");
}

fs::path resolvedRootOf(const fs::path& root) {
  std::error_code error;
  if (fs::exists(root, error)) {
    auto real = fs::canonical(root, error);
    if (!error) return real;
  }
  return root;
}

/// The real path of `target`'s parent chain: the nearest existing folder with its links
/// resolved, joined with the missing names. Nullopt when nothing on the way exists.
std::optional<fs::path> realParentChain(const fs::path& folder) {
  std::vector<fs::path> missing;
  fs::path current = folder;
  std::error_code error;
  while (true) {
    if (fs::is_directory(current, error)) break;
    if (!current.has_relative_path()) return std::nullopt;
    missing.push_back(current.filename());
    current = current.parent_path();
  }
  auto real = fs::canonical(current, error);
  if (error) throw fs::filesystem_error("canonical failed", current, error);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) real /= *it;
  return real;
}

std::optional<std::string> relativeInside(const fs::path& real, const fs::path& realRoot) {
  const auto relative = real.lexically_relative(realRoot).generic_string();
  if (relative.empty() || relative == "." || relative == ".." || relative.starts_with("../")) return std::nullopt;
  return relative;
}

Checked check(const fs::path& root, const std::string& requested) {
  Checked out;
  auto refuse = [&](HumanWriteRefusal kind, std::string message) {
    out.refusal = Refusal{kind, std::move(message)};
    return out;
  };
  // Before anything reads the text as a path: the system would stop at the NUL.
  if (holdsNul(requested)) return refuse(HumanWriteRefusal::invalidPath, "경로에 NUL 문자를 쓸 수 없습니다");
  if (hasOverlongName(requested)) return refuse(HumanWriteRefusal::invalidPath, "이름이 너무 깁니다 (한 이름은 255바이트까지)");
  const auto blank = requested.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
  if (blank) return refuse(HumanWriteRefusal::invalidPath, "빈 경로입니다");
  if (requested.front() == '/') return refuse(HumanWriteRefusal::invalidPath, "워크스페이스 상대 경로여야 합니다");
  auto normal = fs::path(requested).lexically_normal().generic_string();
  while (!normal.empty() && normal.back() == '/') normal.pop_back();
  if (normal == ".") normal.clear();
  const auto segments = segmentsOf(normal);
  if (std::find(segments.begin(), segments.end(), "..") != segments.end()) {
    return refuse(HumanWriteRefusal::invalidPath, "경로에 `..` 를 쓸 수 없습니다");
  }
  const std::string tarvikRefusal = ".tarvik/ 안에는 쓸 수 없습니다 (.tarvik/editor/ 제외)";
  if (inTarvikOutsideEditor(normal)) return refuse(HumanWriteRefusal::tarvikDirectory, tarvikRefusal);
  out.normalized = normal;
  try {
    out.realRoot = resolvedRootOf(fs::absolute(root).lexically_normal());
    const auto target = normal.empty() ? fs::absolute(root).lexically_normal() : fs::absolute(root).lexically_normal() / normal;
    std::optional<fs::path> entry;
    if (normal.empty()) {
      entry = out.realRoot;
    } else {
      auto parent = realParentChain(target.parent_path());
      if (parent) entry = *parent / target.filename();
    }
    std::optional<fs::path> file = entry;
    std::error_code error;
    if (fs::is_regular_file(target, error)) file = fs::canonical(target);
    if (!file || !entry) return refuse(HumanWriteRefusal::ioFailure, "경로를 해석할 수 없습니다");
    const auto fileInside = relativeInside(*file, out.realRoot);
    const auto entryInside = relativeInside(*entry, out.realRoot);
    if (!fileInside || !entryInside) return refuse(HumanWriteRefusal::outsideWorkspace, "워크스페이스 밖을 가리킵니다");
    // A link inside the folder must not open the way into `.tarvik`.
    if (inTarvikOutsideEditor(*fileInside) || inTarvikOutsideEditor(*entryInside)) {
      return refuse(HumanWriteRefusal::tarvikDirectory, tarvikRefusal);
    }
    out.file = *fileInside;
    out.entry = *entryInside;
  } catch (const fs::filesystem_error&) {
    return refuse(HumanWriteRefusal::ioFailure, "경로를 해석할 수 없습니다");
  }
  return out;
}

bool validName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && !holdsNul(name);
}

std::string joinSlash(const std::string& folder, const std::string& name) {
  std::string base = folder;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? name : base + "/" + name;
}

std::string parentPathOf(const std::string& normalized) {
  const auto slash = normalized.rfind('/');
  return slash == std::string::npos ? std::string() : normalized.substr(0, slash);
}

HumanFileMutationResult rejected(std::string message) { return HumanFileMutationRejected{std::move(message)}; }

struct SaveCheck {
  std::optional<HumanWriteResult> answer;
  fs::path realRoot;
  std::string file;
  std::string hash;
};

}  // namespace

HumanEditWriter::HumanEditWriter(const fs::path& root, ExpectedWrites expectedWrites)
    : root_(fs::absolute(root).lexically_normal()),
      expectedWrites_(std::move(expectedWrites)) {}

platform::SerialLane& HumanEditWriter::callOrder() {
  static auto* lanes = new platform::SerialLane();
  return *lanes;
}

template <class F>
auto HumanEditWriter::onLane(F body) -> std::invoke_result_t<F> {
  using Awaitable = std::invoke_result_t<F>;
  auto step = [root = root_, body = std::move(body)]() -> Awaitable {
    auto canonicalize = [root] {
      return WorkspaceMutationLane::canonicalize(resolvedRootOf(root));
    };
    auto lane = WorkspaceMutationLane::ofCanonical(co_await platform::runOffLoop(std::move(canonicalize)));
    co_return co_await lane.run(body);
  };
  co_return co_await callOrder().run(root_.string(), std::move(step));
}

awaitable<HumanWriteResult> HumanEditWriter::write(std::string relativePath, std::string bytes,
                                                   std::optional<std::string> expectedDiskHash) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  auto body = [this, relativePath, shared, expectedDiskHash]() -> awaitable<HumanWriteResult> {
    auto inspect = [root = root_, relativePath, shared, expectedDiskHash]() -> SaveCheck {
      SaveCheck out;
      const auto checked = check(root, relativePath);
      if (checked.refusal) {
        out.answer = HumanWriteFailed{checked.refusal->kind, checked.refusal->message};
        return out;
      }
      out.realRoot = checked.realRoot;
      out.file = checked.file;
      out.hash = platform::contentHashOf(*shared).hex();
      if (!expectedDiskHash) return out;
      try {
        const auto dir = BeneathDirectory::open(checked.realRoot);
        const auto type = dir->typeOf(checked.file);
        if (*expectedDiskHash == kNoFileOnDisk) {
          // The file was deleted outside: the save puts it back, unless something came in
          // its place meanwhile.
          if (type == BeneathEntryType::absent) return out;
          if (type == BeneathEntryType::regular && platform::contentHashOf(dir->readFile(checked.file)).hex() == out.hash) {
            out.answer = HumanWriteApplied{out.hash};
          } else {
            out.answer = HumanWriteFailed{HumanWriteRefusal::changedOnDisk,
                                          "그동안 파일이 바뀌었어요. 편집 내용을 보존한 채 현재 파일을 다시 확인해 주세요."};
          }
          return out;
        }
        if (type != BeneathEntryType::regular) {
          out.answer = HumanWriteFailed{HumanWriteRefusal::changedOnDisk,
                                        "파일이 없어지거나 종류가 바뀌었어요. 현재 파일을 확인해 주세요."};
          return out;
        }
        const auto disk = platform::contentHashOf(dir->readFile(checked.file)).hex();
        if (disk == out.hash) {
          out.answer = HumanWriteApplied{disk};
        } else if (disk != *expectedDiskHash) {
          out.answer = HumanWriteFailed{HumanWriteRefusal::changedOnDisk,
                                        "그동안 파일이 바뀌었어요. 편집 내용을 보존한 채 현재 파일을 다시 확인해 주세요."};
        }
      } catch (const fs::filesystem_error& error) {
        out.answer = HumanWriteFailed{HumanWriteRefusal::ioFailure, osMessage(error)};
      }
      return out;
    };
    auto checked = co_await platform::runOffLoop(std::move(inspect));
    if (checked.answer) co_return *checked.answer;
    if (expectedWrites_) expectedWrites_(relativePath, checked.hash);
    auto replace = [checked, shared, expectedDiskHash]() -> std::optional<HumanWriteFailed> {
      try {
        const auto dir = BeneathDirectory::open(checked.realRoot);
        // Looked at again right before the rename: a change made since the check above
        // is not overwritten.
        const bool absentExpected = expectedDiskHash && *expectedDiskHash == kNoFileOnDisk;
        if (absentExpected ? dir->typeOf(checked.file) != BeneathEntryType::absent
                           : expectedDiskHash && (dir->typeOf(checked.file) != BeneathEntryType::regular ||
                                                  platform::contentHashOf(dir->readFile(checked.file)).hex() !=
                                                      *expectedDiskHash)) {
          return HumanWriteFailed{HumanWriteRefusal::changedOnDisk,
                                  "그동안 파일이 바뀌었어요. 편집 내용을 보존한 채 현재 파일을 다시 확인해 주세요."};
        }
        dir->replaceFile(checked.file, *shared);
      } catch (const fs::filesystem_error& error) {
        return HumanWriteFailed{HumanWriteRefusal::ioFailure, osMessage(error)};
      }
      return std::nullopt;
    };
    const auto failure = co_await platform::runOffLoop(std::move(replace));
    if (failure) co_return *failure;
    co_return HumanWriteApplied{checked.hash};
  };
  co_return co_await onLane(std::move(body));
}

awaitable<DocumentReadResult> HumanEditWriter::read(std::string relativePath) {
  auto work = [root = root_, relativePath]() -> DocumentReadResult {
    const auto checked = check(root, relativePath);
    if (checked.refusal) {
      const auto kind = checked.refusal->kind == HumanWriteRefusal::ioFailure ? DocumentReadRefusal::ioFailure
                                                                               : DocumentReadRefusal::notAllowed;
      return DocumentReadFailed{kind, checked.refusal->message};
    }
    try {
      const auto dir = BeneathDirectory::open(checked.realRoot);
      const auto st = dir->status(checked.file);
      if (!st || !S_ISREG(st->st_mode)) {
        return DocumentReadFailed{DocumentReadRefusal::notFound, checked.normalized + " 가 없습니다"};
      }
      if (isEditorImagePath(checked.normalized)) {
        if (static_cast<std::uintmax_t>(st->st_size) > kImageLimit) {
          return DocumentReadFailed{DocumentReadRefusal::ioFailure, "32 MB보다 큰 이미지는 미리볼 수 없습니다"};
        }
        return DocumentImageRead{(checked.realRoot / checked.file).string()};
      }
      auto bytes = dir->readFile(checked.file);
      if (auto bad = platform::firstInvalidUtf8(bytes)) {
        return DocumentReadFailed{DocumentReadRefusal::notText,
                                  "텍스트로 읽을 수 없습니다: 바이트 " + std::to_string(*bad) + " 에서 UTF-8 이 깨졌다"};
      }
      auto hash = platform::contentHashOf(bytes).hex();
      return DocumentRead{std::move(bytes), std::move(hash)};
    } catch (const fs::filesystem_error& error) {
      return DocumentReadFailed{DocumentReadRefusal::ioFailure, osMessage(error)};
    }
  };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<HumanFileMutationResult> HumanEditWriter::renameEntry(std::string relativePath, std::string newName) {
  auto body = [root = root_, relativePath, newName]() -> awaitable<HumanFileMutationResult> {
    auto work = [root, relativePath, newName]() -> HumanFileMutationResult {
      if (!validName(newName)) return rejected("올바른 이름이 아닙니다");
      const auto source = check(root, relativePath);
      if (source.refusal) return rejected(source.refusal->message);
      try {
        const auto dir = BeneathDirectory::open(source.realRoot);
        const auto st = source.entry.empty() ? std::nullopt : dir->status(source.entry);
        if (!st || !(S_ISREG(st->st_mode) || S_ISDIR(st->st_mode))) return rejected("이름을 바꿀 파일이나 폴더가 없습니다");
        const auto target = check(root, joinSlash(parentPathOf(source.normalized), newName));
        if (target.refusal) return rejected(target.refusal->message);
        if (target.normalized == source.normalized) return rejected("이름이 바뀌지 않았습니다");
        const auto there = dir->status(target.entry);
        const bool sameEntry = there && there->st_dev == st->st_dev && there->st_ino == st->st_ino &&
                               (there->st_mode & S_IFMT) == (st->st_mode & S_IFMT);
        if (there && !sameEntry) return rejected("같은 이름의 파일이나 폴더가 이미 있습니다");
        dir->rename(source.entry, target.entry,
                    sameEntry ? platform::BeneathRename::replace : platform::BeneathRename::noReplace);
        return HumanFileMutationApplied{target.normalized};
      } catch (const fs::filesystem_error& error) {
        return rejected(osMessage(error));
      }
    };
    co_return co_await platform::runOffLoop(std::move(work));
  };
  co_return co_await onLane(std::move(body));
}

awaitable<HumanFileMutationResult> HumanEditWriter::move(std::string relativePath, std::string targetFolder) {
  auto body = [root = root_, relativePath, targetFolder]() -> awaitable<HumanFileMutationResult> {
    auto work = [root, relativePath, targetFolder]() -> HumanFileMutationResult {
      const auto source = check(root, relativePath);
      if (source.refusal) return rejected(source.refusal->message);
      try {
        const auto dir = BeneathDirectory::open(source.realRoot);
        const auto st = source.entry.empty() ? std::nullopt : dir->status(source.entry);
        if (!st || !(S_ISREG(st->st_mode) || S_ISDIR(st->st_mode))) return rejected("이동할 파일이나 폴더가 없습니다");
        const auto name = fs::path(source.normalized).filename().string();
        const auto destination = check(root, joinSlash(targetFolder, name));
        if (destination.refusal) return rejected(destination.refusal->message);
        if (destination.entry == source.entry) return rejected("이미 이 폴더에 있습니다");
        if (S_ISDIR(st->st_mode) && destination.entry.starts_with(source.entry + "/")) {
          return rejected("폴더를 자기 하위로 옮길 수 없습니다");
        }
        if (dir->typeOf(parentPathOf(destination.entry)) != BeneathEntryType::directory) {
          return rejected("대상 폴더를 찾을 수 없습니다");
        }
        if (dir->typeOf(destination.entry) != BeneathEntryType::absent) {
          return rejected("같은 이름의 파일이나 폴더가 이미 있습니다");
        }
        dir->rename(source.entry, destination.entry, platform::BeneathRename::noReplace);
        return HumanFileMutationApplied{joinSlash(targetFolder, name)};
      } catch (const fs::filesystem_error& error) {
        return rejected(osMessage(error));
      }
    };
    co_return co_await platform::runOffLoop(std::move(work));
  };
  co_return co_await onLane(std::move(body));
}

awaitable<HumanFileMutationResult> HumanEditWriter::createDirectory(std::string parentFolder, std::string name) {
  auto body = [root = root_, parentFolder, name]() -> awaitable<HumanFileMutationResult> {
    auto work = [root, parentFolder, name]() -> HumanFileMutationResult {
      if (!validName(name)) return rejected("올바른 폴더 이름이 아닙니다");
      const auto target = check(root, joinSlash(parentFolder, name));
      if (target.refusal) return rejected(target.refusal->message);
      try {
        const auto dir = BeneathDirectory::open(target.realRoot);
        if (dir->typeOf(parentPathOf(target.entry)) != BeneathEntryType::directory) return rejected("대상 폴더를 찾을 수 없습니다");
        if (dir->typeOf(target.entry) != BeneathEntryType::absent) return rejected("같은 이름의 파일이나 폴더가 이미 있습니다");
        dir->createDirectory(target.entry);
        return HumanFileMutationApplied{target.normalized};
      } catch (const fs::filesystem_error& error) {
        return rejected(osMessage(error));
      }
    };
    co_return co_await platform::runOffLoop(std::move(work));
  };
  co_return co_await onLane(std::move(body));
}

awaitable<HumanFileMutationResult> HumanEditWriter::importBytes(std::string parentFolder, std::string name,
                                                                std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  auto body = [root = root_, parentFolder, name, shared]() -> awaitable<HumanFileMutationResult> {
    auto work = [root, parentFolder, name, shared]() -> HumanFileMutationResult {
      if (!validName(name)) return rejected("올바른 파일 이름이 아닙니다");
      const auto target = check(root, joinSlash(parentFolder, name));
      if (target.refusal) return rejected(target.refusal->message);
      try {
        const auto dir = BeneathDirectory::open(target.realRoot);
        if (dir->typeOf(parentPathOf(target.entry)) != BeneathEntryType::directory) return rejected("대상 폴더를 찾을 수 없습니다");
        dir->createFile(target.entry, *shared);
        return HumanFileMutationApplied{target.normalized};
      } catch (const fs::filesystem_error& error) {
        return rejected(osMessage(error));
      }
    };
    co_return co_await platform::runOffLoop(std::move(work));
  };
  co_return co_await onLane(std::move(body));
}

awaitable<void> replaceFileAtomically(fs::path file, std::string bytes) {
  if (holdsNul(file.native())) {
    throw fs::filesystem_error("path holds a NUL byte", std::error_code(EINVAL, std::system_category()));
  }
  auto work = [file = fs::absolute(file).lexically_normal(), bytes = std::move(bytes)] {
    fs::create_directories(file.parent_path());
    BeneathDirectory::open(file.parent_path())->replaceFile(file.filename().string(), bytes);
  };
  co_await platform::runOffLoop(std::move(work));
}

bool isOwnerWritable(const fs::path& file) {
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

}  // namespace tarvik
