#include "app/store_screenshots/simulator_tools.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/overloaded.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>

extern char** environ;

namespace tarvik {

namespace {

std::string_view simTrimmed(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string simFirstLine(std::string_view text) {
  const auto trimmed = simTrimmed(text);
  return std::string(trimmed.substr(0, trimmed.find_first_of("\r\n")));
}

std::string simRuntime(std::string_view key) {
  const auto dot = key.rfind('.');
  auto part = std::string(dot == std::string_view::npos ? key : key.substr(dot + 1));
  const auto dash = part.find('-');
  if (dash == std::string::npos) return part;
  auto rest = part.substr(dash + 1);
  for (auto& c : rest) {
    if (c == '-') c = '.';
  }
  return part.substr(0, dash) + " " + rest;
}

std::string simJoin(std::string base, std::initializer_list<std::string_view> parts, DesktopPlatform platform) {
  const char separator = platform == DesktopPlatform::windows ? '\\' : '/';
  for (const auto part : parts) {
    if (!base.empty() && base.back() != '/' && base.back() != separator) base += separator;
    base += part;
  }
  return base;
}

bool simIsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string simulatorDeviceId(const SimulatorDevice& device) {
  return std::visit(platform::Overloaded{
                        [](const IosSimulator& s) { return "ios:" + s.udid; },
                        [](const AndroidDevice& d) { return "android:" + d.serial; },
                    },
                    device);
}

std::string simulatorDeviceLabel(const SimulatorDevice& device) {
  return std::visit(platform::Overloaded{
                        [](const IosSimulator& s) { return s.name + " · " + s.runtime; },
                        [](const AndroidDevice& d) {
                          return d.model == d.serial ? "Android · " + d.serial : d.model + " · Android";
                        },
                    },
                    device);
}

std::vector<IosSimulator> iosSimulatorsFromSimctlJson(std::string_view text) {
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::ordered_json::parse_error& error) {
    throw platform::FormatError(error.what());
  }
  if (!json.is_object() || !json.contains("devices") || !json["devices"].is_object()) {
    throw platform::FormatError("simctl 출력에 devices 가 없습니다.");
  }
  std::vector<IosSimulator> simulators;
  for (const auto& [key, list] : json["devices"].items()) {
    if (key.find(".iOS-") == std::string::npos || !list.is_array()) continue;
    for (const auto& device : list) {
      if (!device.is_object()) continue;
      const auto state = device.find("state");
      const auto udid = device.find("udid");
      if (state == device.end() || *state != "Booted" || udid == device.end() || !udid->is_string()) continue;
      const auto name = device.find("name");
      simulators.push_back(IosSimulator{.udid = udid->get<std::string>(),
                                        .name = name != device.end() && name->is_string() ? name->get<std::string>()
                                                                                          : "iOS 시뮬레이터",
                                        .runtime = simRuntime(key)});
    }
  }
  return simulators;
}

std::vector<AndroidDevice> androidDevicesFromAdbDevices(std::string_view text) {
  std::vector<AndroidDevice> devices;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = simTrimmed(text.substr(start, end - start));
    start = end + 1;
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      const auto from = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      if (i > from) fields.emplace_back(line.substr(from, i - from));
    }
    if (fields.size() < 2 || fields[1] != "device") continue;
    AndroidDevice device{.serial = fields[0], .model = fields[0]};
    for (std::size_t f = 2; f < fields.size(); ++f) {
      if (!fields[f].starts_with("model:")) continue;
      device.model = fields[f].substr(6);
      for (auto& c : device.model) {
        if (c == '_') c = ' ';
      }
      break;
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

SimulatorTools::SimulatorTools(CliRunner runner, Options options)
    : runner_(std::move(runner)), options_(std::move(options)) {
  if (!options_.environment) {
    EnvironmentMap own;
    for (char** entry = environ; entry && *entry; ++entry) {
      std::string_view text(*entry);
      const auto equals = text.find('=');
      if (equals != std::string_view::npos) own.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
    options_.environment = std::move(own);
  }
  if (!options_.fileExists) options_.fileExists = simIsFile;
}

std::optional<std::string> SimulatorTools::variable(std::string_view name) const {
  for (const auto& [key, value] : *options_.environment) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string> SimulatorTools::sdkAdb() const {
  const bool windows = options_.platform == DesktopPlatform::windows;
  std::vector<std::string> candidates;
  for (const auto* name : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
    if (auto value = variable(name)) candidates.push_back(*value);
  }
  auto home = variable("HOME");
  if (!home && windows) home = variable("USERPROFILE");
  if (windows) {
    if (home) {
      candidates.push_back(simJoin(*home, {"Library", "Android", "sdk"}, options_.platform));
      candidates.push_back(simJoin(*home, {"Android", "Sdk"}, options_.platform));
    }
    if (auto local = variable("LOCALAPPDATA")) candidates.push_back(simJoin(*local, {"Android", "Sdk"}, options_.platform));
  } else if (home) {
    candidates.push_back(simJoin(*home, {"Android", "Sdk"}, options_.platform));
  }
  for (const auto& folder : candidates) {
    auto adb = simJoin(folder, {"platform-tools", windows ? "adb.exe" : "adb"}, options_.platform);
    if (options_.fileExists(adb)) return adb;
  }
  return std::nullopt;
}

awaitable<std::optional<std::string>> SimulatorTools::adbPath() {
  if (adbPath_) co_return adbPath_;
  auto finding = runner_.which("adb");
  auto found = co_await std::move(finding);
  if (!found) found = sdkAdb();
  if (found) adbPath_ = found;
  co_return found;
}

awaitable<SimulatorDeviceList> SimulatorTools::devices() {
  SimulatorDeviceList list;
  if (options_.isMacOS) {
    try {
      std::vector<std::string> arguments{"simctl", "list", "devices", "booted", "-j"};
      auto listing = runner_.run("xcrun", std::move(arguments));
      const auto result = co_await std::move(listing);
      if (result.exitCode != 0) {
        list.problems.push_back("iOS 시뮬레이터 목록을 읽지 못했어요. " + simFirstLine(result.stderr));
      } else {
        for (auto& simulator : iosSimulatorsFromSimctlJson(result.stdout)) list.devices.emplace_back(std::move(simulator));
      }
    } catch (const std::exception& error) {
      list.problems.push_back("Xcode 명령줄 도구(xcrun)를 실행하지 못했어요. " + platform::errorText(error));
    }
  }
  auto finding = adbPath();
  const auto adb = co_await std::move(finding);
  if (adb) {
    try {
      std::vector<std::string> arguments{"devices", "-l"};
      auto listing = runner_.run(*adb, std::move(arguments));
      const auto result = co_await std::move(listing);
      if (result.exitCode != 0) {
        list.problems.push_back("Android 기기 목록을 읽지 못했어요. " + simFirstLine(result.stderr));
      } else {
        for (auto& device : androidDevicesFromAdbDevices(result.stdout)) list.devices.emplace_back(std::move(device));
      }
    } catch (const std::exception& error) {
      list.problems.push_back("adb 를 실행하지 못했어요. " + platform::errorText(error));
    }
  }
  co_return list;
}

awaitable<std::string> SimulatorTools::screenshot(const SimulatorDevice& device) {
  std::string bytes;
  if (const auto* simulator = std::get_if<IosSimulator>(&device)) {
    std::vector<std::string> arguments{"simctl", "io", simulator->udid, "screenshot", "--type=png", "-"};
    auto taking = runner_.bytes("xcrun", std::move(arguments));
    bytes = co_await std::move(taking);
  } else {
    const auto serial = std::get<AndroidDevice>(device).serial;
    auto finding = adbPath();
    const auto adb = co_await std::move(finding);
    std::vector<std::string> arguments{"-s", serial, "exec-out", "screencap", "-p"};
    auto taking = runner_.bytes(adb.value_or("adb"), std::move(arguments));
    bytes = co_await std::move(taking);
  }
  static constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
  if (bytes.size() < 8 || !std::string_view(bytes).starts_with(kPngSignature)) {
    throw platform::FormatError("기기가 PNG 이미지를 보내지 않았어요.");
  }
  co_return bytes;
}

awaitable<void> SimulatorTools::overrideStatusBar(const IosSimulator& simulator) {
  std::vector<std::string> arguments{"simctl",        "status_bar", simulator.udid, "override",       "--time",
                                     "9:41",          "--batteryState", "charged", "--batteryLevel", "100",
                                     "--cellularBars", "4",          "--wifiBars", "3"};
  co_await succeed(std::move(arguments));
}

awaitable<void> SimulatorTools::succeed(std::vector<std::string> arguments) {
  auto running = runner_.run("xcrun", arguments);
  const auto result = co_await std::move(running);
  if (result.exitCode != 0) throw CliProcessException("xcrun", std::move(arguments), simFirstLine(result.stderr));
}

}  // namespace tarvik
