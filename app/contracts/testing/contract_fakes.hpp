#pragma once

// Small stand-ins for the ports of the shared contracts, for tests of code that uses them
// until (and besides) the real implementations. Header-only; not part of the library.

#include "app/contracts/document_buffer.hpp"
#include "app/contracts/edit_lock_registry.hpp"
#include "app/contracts/human_edit_store.hpp"
#include "app/contracts/ide_ai_client.hpp"
#include "app/contracts/language_service_ports.hpp"
#include "app/contracts/repository_key.hpp"
#include "app/contracts/workspace_file_gate.hpp"
#include "app/contracts/workspace_search_port.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/text/utf8.hpp"

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::testing {

/// Files in memory, read and written the way the workspace's human writer answers.
class FakeHumanEditStore : public HumanEditStore {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> reads;
  std::vector<std::string> writes;

  awaitable<DocumentReadResult> read(std::string pathKey) override {
    reads.push_back(pathKey);
    const auto it = files.find(pathKey);
    if (it == files.end()) co_return DocumentReadFailed{DocumentReadRefusal::notFound, pathKey + " 가 없습니다"};
    if (isEditorImagePath(pathKey)) co_return DocumentImageRead{"/workspace/" + pathKey};
    if (const auto bad = platform::firstInvalidUtf8(it->second)) {
      co_return DocumentReadFailed{DocumentReadRefusal::notText,
                                   "텍스트로 읽을 수 없습니다: malformed UTF-8 at byte " + std::to_string(*bad)};
    }
    co_return DocumentRead{it->second, platform::contentHashOf(it->second).hex()};
  }

  awaitable<HumanWriteResult> write(std::string pathKey, std::string bytes,
                                    std::optional<std::string> expectedDiskHash) override {
    writes.push_back(pathKey);
    if (expectedDiskHash && *expectedDiskHash == kNoFileOnDisk) {
      const auto it = files.find(pathKey);
      if (it != files.end() && it->second != bytes) {
        co_return HumanWriteFailed{HumanWriteRefusal::changedOnDisk,
                                   "그동안 파일이 바뀌었어요. 편집 내용을 보존한 채 현재 파일을 다시 확인해 주세요."};
      }
    } else if (expectedDiskHash) {
      const auto it = files.find(pathKey);
      if (it == files.end()) {
        co_return HumanWriteFailed{HumanWriteRefusal::changedOnDisk,
                                   "파일이 없어지거나 종류가 바뀌었어요. 현재 파일을 확인해 주세요."};
      }
      if (platform::contentHashOf(it->second).hex() != *expectedDiskHash && it->second != bytes) {
        co_return HumanWriteFailed{HumanWriteRefusal::changedOnDisk,
                                   "그동안 파일이 바뀌었어요. 편집 내용을 보존한 채 현재 파일을 다시 확인해 주세요."};
      }
    }
    auto hash = platform::contentHashOf(bytes).hex();
    files[pathKey] = std::move(bytes);
    co_return HumanWriteApplied{std::move(hash)};
  }
};

/// Answers each apply with `answer`, or throws what `answer` throws; records every call.
class FakeWorkspaceFileGate : public WorkspaceFileGate {
 public:
  std::function<FileEditResult(const FileEditOperation&, const FileEditContext&)> answer = [](auto&, auto&) {
    return FileEditResult(FileEditApplied{});
  };
  std::vector<std::pair<FileEditOperation, FileEditContext>> calls;

  awaitable<FileEditResult> apply(FileEditOperation operation, FileEditContext context) override {
    calls.emplace_back(operation, context);
    co_return answer(operation, context);
  }
};

/// Runs every action at once; records the paths and contexts it was asked for, and throws
/// `refuseWith` instead of running when set.
class FakeEditLockRegistry : public EditLockRegistry {
 public:
  std::vector<std::pair<std::vector<std::string>, FileEditContext>> calls;
  std::exception_ptr refuseWith;

  awaitable<void> runWithLeases(std::vector<std::string> paths, FileEditContext context,
                                std::function<awaitable<void>()> action) override {
    calls.emplace_back(paths, context);
    if (refuseWith) std::rethrow_exception(refuseWith);
    co_await action();
  }
};

/// Streams `hits` for every search (or throws `refuseWith`); records the requests.
class FakeWorkspaceSearchPort : public WorkspaceSearchPort {
 public:
  std::vector<SearchHit> hits;
  std::vector<SearchRequest> requests;
  std::exception_ptr refuseWith;

  awaitable<platform::Stream<SearchHit>> search(SearchRequest request) override {
    requests.push_back(request);
    if (refuseWith) std::rethrow_exception(refuseWith);
    platform::Stream<SearchHit> stream;
    for (const auto& hit : hits) stream.add(hit);
    stream.close();
    co_return stream;
  }
};

/// Answers each turn with `answer` (which may throw); records requests and keys.
class FakeIdeAiTransport : public IdeAiTransport {
 public:
  std::function<nlohmann::ordered_json(const nlohmann::ordered_json&)> answer = [](const auto&) {
    return nlohmann::ordered_json{{"text", ""}, {"toolCalls", nlohmann::ordered_json::array()},
                                  {"stopReason", "end_turn"}};
  };
  std::vector<nlohmann::ordered_json> requests;
  std::vector<std::string> keys;

  awaitable<nlohmann::ordered_json> turn(platform::CancelSignal, nlohmann::ordered_json request,
                                         std::string requestKey) override {
    requests.push_back(request);
    keys.push_back(requestKey);
    co_return answer(request);
  }
};

/// Keeps what was published, as the problems list would.
class RecordingDiagnosticsSink : public DiagnosticsSink {
 public:
  std::map<std::string, std::vector<Diagnostic>> files;
  std::vector<LanguageServerStatus> statuses;

  void publish(const std::string& fileUri, std::vector<Diagnostic> diagnostics) override {
    if (diagnostics.empty()) {
      files.erase(fileUri);
    } else {
      files[fileUri] = std::move(diagnostics);
    }
  }
  void serverStatus(const LanguageServerStatus& status) override { statuses.push_back(status); }
  void clear() override { files.clear(); }
};

class RecordingSemanticTokenSink : public SemanticTokenSink {
 public:
  std::map<std::string, SemanticTokenBatch> documents;
  void acceptTokens(SemanticTokenBatch batch) override {
    const std::string uri = batch.uri;
    documents[uri] = std::move(batch);
  }
  void clearTokens(const std::string& uri) override { documents.erase(uri); }
};

/// Open documents held in memory; `change` and `close` emit like an editor.
class FakeTextDocumentSource : public TextDocumentSource {
 public:
  std::map<std::string, TextDocumentSnapshot> open;

  void change(TextDocumentSnapshot snapshot) {
    open[snapshot.uri] = snapshot;
    changes_.emit(snapshot);
  }
  void close(const std::string& uri) {
    open.erase(uri);
    closed_.emit(uri);
  }

  std::vector<TextDocumentSnapshot> openDocuments() const override {
    std::vector<TextDocumentSnapshot> out;
    for (const auto& [uri, snapshot] : open) out.push_back(snapshot);
    return out;
  }
  platform::Broadcast<TextDocumentSnapshot>& changes() override { return changes_; }
  platform::Broadcast<std::string>& closedDocuments() override { return closed_; }
  std::optional<int> versionOf(const std::string& uri) const override {
    const auto it = open.find(uri);
    return it == open.end() ? std::nullopt : std::optional<int>(it->second.version);
  }

 private:
  platform::Broadcast<TextDocumentSnapshot> changes_;
  platform::Broadcast<std::string> closed_;
};

/// Every directory is its own repository root, with exact (Linux) keys.
class FakeRepositoryResolver : public RepositoryResolver {
 public:
  awaitable<RepositoryLocation> locate(std::string directory) override {
    if (directory.find_first_not_of(" \t\r\n") == std::string::npos) {
      throw platform::ArgumentError("directory", "비어 있을 수 없다");
    }
    auto key = RepositoryKey::fromRoot(directory);
    co_return RepositoryLocation{key.path, std::move(key)};
  }
};

}  // namespace tarvik::testing
