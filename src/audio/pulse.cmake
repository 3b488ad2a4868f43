# The sound server's client library for PulseHost.
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
target_link_libraries(lyrafold_audio PUBLIC PkgConfig::PULSE)
