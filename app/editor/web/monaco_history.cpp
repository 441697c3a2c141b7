#include "app/editor/web/monaco_history.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <nlohmann/json.hpp>

#include <variant>

namespace tarvik {

namespace monaco_history_detail {

nlohmann::json editsToJson(const std::vector<TarvikMonacoEdit>& edits) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : edits) list.push_back(nlohmann::json::array({e.start, e.end, e.replacement}));
  return list;
}

std::optional<std::vector<TarvikMonacoEdit>> editsFromJson(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<TarvikMonacoEdit> edits;
  for (const auto& item : value) {
    if (!item.is_array() || item.size() != 3 || !item[0].is_number() || !item[1].is_number() || !item[2].is_string()) {
      return std::nullopt;
    }
    edits.push_back({static_cast<long long>(item[0].get<double>()), static_cast<long long>(item[1].get<double>()),
                     item[2].get<std::string>()});
  }
  return edits;
}

}  // namespace monaco_history_detail

std::string TarvikMonacoHistory::toJson() const {
  nlohmann::json out{{"base", base},
                     {"steps", monaco_history_detail::editsToJson(steps)},
                     {"redo", monaco_history_detail::editsToJson(redo)},
                     {"current", current}};
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<TarvikMonacoHistory> TarvikMonacoHistory::fromJson(const std::string& json) {
  const auto value = nlohmann::json::parse(json, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto base = value.find("base");
  auto current = value.find("current");
  auto steps = value.find("steps");
  auto redo = value.find("redo");
  if (base == value.end() || current == value.end() || steps == value.end() || redo == value.end()) return std::nullopt;
  if (!base->is_string() || !current->is_string()) return std::nullopt;
  auto stepEdits = monaco_history_detail::editsFromJson(*steps);
  auto redoEdits = monaco_history_detail::editsFromJson(*redo);
  if (!stepEdits || !redoEdits) return std::nullopt;
  return TarvikMonacoHistory{base->get<std::string>(), std::move(*stepEdits), std::move(*redoEdits),
                             current->get<std::string>()};
}

void TarvikMonacoHistoryMailbox::putForAnySurface(const std::string& pathKey, TarvikMonacoHistory history) {
  anySurface_[pathKey] = Entry{std::move(history), clock_.now()};
}

void TarvikMonacoHistoryMailbox::dropForAnySurface(const std::string& pathKey) {
  anySurface_.erase(pathKey);
}

void TarvikMonacoHistoryMailbox::putForSurface(int scope, const std::string& pathKey, TarvikMonacoHistory history) {
  perSurface_[{scope, pathKey}] = Entry{std::move(history), clock_.now()};
}

std::optional<TarvikMonacoHistory> TarvikMonacoHistoryMailbox::take(int scope, const std::string& pathKey) {
  std::optional<Entry> entry;
  if (auto it = perSurface_.find({scope, pathKey}); it != perSurface_.end()) {
    entry = std::move(it->second);
    perSurface_.erase(it);
  } else if (auto any = anySurface_.find(pathKey); any != anySurface_.end()) {
    entry = std::move(any->second);
    anySurface_.erase(any);
  }
  if (!entry || clock_.now() - entry->stored > kMaxAge) return std::nullopt;
  return std::move(entry->history);
}

TarvikMonacoHistoryHandoff::TarvikMonacoHistoryHandoff(boost::asio::any_io_executor executor, platform::Clock& clock)
    : executor_(std::move(executor)), clock_(clock), mailbox_(clock) {}

void TarvikMonacoHistoryHandoff::registerSurface(int scope, const std::string& pathKey,
                                                 TarvikMonacoHistoryHolder* holder) {
  surfaces_[{scope, pathKey}] = holder;
}

void TarvikMonacoHistoryHandoff::unregisterSurface(int scope, const std::string& pathKey,
                                                   TarvikMonacoHistoryHolder* holder) {
  auto it = surfaces_.find({scope, pathKey});
  if (it != surfaces_.end() && it->second == holder) surfaces_.erase(it);
}

TarvikMonacoHistoryHolder* TarvikMonacoHistoryHandoff::surfaceOf(int scope, const std::string& pathKey) const {
  auto it = surfaces_.find({scope, pathKey});
  return it == surfaces_.end() ? nullptr : it->second;
}

awaitable<std::optional<TarvikMonacoHistory>> TarvikMonacoHistoryHandoff::exportWithin(
    TarvikMonacoHistoryHolder* holder, std::string pathKey) {
  using namespace boost::asio::experimental::awaitable_operators;
  // The export runs on in its surface's queue when the wait gives up; only the answer
  // is dropped.
  auto result = platform::SharedResult<std::optional<TarvikMonacoHistory>>::start(executor_,
                                                                                  holder->exportHistory(pathKey));
  auto outcome = co_await (result.get() || clock_.sleepFor(kCaptureLimit));
  if (auto* history = std::get_if<0>(&outcome)) co_return std::move(*history);
  co_return std::nullopt;
}

awaitable<void> TarvikMonacoHistoryHandoff::capture(std::string pathKey, int scope) {
  TarvikMonacoHistoryHolder* holder = surfaceOf(scope, pathKey);
  if (!holder) co_return;
  std::optional<TarvikMonacoHistory> history = co_await exportWithin(holder, pathKey);
  if (history && !history->isEmpty()) {
    mailbox_.putForAnySurface(pathKey, std::move(*history));
  } else {
    mailbox_.dropForAnySurface(pathKey);
  }
}

awaitable<void> TarvikMonacoHistoryHandoff::captureRename(std::string oldPathKey, std::string newPathKey) {
  std::vector<std::pair<int, TarvikMonacoHistoryHolder*>> holders;
  for (const auto& [key, holder] : surfaces_) {
    if (key.second == oldPathKey) holders.emplace_back(key.first, holder);
  }
  // Started together, so one busy surface does not hold the others back.
  std::vector<platform::SharedResult<std::optional<TarvikMonacoHistory>>> exports;
  for (const auto& [scope, holder] : holders) {
    exports.push_back(platform::SharedResult<std::optional<TarvikMonacoHistory>>::start(
        executor_, exportWithin(holder, oldPathKey)));
  }
  for (std::size_t i = 0; i < exports.size(); ++i) {
    std::optional<TarvikMonacoHistory> history = co_await exports[i].get();
    if (history && !history->isEmpty()) mailbox_.putForSurface(holders[i].first, newPathKey, std::move(*history));
  }
}

}  // namespace tarvik
