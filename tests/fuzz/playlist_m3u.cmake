# The M3U playlist fuzz target, linked with its replay driver and run by CTest
# over generated inputs. playlist_m3u_libfuzzer.sh builds the same target with
# clang's libFuzzer for long runs.
add_executable(quira_fuzz_playlist_m3u
  ${CMAKE_CURRENT_LIST_DIR}/playlist_m3u_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playlist_m3u_replay.cpp)
quira_target(quira_fuzz_playlist_m3u)
target_link_libraries(quira_fuzz_playlist_m3u PRIVATE quira_core)
add_test(NAME fuzz.playlist_m3u COMMAND quira_fuzz_playlist_m3u --generate 3000)
set_tests_properties(fuzz.playlist_m3u PROPERTIES
  ENVIRONMENT "${QUIRA_TEST_ENV}" LABELS fuzz TIMEOUT 300)
