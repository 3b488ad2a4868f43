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

  # WebKit's settings read the display's defaults: under a private Xvfb.
  add_executable(shell_tuning_tests gtk/webview_tuning_test.cpp)
  target_link_libraries(shell_tuning_tests PRIVATE lyrafold_shell_gtk GTest::gtest_main)
  add_test(NAME shell.webview_tuning
           COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:shell_tuning_tests>)
  set_tests_properties(shell.webview_tuning PROPERTIES LABELS "window" TIMEOUT 120)

  add_test(NAME shell.window_process_gl
           COMMAND xvfb-run -a -s "-screen 0 1280x1024x24"
                   ${CMAKE_CURRENT_SOURCE_DIR}/window_process_gl_test.sh $<TARGET_FILE:lyrafold>
                   $<TARGET_FILE:bench-lyrafold-tuning>)
  set_tests_properties(shell.window_process_gl PROPERTIES LABELS "window" TIMEOUT 180
                       SKIP_RETURN_CODE 77)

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
  # Each starts a private sound-server loopback of its own and still holds the `pulse` lock, so no
  # other loopback user plays into the same moment; the port lock covers 55421 (a stand-in
  # storage server, or PostgreSQL's gateway; WORKER: the test runs the real processing worker).
  function(add_loopback_window_test name script timeout)
    cmake_parse_arguments(PARSE_ARGV 3 arg "WORKER" "" "")
    set(environment "LYRAFOLD_AUTOMATION_BINARY=$<TARGET_FILE:lyrafold-automation>"
                    "LYRAFOLD_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/test-artifacts")
    if(arg_WORKER)
      if(NOT TARGET lyrafold-worker)
        return()
      endif()
      list(APPEND environment "LYRAFOLD_WORKER_BINARY=$<TARGET_FILE:lyrafold-worker>")
    endif()
    add_test(NAME ${name}
             COMMAND ${LYRAFOLD_NODE} ${PROJECT_SOURCE_DIR}/tests/e2e/ports-lock.mjs
                     ${LYRAFOLD_NODE} --test ${PROJECT_SOURCE_DIR}/tests/e2e/${script})
    set_tests_properties(${name} PROPERTIES
      LABELS "window;slow;device" TIMEOUT ${timeout} RESOURCE_LOCK pulse RUN_SERIAL TRUE
      ENVIRONMENT "${environment}")
  endfunction()
  # The page drives calibrate and record runs through the bridge.
  add_loopback_window_test(shell.audio_bridge_e2e audio-bridge.e2e.mjs 600)
  # The recording studio for two members against the real worker.
  add_loopback_window_test(shell.studio_window_e2e studio-window.e2e.mjs 1200 WORKER)
  # The shared reveal: two app windows (and a third for the mix library) and the mixing worker.
  add_loopback_window_test(shell.reveal_window_e2e reveal-window.e2e.mjs 600 WORKER)
  # Listening in the chart editor: the song's stems through the download cache, one line played.
  add_loopback_window_test(shell.editor_listen_window_e2e editor-listen-window.e2e.mjs 600 WORKER)
endif()

# Test-only commands live in the automation executable, never in the product.
if(TARGET lyrafold)
  add_test(NAME shell.product_has_no_test_commands
           COMMAND sh -c "! grep -a -q -e test_bytes -e test_close_window -e test_throw -e test_audio_position \"$1\"" sh
                   $<TARGET_FILE:lyrafold>)
endif()
