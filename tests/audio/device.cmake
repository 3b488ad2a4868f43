# The real hosts on a private sound server (scripts/pulse-fixture.sh): one daemon for the run,
# started and stopped by ctest fixtures; every test that uses it holds the `pulse` lock and runs
# alone: the loopback runs are refused for dropouts when a CPU-heavy test runs beside them.
set(pulse_dir ${CMAKE_BINARY_DIR}/pulse-fixture)
add_test(NAME pulse_daemon_start COMMAND ${PROJECT_SOURCE_DIR}/scripts/pulse-fixture.sh start ${pulse_dir})
add_test(NAME pulse_daemon_stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/pulse-fixture.sh stop ${pulse_dir})
set_tests_properties(pulse_daemon_start PROPERTIES FIXTURES_SETUP pulse RESOURCE_LOCK pulse LABELS device)
set_tests_properties(pulse_daemon_stop PROPERTIES FIXTURES_CLEANUP pulse RESOURCE_LOCK pulse LABELS device)

file(GLOB device_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/device/*_test.cpp)
add_executable(device_tests ${device_test_sources})
target_link_libraries(device_tests PRIVATE lyrafold_audio GTest::gtest_main)
gtest_discover_tests(device_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS device RESOURCE_LOCK pulse FIXTURES_REQUIRED pulse TIMEOUT 600 RUN_SERIAL TRUE
             ENVIRONMENT "PULSE_SERVER=unix:${pulse_dir}/native")

add_test(NAME audio_tool_on_sound_server
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/device/audio_tool_test.sh $<TARGET_FILE:lyrafold-audio>)
set_tests_properties(audio_tool_on_sound_server PROPERTIES
  LABELS device RESOURCE_LOCK pulse FIXTURES_REQUIRED pulse TIMEOUT 300 RUN_SERIAL TRUE
  ENVIRONMENT "PULSE_SERVER=unix:${pulse_dir}/native")
