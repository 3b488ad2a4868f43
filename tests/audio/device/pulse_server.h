#pragma once
// The private sound server of the device tests (scripts/pulse-fixture.sh, started by ctest):
// pactl against it, and modules loaded for one test and unloaded at its end.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace lyrafold::test {

inline bool pulse_server_given() { return std::getenv("PULSE_SERVER") != nullptr; }

// Runs pactl with `args` against the test server; its standard output.
inline std::string pactl(const std::string& args) {
  const std::string command = "pactl " + args + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("pactl");
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// A module of the test server for the lifetime of this object.
class LoadedModule {
 public:
  explicit LoadedModule(const std::string& args) {
    const std::string out = pactl("load-module " + args);
    index_ = std::stoi(out);
  }
  ~LoadedModule() { unload(); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  void unload() {
    if (index_ >= 0) pactl("unload-module " + std::to_string(index_));
    index_ = -1;
  }

 private:
  int index_ = -1;
};

}  // namespace lyrafold::test
