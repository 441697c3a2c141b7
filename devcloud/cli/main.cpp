// devcloud: the local stand-in for the maker's cloud service.
//
//   devcloud [--port N] [--web-port N] [--feed-port N] [--data DIR] [--outbox DIR]
//            [--create-admin EMAIL] [--company-budget MICRO_KRW|none]
//            [--ai-endpoint URL --ai-model NAME [--ai-key-file FILE] [--ai-token-budget N]]
//            [--publish-release DIR --release-version VERSION [--release-build N]]
//
// Serves on 127.0.0.1 until SIGINT or SIGTERM. Port 0 picks a free port; the bound
// addresses are printed on the first line of standard output, with the file of the local
// authority whose certificate the HTTPS feed server presents.

#include "devcloud/devcloud_server.hpp"
#include "devcloud/devcloud_update_feed.hpp"
#include "devcloud/devcloud_usage.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/local_certificate_authority.hpp"
#include "platform/paths/xdg.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <sys/stat.h>

#include <charconv>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

void usage(std::ostream& out) {
  out << "usage: devcloud [--port N] [--web-port N] [--feed-port N] [--data DIR] [--outbox DIR]\n"
         "                [--create-admin EMAIL] [--company-budget MICRO_KRW|none]\n"
         "                [--ai-endpoint URL --ai-model NAME [--ai-key-file FILE] [--ai-token-budget N]]\n"
         "                [--publish-release DIR --release-version VERSION [--release-build N]]\n"
         "  --port N              API port on 127.0.0.1 (default 8081; 0 picks a free port)\n"
         "  --web-port N          port of the sign-in web pages (default 8082; 0 picks a free port)\n"
         "  --feed-port N         HTTPS port of the update feed and its artifacts (default 8083; 0 picks\n"
         "                        a free port). Its certificate comes from a local authority made at\n"
         "                        every start, whose certificate is written to DIR/feed-authority.pem\n"
         "                        for clients to trust; the authority's key is never stored.\n"
         "  --data DIR            folder of the database (default: $XDG_DATA_HOME/tarvik-devcloud)\n"
         "  --outbox DIR          where sign-in e-mails are written (default: DIR/outbox)\n"
         "  --create-admin EMAIL  create this account as an administrator (or make it one)\n"
         "  --company-budget N    the company's monthly AI budget in micro-KRW, kept in the database;\n"
         "                        \"none\" removes it (usage figures then read as not configured)\n"
         "  --publish-release DIR zip DIR and publish it to the signed update feed as a linux/stable\n"
         "                        release, signed with the release key in the data folder (made on\n"
         "                        first use); prints the feed address and the release key for the\n"
         "                        client's configuration. Addresses in the feed name this run's feed port.\n"
         "  --release-version V   the published release's version (such as 1.2.0)\n"
         "  --release-build N     its build number\n"
         "  --ai-endpoint URL     the OpenAI-compatible chat-completions URL that AI turns and AI builds\n"
         "                        are relayed to (without it they answer \"unavailable\")\n"
         "  --ai-model NAME       the model asked for there\n"
         "  --ai-key-file FILE    the endpoint's API key, alone in a file of mode 0600\n"
         "  --ai-token-budget N   tokens the company may use per month; then AI answers ai_company_limit\n";
}

std::optional<std::uint16_t> parsePort(const std::string& text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

/// A budget in micro-KRW, or "none"; an outer none when the text is neither.
std::optional<std::optional<std::int64_t>> parseBudget(const std::string& text) {
  if (text == "none") return std::optional<std::int64_t>();
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0 || value > 1'000'000'000'000'000) {
    return std::nullopt;
  }
  return std::optional<std::int64_t>(value);
}

/// What the command line asks for.
struct CommandLine {
  tarvik::devcloud::DevCloudOptions options;
  std::string dataDirectory;
  std::string outbox;
  std::optional<std::string> admin;
  std::optional<std::optional<std::int64_t>> budget;
  std::optional<tarvik::devcloud::ReleaseToPublish> release;
  std::optional<std::string> releaseVersion;
  std::optional<std::int64_t> releaseBuild;
};

bool takesValue(const std::string& argument) {
  return argument == "--port" || argument == "--web-port" || argument == "--feed-port" || argument == "--data" ||
         argument == "--outbox" || argument == "--create-admin" || argument == "--company-budget" ||
         argument == "--publish-release" || argument == "--release-version" || argument == "--release-build" ||
         argument == "--ai-endpoint" || argument == "--ai-model" || argument == "--ai-key-file" ||
         argument == "--ai-token-budget";
}

/// Takes one of the --ai-* options; the error to print when its value is bad.
std::optional<std::string> applyAiOption(const std::string& argument, const std::string& given, CommandLine& line) {
  if (!line.options.aiEndpoint) line.options.aiEndpoint.emplace();
  auto& endpoint = *line.options.aiEndpoint;
  if (argument == "--ai-endpoint") endpoint.url = given;
  if (argument == "--ai-model") endpoint.model = given;
  if (argument == "--ai-key-file") endpoint.keyFile = given;
  if (argument == "--ai-token-budget") {
    std::int64_t tokens = 0;
    auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), tokens);
    if (error != std::errc() || end != given.data() + given.size() || tokens <= 0) {
      return "--ai-token-budget must be a positive number of tokens";
    }
    endpoint.monthlyTokenBudget = tokens;
  }
  return std::nullopt;
}

