#include "app/store_screenshots/store_screenshots_capture.hpp"

#include "app/workspace/human_edit_writer.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

#include <algorithm>
#include <filesystem>

namespace tarvik {

namespace {

namespace fs = std::filesystem;

bool captureIsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Ensures `parent/name` is a folder; the problem text when it cannot be.
awaitable<std::optional<std::string>> captureEnsureFolder(HumanEditWriter& writer, std::string parent,
                                                          std::string name) {
  const auto full = (writer.root() / parent / name).lexically_normal().string();
  auto look = [path = full] {
    std::error_code error;
    const auto status = fs::status(path, error);
    return std::pair{fs::exists(status), fs::is_directory(status)};
  };
  const auto [exists, isFolder] = co_await platform::runOffLoop(std::move(look));
  if (isFolder) co_return std::nullopt;
  if (exists) co_return full + " 가 폴더가 아니에요.";
  auto creating = writer.createDirectory(std::move(parent), std::move(name));
  const auto result = co_await std::move(creating);
  if (const auto* refused = std::get_if<HumanFileMutationRejected>(&result)) {
    co_return full + " 폴더를 만들지 못했어요. " + refused->message;
  }
  co_return std::nullopt;
}

}  // namespace

std::optional<ScreenFileName> ScreenFileName::tryParse(std::string_view name) {
  if (!name.ends_with(".png")) return std::nullopt;
  const auto first = name.find('_');
  if (first == std::string_view::npos || !captureIsDigits(name.substr(0, first))) return std::nullopt;
  const auto second = name.find('_', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto word = name.substr(first + 1, second - first - 1);
  // At least one character of description before ".png".
  if (name.size() - second - 1 < 5) return std::nullopt;
  for (const auto kind : kScreenKinds) {
    if (screenKindFileWord(kind) != word) continue;
    const auto digits = name.substr(0, first);
    long long order = 0;
    for (const char c : digits) order = std::min<long long>(order * 10 + (c - '0'), 1'000'000'000);
    return ScreenFileName{static_cast<int>(order), kind};
  }
  return std::nullopt;
}

std::string ScreenFileName::next(const std::vector<std::string>& names, ScreenKind kind) {
  int highest = 0;
  for (const auto& name : names) {
    const auto parsed = tryParse(name);
    if (parsed && parsed->kind == kind) highest = std::max(highest, parsed->order);
  }
  auto number = std::to_string(highest + 1);
  if (number.size() < 2) number.insert(0, 2 - number.size(), '0');
  return number + "_" + std::string(screenKindFileWord(kind)) + "_store.png";
}

StoreScreenshotsCapture::StoreScreenshotsCapture(Options options) : options_(std::move(options)) {
  if (!options_.clock) throw platform::ArgumentError("clock", "must be given");
  if (!options_.launcher) throw platform::ArgumentError("launcher", "must be given");
  if (!options_.tools) options_.tools = [](CliRunner runner) { return std::make_unique<SimulatorTools>(std::move(runner)); };
}

StoreScreenshotsCapture::~StoreScreenshotsCapture() = default;

SimulatorTools& StoreScreenshotsCapture::tools() {
  if (!tools_) tools_ = options_.tools(CliRunner(options_.launcher(), *options_.clock));
  return *tools_;
}

awaitable<void> StoreScreenshotsCapture::refreshDevices() {
  if (closed_ || loadingDevices_) co_return;
  auto weak = weak_.weak();
  loadingDevices_ = true;
  notifyListeners();
  try {
    auto listing = tools().devices();
    auto list = co_await std::move(listing);
    if (!weak || closed_) co_return;
    devices_ = std::move(list.devices);
    problems_ = std::move(list.problems);
    const bool stillListed =
        selectedDeviceId_ && std::any_of(devices_.begin(), devices_.end(), [&](const SimulatorDevice& device) {
          return simulatorDeviceId(device) == *selectedDeviceId_;
        });
    if (!stillListed) {
      selectedDeviceId_ = devices_.empty() ? std::nullopt : std::optional(simulatorDeviceId(devices_.front()));
    }
  } catch (const std::exception& error) {
    if (!weak || closed_) co_return;
    problems_ = {"기기를 찾지 못했어요. " + platform::errorText(error)};
  }
  loadingDevices_ = false;
  notifyListeners();
}

std::string StoreScreenshotsCapture::selectDevice(const SimulatorDevice& device) {
  auto id = simulatorDeviceId(device);
  if (selectedDeviceId_ != id) {
    selectedDeviceId_ = id;
    notifyListeners();
  }
  return id;
}

std::optional<SimulatorDevice> StoreScreenshotsCapture::selectedDevice() const {
  if (!selectedDeviceId_) return std::nullopt;
  for (const auto& device : devices_) {
    if (simulatorDeviceId(device) == *selectedDeviceId_) return device;
  }
  return std::nullopt;
}

awaitable<void> StoreScreenshotsCapture::capture(ScreenKind kind, std::string workspacePath) {
  if (closed_ || capturing_) co_return;
  const auto device = selectedDevice();
  if (!device) {
    error_ = "찍을 기기를 골라 주세요.";
    notifyListeners();
    co_return;
  }
  auto weak = weak_.weak();
  capturing_ = true;
  error_.reset();
  notice_.reset();
  notifyListeners();
  try {
    if (const auto* simulator = std::get_if<IosSimulator>(&*device); simulator && !overridden_.contains(simulator->udid)) {
      bool fixed = false;
      try {
        auto fixing = tools().overrideStatusBar(*simulator);
        co_await std::move(fixing);
        fixed = true;
      } catch (const std::exception&) {
        platform::ignoreFailure("tarvik.store_screenshots", "a status bar that cannot be fixed is captured as it is");
      }
      if (!weak) co_return;
      if (fixed) {
        overridden_.emplace(simulator->udid, *simulator);
        statusBarOverridden_ = true;
      } else {
        notice_ = "상태바를 9:41 로 맞추지 못해 보이는 그대로 찍었어요.";
      }
      notifyListeners();
    }
    auto taking = tools().screenshot(*device);
    auto bytes = co_await std::move(taking);
    if (!weak) co_return;

    HumanEditWriter writer(workspacePath);
    std::optional<std::string> problem;
    {
      auto ensuring = captureEnsureFolder(writer, "", "store-assets");
      problem = co_await std::move(ensuring);
    }
    if (!problem) {
      auto ensuring = captureEnsureFolder(writer, "store-assets", "screens");
      problem = co_await std::move(ensuring);
    }
    if (!weak) co_return;
    if (problem) {
      error_ = *problem;
      if (!closed_) capturing_ = false;
      notifyListeners();
      co_return;
    }
    refreshCaptures(workspacePath);
    const auto name = ScreenFileName::next(captures_, kind);
    auto saving = writer.importBytes(std::string(kScreensFolder), name, std::move(bytes));
    const auto saved = co_await std::move(saving);
    if (!weak) co_return;
    if (const auto* refused = std::get_if<HumanFileMutationRejected>(&saved)) {
      error_ = name + " 을 저장하지 못했어요. " + refused->message;
    }
    refreshCaptures(workspacePath);
  } catch (const std::exception& failure) {
    if (!weak) co_return;
    if (!closed_) error_ = "화면을 찍지 못했어요. " + platform::errorText(failure);
  }
  if (!closed_) capturing_ = false;
  notifyListeners();
}

void StoreScreenshotsCapture::refreshCaptures(const std::string& workspacePath) {
  std::vector<std::string> names;
  std::error_code error;
  const auto folder = fs::path(workspacePath) / "store-assets" / "screens";
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    auto name = it->path().filename().string();
    auto lower = name;
    for (auto& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (lower.ends_with(".png")) names.push_back(std::move(name));
  }
  if (error) names.clear();
  std::sort(names.begin(), names.end());
  if (names == captures_) return;
  captures_ = std::move(names);
  notifyListeners();
}

awaitable<void> StoreScreenshotsCapture::finish() {
  auto simulators = std::exchange(overridden_, {});
  if (statusBarOverridden_) {
    statusBarOverridden_ = false;
    if (!closed_) notifyListeners();
  }
  if (simulators.empty()) co_return;
  auto& t = tools();
  for (const auto& [udid, simulator] : simulators) {
    try {
      std::vector<std::string> arguments{"simctl", "status_bar", udid, "clear"};
      auto clearing = t.succeed(std::move(arguments));
      co_await std::move(clearing);
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.store_screenshots", "a simulator gone since keeps nothing to clear");
    }
  }
}

awaitable<void> StoreScreenshotsCapture::close() {
  closed_ = true;
  co_await finish();
}

}  // namespace tarvik
