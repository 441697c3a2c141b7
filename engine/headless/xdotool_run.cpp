#include "engine/headless/xdotool_run.hpp"

#include "engine/widgets/framework.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tarvik::engine {

XdotoolRun::XdotoolRun(const std::string& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
}

XdotoolRun::~XdotoolRun() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> XdotoolRun::status() {
  if (pid_ <= 0) return 127;
  int raw = 0;
  if (!status_ && ::waitpid(pid_, &raw, WNOHANG) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

std::optional<std::string> driveXdotool(const std::string& program, std::vector<std::string> arguments,
                                        const std::function<bool(const std::function<bool()>&)>& runUntil,
                                        const std::function<bool()>& done) {
  std::string shown = "xdotool";
  for (const std::string& a : arguments) shown += " " + a;
  XdotoolRun run(program, std::move(arguments));
  if (!runUntil([&] { return run.status().has_value(); })) return shown + " did not end";
  if (*run.status() != 0) return shown + " failed with " + std::to_string(*run.status());
  if (!runUntil(done)) return "after " + shown + " the window never got there";
  return std::nullopt;
}

std::optional<Offset> centreOfKeyed(Element* root, std::string_view key) {
  const Key wanted = ValueKey(std::string(key));
  RenderBox* found = nullptr;
  std::function<void(Element&)> visit = [&](Element& e) {
    if (found) return;
    if (e.widget().key() == wanted) found = dynamic_cast<RenderBox*>(e.findRenderObject());
    if (!found) e.visitChildren(visit);
  };
  if (root) visit(*root);
  if (!found || !found->hasSize()) return std::nullopt;
  return found->localToGlobal({found->size().width / 2, found->size().height / 2});
}

}  // namespace tarvik::engine
