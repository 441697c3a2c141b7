#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {

/// An X server of the test process's own (Xvfb on a free display number), for tests that
/// open real windows and send them real input without touching the user's display.
///
/// One server serves the whole process and lives exactly as long: SDL keeps its display
/// connection until the process ends (the window host never quits its video subsystem),
/// and Xlib ends a process whose server goes away under an open connection. The server
/// gets SIGTERM when the process ends, however it ends, and inherits no descriptor of it.
class PrivateDisplay {
 public:
  /// The process's server, started on the first call (which waits until it takes
  /// connections, or gives up after 30 s).
  static const PrivateDisplay& shared();

  /// ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }
  bool ready() const { return !name_.empty(); }
  /// Why there is no server, for a skip message.
  const std::string& problem() const { return problem_; }

  /// Points DISPLAY at the server and SDL at its X11 driver while it lives, then puts the
  /// old values back. Without a session bus it also names one that does not exist, so
  /// that D-Bus clients in the process (SDL's input-method support) do not start a bus
  /// bound to this display.
  class Use {
   public:
    explicit Use(const PrivateDisplay& display);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    struct Saved {
      const char* name;
      std::optional<std::string> value;
    };
    void set(const char* name, const std::string& value);
    std::vector<Saved> saved_;
  };

 private:
  PrivateDisplay();
  std::string name_;
  std::string problem_;
};

/// The path of the executable `name` on PATH, empty when there is none.
std::string findExecutableOnPath(const std::string& name);

}  // namespace tarvik::engine
