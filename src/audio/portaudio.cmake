# PortAudio v19 for PortAudioHost.
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
target_link_libraries(lyrafold_audio PUBLIC PkgConfig::PORTAUDIO)
