# cmake -DSOURCE=<top> -DBINARY=<fresh tree> -P plain_build.cmake
# Configures with CMake's default generator and runs every source generator.
file(REMOVE_RECURSE "${BINARY}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_GENERATOR
          ${CMAKE_COMMAND} -S "${SOURCE}" -B "${BINARY}"
          -DQV_BUILD_UI=OFF -DQV_BUILD_BENCH=OFF
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring with the default generator failed")
endif()
file(STRINGS "${BINARY}/CMakeCache.txt" generator REGEX "^CMAKE_GENERATOR:INTERNAL=")
if(NOT generator STREQUAL "CMAKE_GENERATOR:INTERNAL=Unix Makefiles")
  message(FATAL_ERROR "expected the Makefile generator, got ${generator}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build "${BINARY}" --target quorvane_generated_sources -j 2
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the generated sources with Makefiles failed")
endif()
foreach(f generated/embedded_assets.cpp generated/window_icon.cpp
          tests/e2e/generated/test_page_assets.cpp tests/e2e/generated/test_window_icon.cpp)
  if(NOT EXISTS "${BINARY}/${f}")
    message(FATAL_ERROR "${f} was not written")
  endif()
endforeach()
file(REMOVE_RECURSE "${BINARY}")
