# Project-wide compile settings for our own targets (third-party headers are
# included as system headers and stay quiet).
add_library(quira_options INTERFACE)
target_compile_options(quira_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
target_compile_definitions(quira_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
  QUIRA_VERSION_TEXT="${PROJECT_VERSION}")
if(QUIRA_WERROR)
  target_compile_options(quira_options INTERFACE -Werror)
endif()
if(QUIRA_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(quira_options INTERFACE ${_san})
  target_link_options(quira_options INTERFACE ${_san})
  target_sources(quira_options INTERFACE ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
  target_compile_definitions(quira_options INTERFACE
    QUIRA_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/sanitizers.supp")
endif()

# Sanitizer flags must reach plain C plug-ins too, or ASan complains about the
# mix at load time; they only get the warnings otherwise.
function(quira_target target)
  target_link_libraries(${target} PRIVATE quira_options)
endfunction()
