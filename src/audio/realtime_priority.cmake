# The desktop's real-time broker is reached over the system bus with GIO.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(lyrafold_audio PUBLIC PkgConfig::GIO)
