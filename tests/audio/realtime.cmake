# The callbacks' allocation and lock budget: its own executable, because it replaces malloc and
# pthread_mutex_lock for the whole process.
add_executable(callback_budget_tests realtime/callback_budget_test.cpp)
target_link_libraries(callback_budget_tests PRIVATE lyrafold_audio GTest::gtest_main ${CMAKE_DL_LIBS})
add_test(NAME callback_budget COMMAND callback_budget_tests)
set_tests_properties(callback_budget PROPERTIES LABELS realtime)
