# Sample plan drawings live beside the repository; a clone elsewhere points here with -DTAVRIN_PLANS_DIR.
set(TAVRIN_PLANS_DIR "${PROJECT_SOURCE_DIR}/../shared/data/plans" CACHE PATH "Sample plan drawings")
if(NOT EXISTS "${TAVRIN_PLANS_DIR}" AND EXISTS "/work/shared/data/plans")
  set(TAVRIN_PLANS_DIR "/work/shared/data/plans" CACHE PATH "Sample plan drawings" FORCE)
endif()

# tavrin_library(<name> DEPS <targets...>)
# One static library per subsystem folder, built from every source in that folder.
function(tavrin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(tavrin_${name} STATIC ${sources})
  target_include_directories(tavrin_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tavrin_${name} PUBLIC ${ARG_DEPS})
endfunction()

# tavrin_test(<name> DEPS <targets...>), called from tests/<name>/CMakeLists.txt.
# One GoogleTest executable per library, from every source in that folder.
function(tavrin_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} tavrin_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
      TAVRIN_PLANS_DIR="${TAVRIN_PLANS_DIR}"
      TAVRIN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(test_${name}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
endfunction()

# tavrin_bench(<name> DEPS <targets...>), called from bench/<name>/CMakeLists.txt.
function(tavrin_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(bench_${name} PRIVATE TAVRIN_PLANS_DIR="${TAVRIN_PLANS_DIR}")
endfunction()
