/*
 * Reports the platform and architecture the program was compiled for, picked by preprocessor
 * macros, together with kVersion and a fixed runtime name. When no listed macro matches, "unknown"
 * is returned.
 */
#include "shell/runtime_info.h"

#include "shell/identity.h"

namespace lyrafold {
namespace {

constexpr const char* build_platform() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

constexpr const char* build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

}  // namespace

RuntimeInfo runtime_info() {
  return RuntimeInfo{build_platform(), build_architecture(), std::string(kVersion),
                     "lyrafold-native"};
}

}  // namespace lyrafold
