# The automation entry (the app plus test-only commands) and the real-window tests: GLib task
# hand-over, and WebDriver end-to-end under Xvfb (tests/e2e).
if(TARGET lyrafold_shell_gtk)
  add_executable(lyrafold-automation automation_main.cpp test_commands.cpp)
  target_include_directories(lyrafold-automation PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(lyrafold-automation PRIVATE lyrafold_shell_gtk lyrafold_embedded_ui)

  add_executable(shell_gtk_tests gtk/task_runner_test.cpp)
  target_link_libraries(shell_gtk_tests PRIVATE lyrafold_shell_gtk GTest::gtest_main)
  gtest_discover_tests(shell_gtk_tests DISCOVERY_TIMEOUT 60)

  add_test(NAME shell.start_failure
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/start_failure_test.sh $<TARGET_FILE:lyrafold>)
  add_test(NAME shell.window_e2e
           COMMAND node --test ${PROJECT_SOURCE_DIR}/tests/e2e/shell-window.e2e.mjs)
  set_tests_properties(shell.window_e2e PROPERTIES
    LABELS "window;slow" TIMEOUT 300
    ENVIRONMENT "LYRAFOLD_AUTOMATION_BINARY=$<TARGET_FILE:lyrafold-automation>;LYRAFOLD_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/test-artifacts")
endif()

# Test-only commands live in the automation executable, never in the product.
if(TARGET lyrafold)
  add_test(NAME shell.product_has_no_test_commands
           COMMAND sh -c "! grep -a -q -e test_bytes -e test_close_window -e test_throw \"$1\"" sh
                   $<TARGET_FILE:lyrafold>)
endif()
