# The engine tests once more under ThreadSanitizer. Only the engine's own sources and its tests
# are built instrumented; the codec, clock and support libraries link as they are, which keeps
# the extra build small (their internals hold no threads of the engine).
set(engine_tsan_sources
    analysis_signal.cpp audio_start.cpp calibration.cpp chart_timing.cpp converted_recording.cpp
    correlation.cpp devices.cpp event_queue.cpp pitch_track.cpp playback_buffer.cpp
    playback_feed.cpp playback_fill.cpp records.cpp run_audio.cpp
    run_gaps.cpp run_mode.cpp run_thread.cpp sample_ring.cpp simulated_host.cpp song_analysis.cpp
    state_commands.cpp store_files.cpp take_clean_up.cpp take_saving.cpp take_score.cpp
    stream_callbacks.cpp take_cutting.cpp take_json.cpp take_store.cpp)
list(TRANSFORM engine_tsan_sources PREPEND ${PROJECT_SOURCE_DIR}/src/audio/)
pkg_check_modules(FFTW_TSAN REQUIRED IMPORTED_TARGET fftw3f)
add_executable(engine_tsan_tests ${engine_tsan_sources}
               audio_start_test.cpp devices_test.cpp engine_failure_test.cpp
               engine_playback_test.cpp engine_record_test.cpp)
target_compile_options(engine_tsan_tests PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(engine_tsan_tests PRIVATE -fsanitize=thread)
target_link_libraries(engine_tsan_tests PRIVATE lyrafold_audio_codec lyrafold_audio_clock
                                                lyrafold_support PkgConfig::FFTW_TSAN
                                                Threads::Threads GTest::gtest_main)
target_include_directories(engine_tsan_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_test(NAME engine_tsan COMMAND engine_tsan_tests)
set_tests_properties(engine_tsan PROPERTIES LABELS "tsan;slow" TIMEOUT 600
                     ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")

# The sound-server host under ThreadSanitizer on the device tests' private server: its streams'
# callbacks on the server's thread against the calls of the thread that builds and starts them.
pkg_check_modules(PULSE_TSAN REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(GIO_TSAN REQUIRED IMPORTED_TARGET gio-2.0)
set(pulse_tsan_sources
    devices.cpp event_queue.cpp instant_line.cpp pulse_connection.cpp pulse_devices.cpp pulse_host.cpp
    pulse_stream.cpp realtime_priority.cpp sample_ring.cpp stream_callbacks.cpp)
list(TRANSFORM pulse_tsan_sources PREPEND ${PROJECT_SOURCE_DIR}/src/audio/)
add_executable(pulse_tsan_tests ${pulse_tsan_sources} device/pulse_host_test.cpp)
target_compile_options(pulse_tsan_tests PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(pulse_tsan_tests PRIVATE -fsanitize=thread)
target_link_libraries(pulse_tsan_tests PRIVATE lyrafold_audio_clock lyrafold_support
                                               PkgConfig::PULSE_TSAN PkgConfig::GIO_TSAN Threads::Threads
                                               GTest::gtest_main)
target_include_directories(pulse_tsan_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_test(NAME pulse_tsan COMMAND pulse_tsan_tests)
set_tests_properties(pulse_tsan PROPERTIES
  LABELS "tsan;device;slow" RESOURCE_LOCK pulse FIXTURES_REQUIRED pulse RUN_SERIAL TRUE TIMEOUT 600
  ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan-libpulse.supp;PULSE_SERVER=unix:${CMAKE_BINARY_DIR}/pulse-fixture/native")
