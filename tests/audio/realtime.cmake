# The callbacks' allocation and lock budget: its own executable, because it replaces malloc and
# pthread_mutex_lock for the whole process.
add_executable(callback_budget_tests realtime/callback_budget_test.cpp)
target_link_libraries(callback_budget_tests PRIVATE lyrafold_audio GTest::gtest_main ${CMAKE_DL_LIBS})
add_test(NAME callback_budget COMMAND callback_budget_tests)
set_tests_properties(callback_budget PROPERTIES LABELS realtime)

# The same budget on the sound server's own threads (private server of the device tests).
add_executable(pulse_callback_budget_tests realtime/pulse_callback_budget_test.cpp)
target_link_libraries(pulse_callback_budget_tests PRIVATE lyrafold_audio GTest::gtest_main ${CMAKE_DL_LIBS})
add_test(NAME pulse_callback_budget COMMAND pulse_callback_budget_tests)
set_tests_properties(pulse_callback_budget PROPERTIES
  LABELS "realtime;device" RESOURCE_LOCK pulse FIXTURES_REQUIRED pulse TIMEOUT 300 RUN_SERIAL TRUE
  ENVIRONMENT "PULSE_SERVER=unix:${CMAKE_BINARY_DIR}/pulse-fixture/native")
