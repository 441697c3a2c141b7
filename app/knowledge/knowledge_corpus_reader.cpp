#include "app/knowledge/knowledge_corpus_reader.hpp"

#include "app/knowledge/knowledge_text.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"
#include "platform/text/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tarvik::KnowledgeCorpusReader {

namespace {

namespace fs = std::filesystem;
using platform::BeneathDirectory;
using platform::BeneathEntryType;

// What reading one file gave: its text, or why it was left out.
struct FileRead {
  std::optional<std::string> text;
  bool tooLarge = false;
};

// Reads a regular file beneath `dir` with no link on its path; nullopt text for anything
// that is not a usable regular file of at most `limit` bytes. File-system errors throw.
FileRead readBeneath(const BeneathDirectory& dir, const std::string& relative, std::uint64_t limit) {
  const platform::UniqueFd fd = dir.openAt(relative, O_RDONLY | O_NONBLOCK);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw fs::filesystem_error("fstat", dir.absolute(relative), std::error_code(errno, std::generic_category()));
  if (!S_ISREG(st.st_mode)) return {};
  if (static_cast<std::uint64_t>(st.st_size) > limit) return {.text = std::nullopt, .tooLarge = true};
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit) return {.text = std::nullopt, .tooLarge = true};
      bytes.resize(bytes.size() + 4096);
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw fs::filesystem_error("read", dir.absolute(relative), std::error_code(errno, std::generic_category()));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  if (bytes.size() > limit) return {.text = std::nullopt, .tooLarge = true};
  return {.text = std::move(bytes)};
}

bool hasMarkdownExtension(std::string_view name) {
  if (name.size() < 3) return false;
  const auto ext = name.substr(name.size() - 3);
  return ext[0] == '.' && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 'd' || ext[2] == 'D');
}

void listMarkdown(const BeneathDirectory& dir, const std::string& folder, std::vector<std::string>& out,
                  std::size_t& listed) {
  auto entries = dir.list(folder);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& entry : entries) {
    ++listed;
    const std::string relative = platform::joinRelative(folder, entry.name);
    if (entry.type == BeneathEntryType::directory) {
      listMarkdown(dir, relative, out, listed);
    } else if (entry.type == BeneathEntryType::regular && hasMarkdownExtension(entry.name)) {
      out.push_back(relative);
    }
  }
}

struct Listing {
  std::shared_ptr<BeneathDirectory> dir;
  std::vector<std::string> candidates;
  std::size_t listed = 0;
};

bool isMissingRoot(const fs::filesystem_error& error) {
  return error.code() == std::errc::no_such_file_or_directory || error.code() == std::errc::not_a_directory;
}

Listing listCandidates(const std::string& root) {
  Listing listing;
  try {
    listing.dir = BeneathDirectory::open(root);
  } catch (const fs::filesystem_error& error) {
    if (isMissingRoot(error)) return listing;
    throw;
  }
  const BeneathDirectory& dir = *listing.dir;
  for (const char* name : {"README.md", "AGENTS.md"}) {
    if (dir.typeOf(name) == BeneathEntryType::regular) listing.candidates.emplace_back(name);
  }
  if (dir.typeOf("docs") == BeneathEntryType::directory) listMarkdown(dir, "docs", listing.candidates, listing.listed);
  if (dir.typeOf(".tarvik") == BeneathEntryType::directory &&
      dir.typeOf(".tarvik/knowledge") == BeneathEntryType::directory) {
    listMarkdown(dir, ".tarvik/knowledge", listing.candidates, listing.listed);
  }
  const auto priority = [](const std::string& path) {
    if (path == "README.md") return 0;
    if (path == "AGENTS.md") return 1;
    if (path.starts_with("docs/")) return 2;
    return 3;
  };
  std::stable_sort(listing.candidates.begin(), listing.candidates.end(), [&](const auto& a, const auto& b) {
    if (priority(a) != priority(b)) return priority(a) < priority(b);
    return KnowledgeText::less(a, b);
  });
  return listing;
}

struct GraphifyFetch {
  std::optional<std::string> text;
  GraphifyStatus status = GraphifyStatus::absent;
};

