#include "app/editor/tarvik_diagnostics_sink.hpp"

namespace tarvik {

void TarvikDiagnosticsSink::publish(const std::string& fileUri, std::vector<Diagnostic> diagnostics) {
  const auto it = index_.find(fileUri);
  if (diagnostics.empty()) {
    if (it == index_.end()) return;
    files_.erase(it->second);
    index_.erase(it);
  } else {
    auto list = std::make_shared<const std::vector<Diagnostic>>(std::move(diagnostics));
    if (it == index_.end()) {
      files_.emplace_back(fileUri, std::move(list));
      index_.emplace(fileUri, std::prev(files_.end()));
    } else {
      it->second->second = std::move(list);
    }
  }
  notifyListeners();
}

void TarvikDiagnosticsSink::serverStatus(const LanguageServerStatus& status) {
  if (status == status_) return;
  status_ = status;
  notifyListeners();
}

void TarvikDiagnosticsSink::clear() {
  if (files_.empty()) return;
  files_.clear();
  index_.clear();
  notifyListeners();
}

DiagnosticList TarvikDiagnosticsSink::diagnosticsOf(const std::string& fileUri) const {
  static const DiagnosticList kEmpty = std::make_shared<const std::vector<Diagnostic>>();
  const auto it = index_.find(fileUri);
  return it == index_.end() ? kEmpty : it->second->second;
}

std::vector<std::string> TarvikDiagnosticsSink::files() const {
  std::vector<std::string> out;
  out.reserve(files_.size());
  for (const auto& [uri, list] : files_) out.push_back(uri);
  return out;
}

}  // namespace tarvik
