# Take scoring: FFT correlation for the pitch tracker, the bleed measure and the timing envelope.
pkg_check_modules(SCORING_FFTW REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(lyrafold_audio PRIVATE PkgConfig::SCORING_FFTW)