GraphifyFetch fetchGraphify(const std::shared_ptr<BeneathDirectory>& dir) {
  if (!dir) return {};
  try {
    if (dir->typeOf("graphify-out") != BeneathEntryType::directory ||
        dir->typeOf("graphify-out/graph.json") != BeneathEntryType::regular) {
      return {};
    }
    auto read = readBeneath(*dir, "graphify-out/graph.json", kMaxGraphifyBytes);
    if (read.tooLarge) return {.text = std::nullopt, .status = GraphifyStatus::tooLarge};
    if (!read.text) return {};
    if (!platform::isValidUtf8(*read.text)) return {.text = std::nullopt, .status = GraphifyStatus::unreadable};
    return {.text = std::move(read.text), .status = GraphifyStatus::merged};
  } catch (const fs::filesystem_error&) {
    return {.text = std::nullopt, .status = GraphifyStatus::unreadable};
  }
}

// The text of one candidate, or nullopt when it is skipped.
std::optional<std::string> readCandidate(const BeneathDirectory& dir, const std::string& relative) {
  try {
    auto read = readBeneath(dir, relative, kMaxDocumentBytes);
    if (!read.text || !platform::isValidUtf8(*read.text)) return std::nullopt;
    return std::move(read.text);
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
}

class ReadState {
 public:
  explicit ReadState(KnowledgeReadOptions options) : options_(std::move(options)) {}

  void check() const {
    if (options_.isCurrent && !options_.isCurrent()) throw KnowledgeReadCancelled();
  }

  void report(int done, bool complete) const {
    check();
    if (!options_.onProgress) return;
    KnowledgeReadProgress progress;
    progress.paths = paths;
    progress.done = done;
    progress.sources.assign(sources.begin(), sources.end());
    progress.skipped = skipped;
    progress.readComplete = complete;
    progress.truncated = complete && static_cast<int>(sources.size()) >= kMaxDocuments &&
                         static_cast<std::size_t>(done) < paths->size();
    options_.onProgress(progress);
  }

  std::shared_ptr<const std::vector<std::string>> paths;
  std::vector<std::shared_ptr<KnowledgeSource>> sources;
  std::vector<std::string> skipped;

 private:
  KnowledgeReadOptions options_;
};

}  // namespace

awaitable<KnowledgeCorpus> read(std::string root, KnowledgeReadOptions options) {
  ReadState state(std::move(options));
  state.check();
  auto listWork = [root] { return listCandidates(root); };
  Listing listing = co_await platform::runOffLoop(std::move(listWork));
  for (std::size_t i = 0; i < listing.listed; ++i) state.check();
  state.paths = std::make_shared<const std::vector<std::string>>(std::move(listing.candidates));
  const auto& paths = *state.paths;
  state.report(0, false);

  int done = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    state.check();
    if (static_cast<int>(state.sources.size()) >= kMaxDocuments) break;
    auto readWork = [dir = listing.dir, path = paths[i]] { return readCandidate(*dir, path); };
    std::optional<std::string> text = co_await platform::runOffLoop(std::move(readWork));
    if (text) {
      state.check();
      state.sources.push_back(std::make_shared<KnowledgeSource>(KnowledgeSource{.path = paths[i], .text = std::move(*text)}));
    } else {
      state.skipped.push_back(paths[i]);
    }
    done = static_cast<int>(i) + 1;
    state.report(done, false);
  }
  state.report(done, true);

  state.check();
  auto graphifyWork = [dir = listing.dir] { return fetchGraphify(dir); };
  GraphifyFetch graphify = co_await platform::runOffLoop(std::move(graphifyWork));
  state.check();

  KnowledgeCorpus corpus;
  corpus.graphifyText = std::move(graphify.text);
  corpus.graphify = graphify.status;
  corpus.sources.reserve(state.sources.size());
  for (auto& source : state.sources) {
    // A snapshot still held by the caller keeps its own copy; otherwise the text moves.
    if (source.use_count() == 1) {
      corpus.sources.push_back(std::move(*source));
    } else {
      corpus.sources.push_back(*source);
    }
  }
  state.sources.clear();
  std::stable_sort(corpus.sources.begin(), corpus.sources.end(),
                   [](const KnowledgeSource& a, const KnowledgeSource& b) { return KnowledgeText::less(a.path, b.path); });
  co_return corpus;
}

}  // namespace tarvik::KnowledgeCorpusReader