/// Takes one option and its value; the error to print when the value is bad.
std::optional<std::string> applyOption(const std::string& argument, const std::string& given, CommandLine& line) {
  if (argument == "--port" || argument == "--web-port" || argument == "--feed-port") {
    auto port = parsePort(given);
    if (!port) return argument + " must be a port number (0-65535)";
    auto& options = line.options;
    (argument == "--port" ? options.apiPort : argument == "--web-port" ? options.webPort : options.feedPort) = *port;
  } else if (argument == "--data") {
    line.dataDirectory = given;
  } else if (argument == "--outbox") {
    line.outbox = given;
  } else if (argument == "--company-budget") {
    line.budget = parseBudget(given);
    if (!line.budget) return "--company-budget must be a positive amount of micro-KRW or none";
  } else if (argument.rfind("--ai-", 0) == 0) {
    return applyAiOption(argument, given, line);
  } else if (argument == "--publish-release") {
    line.release.emplace();
    line.release->folder = given;
  } else if (argument == "--release-version") {
    line.releaseVersion = given;
  } else if (argument == "--release-build") {
    std::int64_t build = 0;
    auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), build);
    if (error != std::errc() || end != given.data() + given.size() || build < 0) {
      return "--release-build must be a build number (0 or greater)";
    }
    line.releaseBuild = build;
  } else {
    line.admin = given;
  }
  return std::nullopt;
}

/// The options that only make sense together; the error to print when they are not.
std::optional<std::string> checkCombinations(const CommandLine& line) {
  const auto& endpoint = line.options.aiEndpoint;
  if (endpoint && (endpoint->url.empty() || endpoint->model.empty())) {
    return "the --ai-* options need --ai-endpoint and --ai-model";
  }
  if (line.release.has_value() != line.releaseVersion.has_value() || (line.releaseBuild && !line.release)) {
    return "--publish-release and --release-version go together (--release-build with them)";
  }
  return std::nullopt;
}

/// Reads the arguments into `line`; the exit status when the run ends here (help or an error).
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      usage(std::cout);
      return 0;
    }
    if (!takesValue(argument)) {
      std::cerr << "devcloud: unknown option " << argument << "\n";
      usage(std::cerr);
      return 2;
    }
    if (i + 1 >= argc) {
      std::cerr << "devcloud: " << argument << " needs a value\n";
      return 2;
    }
    const std::string given = argv[++i];
    if (auto error = applyOption(argument, given, line)) {
      std::cerr << "devcloud: " << *error << "\n";
      return 2;
    }
  }
  if (auto error = checkCombinations(line)) {
    std::cerr << "devcloud: " << *error << "\n";
    return 2;
  }
  return std::nullopt;
}

/// Makes the data folder, names the files in it, and writes the certificate of a fresh
/// authority for the feed; returns that certificate's file.
std::filesystem::path prepareDataFolder(CommandLine& line) {
  using namespace tarvik;
  auto& dataDirectory = line.dataDirectory;
  auto& options = line.options;
  if (dataDirectory.empty()) dataDirectory = (platform::xdgDataHome() / "tarvik-devcloud").string();
  std::filesystem::create_directories(dataDirectory);
  ::chmod(dataDirectory.c_str(), 0700);
  options.databasePath = (std::filesystem::path(dataDirectory) / "devcloud.sqlite").string();
  options.updateFeedDirectory = (std::filesystem::path(dataDirectory) / "updates").string();
  options.releaseKeyPath = (std::filesystem::path(dataDirectory) / "release-signing.key").string();
  options.outboxDirectory =
      line.outbox.empty() ? (std::filesystem::path(dataDirectory) / "outbox").string() : line.outbox;
  // A fresh authority per run: its key lives only in this process.
  const auto authorityPath = std::filesystem::path(dataDirectory) / "feed-authority.pem";
  const platform::LocalCertificateAuthority authority("devcloud local test authority");
  options.feedTls = authority.issueLoopbackIdentity();
  platform::AtomicWriteOptions publicFile;
  publicFile.newFileMode = 0644;
  platform::atomicReplace(authorityPath, authority.certificatePem(), publicFile);
  return authorityPath;
}

void publishRelease(tarvik::devcloud::DevCloudServer& server, CommandLine& line) {
  auto& release = line.release;
  release->version = *line.releaseVersion;
  release->buildNumber = line.releaseBuild;
  const auto published = server.updateFeed().publish(*release);
  std::cout << "devcloud: published " << release->version << " (linux/stable) " << published.descriptorUrl << "\n"
            << "devcloud: update feed " << published.feedUrl << "\n"
            << "devcloud: release key " << published.keyId << " " << published.publicKey << std::endl;
}

/// Serves until SIGINT or SIGTERM.
int serve(CommandLine& line) {
  using namespace tarvik;
  const auto authorityPath = prepareDataFolder(line);
  const auto& options = line.options;
  platform::EventLoop loop;
  devcloud::DevCloudServer server(loop.executor(), options);
  if (line.admin) {
    const auto account = server.ensureAdmin(*line.admin);
    std::cerr << "devcloud: administrator " << account.email << "\n";
  }
  if (line.budget) server.usage().setCompanyBudget(*line.budget);
  server.start();
  std::cout << "devcloud: api " << server.apiBase() << " web " << server.webOrigin() << " outbox "
            << options.outboxDirectory << " feed " << server.feedBase() << " authority " << authorityPath.string()
            << std::endl;
  if (line.release) publishRelease(server, line);

  boost::asio::signal_set signals(loop.context(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (error) return;
    server.close();
  });
  loop.run();
  std::cerr << "devcloud: stopped\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (auto status = parseCommandLine(argc, argv, line)) return *status;
  try {
    return serve(line);
  } catch (const std::exception& error) {
    std::cerr << "devcloud: " << error.what() << "\n";
    return 1;
  }
}
