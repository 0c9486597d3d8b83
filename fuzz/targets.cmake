# The fuzz target bodies as a plain library: linked into the libFuzzer programs and, without any
# fuzzing instrumentation of its own, into the test suite that replays the seed corpus.
if(NOT TARGET paperwren_fuzz_targets)
  file(GLOB PAPERWREN_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  list(FILTER PAPERWREN_FUZZ_TARGET_SOURCES EXCLUDE REGEX "/libfuzzer_main\\.cpp$")
  add_library(paperwren_fuzz_targets STATIC ${PAPERWREN_FUZZ_TARGET_SOURCES})
  target_compile_options(paperwren_fuzz_targets PRIVATE ${PAPERWREN_WARNINGS})
  target_link_libraries(paperwren_fuzz_targets PUBLIC paperwren_model paperwren_core)
endif()
