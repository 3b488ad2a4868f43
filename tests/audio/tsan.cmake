# The engine tests once more under ThreadSanitizer. Only the engine's own sources and its tests
# are built instrumented; the codec, clock and support libraries link as they are, which keeps
# the extra build small (their internals hold no threads of the engine).
set(engine_tsan_sources
    audio_start.cpp calibration.cpp devices.cpp event_queue.cpp playback_buffer.cpp records.cpp
    run_audio.cpp run_gaps.cpp run_mode.cpp run_thread.cpp sample_ring.cpp simulated_host.cpp
    state_commands.cpp store_files.cpp
    stream_callbacks.cpp take_cutting.cpp take_json.cpp take_store.cpp)
list(TRANSFORM engine_tsan_sources PREPEND ${PROJECT_SOURCE_DIR}/src/audio/)
add_executable(engine_tsan_tests ${engine_tsan_sources}
               audio_start_test.cpp devices_test.cpp engine_failure_test.cpp
               engine_playback_test.cpp engine_record_test.cpp)
target_compile_options(engine_tsan_tests PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(engine_tsan_tests PRIVATE -fsanitize=thread)
target_link_libraries(engine_tsan_tests PRIVATE lyrafold_audio_codec lyrafold_audio_clock
                                                lyrafold_support Threads::Threads GTest::gtest_main)
target_include_directories(engine_tsan_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_test(NAME engine_tsan COMMAND engine_tsan_tests)
set_tests_properties(engine_tsan PROPERTIES LABELS "tsan;slow" TIMEOUT 600
                     ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
