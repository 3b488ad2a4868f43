# The automation entry (the app plus test-only commands) and the real-window tests: GLib task
# hand-over, and WebDriver end-to-end under Xvfb (tests/e2e).
if(TARGET lyrafold_shell_gtk)
  # The automation app embeds a UI whose default server is the test gateway on 127.0.0.1:55421
  # (a port the security policy allows), so the window tests meet a backend of their own.
  set(automation_ui ${CMAKE_BINARY_DIR}/ui-automation)
  add_custom_target(lyrafold_automation_ui
    COMMAND ${CMAKE_COMMAND} -E env LYRAFOLD_DEFAULT_SERVER_ORIGIN=http://127.0.0.1:55421
            LYRAFOLD_RELEASE=0 LYRAFOLD_UI_OUT_DIR=${automation_ui} ${PROJECT_SOURCE_DIR}/scripts/build-ui.sh
    BYPRODUCTS ${automation_ui}/.built
    COMMENT "Building the automation app's UI when its sources changed"
    USES_TERMINAL)
  set(automation_assets ${CMAKE_CURRENT_BINARY_DIR}/automation_assets.cpp)
  add_custom_command(OUTPUT ${automation_assets}
    COMMAND lyrafold-asset-table ${automation_ui} ${automation_assets}
    DEPENDS ${automation_ui}/.built lyrafold-asset-table lyrafold_automation_ui
    COMMENT "Compressing the automation UI into its asset table")
  add_library(lyrafold_automation_ui_assets OBJECT ${automation_assets})
  target_link_libraries(lyrafold_automation_ui_assets PRIVATE lyrafold_shell_core)

  add_executable(lyrafold-automation automation_main.cpp test_commands.cpp)
  target_include_directories(lyrafold-automation PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(lyrafold-automation PRIVATE lyrafold_shell_gtk lyrafold_automation_ui_assets)

  add_executable(shell_gtk_tests gtk/task_runner_test.cpp)
  target_link_libraries(shell_gtk_tests PRIVATE lyrafold_shell_gtk GTest::gtest_main)
  gtest_discover_tests(shell_gtk_tests DISCOVERY_TIMEOUT 60)

  # The recording studio for two members on a private PulseAudio loopback of its own (it still
  # holds the `pulse` lock: two loopback users never run at once) against the real worker; alone,
  # since a busy neighbour on two cores means dropouts.
  if(TARGET lyrafold-worker)
    add_test(NAME shell.studio_window_e2e
             COMMAND ${LYRAFOLD_NODE} ${PROJECT_SOURCE_DIR}/tests/e2e/ports-lock.mjs
                     ${LYRAFOLD_NODE} --test ${PROJECT_SOURCE_DIR}/tests/e2e/studio-window.e2e.mjs)
    set_tests_properties(shell.studio_window_e2e PROPERTIES
      LABELS "window;slow;device" TIMEOUT 1200 RESOURCE_LOCK pulse RUN_SERIAL TRUE
      ENVIRONMENT "LYRAFOLD_AUTOMATION_BINARY=$<TARGET_FILE:lyrafold-automation>;LYRAFOLD_WORKER_BINARY=$<TARGET_FILE:lyrafold-worker>;LYRAFOLD_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/test-artifacts")
  endif()

  add_test(NAME shell.start_failure
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/start_failure_test.sh $<TARGET_FILE:lyrafold>)
  add_test(NAME shell.window_e2e
           COMMAND ${LYRAFOLD_NODE} --test ${PROJECT_SOURCE_DIR}/tests/e2e/shell-window.e2e.mjs)
  set_tests_properties(shell.window_e2e PROPERTIES
    LABELS "window;slow" TIMEOUT 300
    ENVIRONMENT "LYRAFOLD_AUTOMATION_BINARY=$<TARGET_FILE:lyrafold-automation>;LYRAFOLD_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/test-artifacts")
  # The interface in the real window against its own PostgreSQL and a gateway on the fixed test
  # port 55421, which it holds under the shared port lock.
  add_test(NAME shell.app_window_e2e
           COMMAND ${LYRAFOLD_NODE} ${PROJECT_SOURCE_DIR}/tests/e2e/ports-lock.mjs
                   ${LYRAFOLD_NODE} --test ${PROJECT_SOURCE_DIR}/tests/e2e/app-window.e2e.mjs)
  set_tests_properties(shell.app_window_e2e PROPERTIES
    LABELS "window;slow" TIMEOUT 600
    ENVIRONMENT "LYRAFOLD_AUTOMATION_BINARY=$<TARGET_FILE:lyrafold-automation>;LYRAFOLD_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/test-artifacts")
  # Loopback window tests run alone (RUN_SERIAL): a busy neighbour on two cores means dropouts.
  # The page drives real runs through the bridge on a private sound-server loopback that the test
  # starts itself; it serves the played signal on 55421 (port lock) and holds the `pulse` lock so
  # no other loopback user plays into the same moment.
  add_test(NAME shell.audio_bridge_e2e
           COMMAND ${LYRAFOLD_NODE} ${PROJECT_SOURCE_DIR}/tests/e2e/ports-lock.mjs
                   ${LYRAFOLD_NODE} --test ${PROJECT_SOURCE_DIR}/tests/e2e/audio-bridge.e2e.mjs)
  set_tests_properties(shell.audio_bridge_e2e PROPERTIES
    LABELS "window;slow;device" TIMEOUT 600 RESOURCE_LOCK pulse RUN_SERIAL TRUE
    ENVIRONMENT "LYRAFOLD_AUTOMATION_BINARY=$<TARGET_FILE:lyrafold-automation>;LYRAFOLD_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/test-artifacts")
  # The shared reveal: two app windows (and a third for the mix library) on a private PulseAudio
  # loopback of their own, with PostgreSQL, the gateway on 55421 and the real mixing worker.
  if(TARGET lyrafold-worker)
    add_test(NAME shell.reveal_window_e2e
             COMMAND ${LYRAFOLD_NODE} ${PROJECT_SOURCE_DIR}/tests/e2e/ports-lock.mjs
                     ${LYRAFOLD_NODE} --test ${PROJECT_SOURCE_DIR}/tests/e2e/reveal-window.e2e.mjs)
    set_tests_properties(shell.reveal_window_e2e PROPERTIES
      LABELS "window;slow;device" TIMEOUT 600 RESOURCE_LOCK pulse RUN_SERIAL TRUE
      ENVIRONMENT "LYRAFOLD_AUTOMATION_BINARY=$<TARGET_FILE:lyrafold-automation>;LYRAFOLD_WORKER_BINARY=$<TARGET_FILE:lyrafold-worker>;LYRAFOLD_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/test-artifacts")
  endif()
endif()

# Test-only commands live in the automation executable, never in the product.
if(TARGET lyrafold)
  add_test(NAME shell.product_has_no_test_commands
           COMMAND sh -c "! grep -a -q -e test_bytes -e test_close_window -e test_throw \"$1\"" sh
                   $<TARGET_FILE:lyrafold>)
endif()
