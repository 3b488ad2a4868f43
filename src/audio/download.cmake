# libcurl (OpenSSL flavour) for audio_prepare.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(lyrafold_audio PRIVATE PkgConfig::CURL)
