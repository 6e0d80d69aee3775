# Sample plan drawings live beside the repository; a clone elsewhere points here with -DTAVRIN_PLANS_DIR.
set(TAVRIN_PLANS_DIR "${PROJECT_SOURCE_DIR}/../shared/data/plans" CACHE PATH "Sample plan drawings")
if(NOT EXISTS "${TAVRIN_PLANS_DIR}" AND EXISTS "/work/shared/data/plans")
  set(TAVRIN_PLANS_DIR "/work/shared/data/plans" CACHE PATH "Sample plan drawings" FORCE)
endif()

# The tier table: TAVRIN_FOLDERS lists the source folders lowest first, and the global property
# TAVRIN_TIER_<target name> holds each one's tier.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/tiers.txt tier_lines REGEX "^[0-9]")
set(TAVRIN_FOLDERS "")
foreach(line IN LISTS tier_lines)
  if(NOT line MATCHES "^([0-9]+)[ \t]+([a-z_/]+)$")
    message(FATAL_ERROR "cmake/tiers.txt: cannot read \"${line}\"")
  endif()
  list(APPEND TAVRIN_FOLDERS ${CMAKE_MATCH_2})
  string(REPLACE "/" "_" tier_name ${CMAKE_MATCH_2})
  set_property(GLOBAL PROPERTY TAVRIN_TIER_${tier_name} ${CMAKE_MATCH_1})
endforeach()

# Build speed. Each target compiles its sources in combined units of a few files (a source that
# cannot share a unit with others sets SKIP_UNITY_BUILD_INCLUSION), and every unit starts from
# precompiled Qt and JSON headers. Three donor targets build those headers once, as each kind of
# target needs them: static libraries without and with Qt Widgets (PIC) and executables (PIE).
option(TAVRIN_UNITY_BUILD "Compile each target's sources in combined units" ON)
option(TAVRIN_PRECOMPILED_HEADERS "Precompile the Qt, Boost and JSON headers" ON)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity_skip.txt TAVRIN_UNITY_SKIP REGEX "^[^#]")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/unity_skip.txt)
set(TAVRIN_PCH_HEADERS
    <QByteArray> <QDebug> <QDir> <QFile> <QHash> <QObject> <QPointF> <QPointer> <QString>
    <QStringList> <QVariant> <nlohmann/json.hpp>)
set(TAVRIN_PCH_GUI_HEADERS <QColor> <QImage> <QCoro/QCoroTask>)
set(TAVRIN_PCH_WIDGETS_HEADERS
    <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QMouseEvent> <QPainter> <QPushButton>
    <QScrollArea> <QToolButton> <QVBoxLayout> <QWidget>)
# The tests' own code (tests/ and the test programs' precompiled headers, which must match it)
# compiles at -O0, in about 40% of the time: it drives the libraries, which keep the build type's
# optimisation and are what the tests check. Under the sanitizers the benchmarks do the same, as
# nobody times them there; elsewhere they keep the build type's optimisation, with precompiled
# headers of their own.
set(TAVRIN_TEST_COMPILE_OPTIONS -O0)
set(TAVRIN_BENCH_COMPILE_OPTIONS "")
set(TAVRIN_BENCH_PCH_DONOR tavrin_pch_bench)
if(TAVRIN_SANITIZE)
  set(TAVRIN_BENCH_COMPILE_OPTIONS -O0)
  set(TAVRIN_BENCH_PCH_DONOR tavrin_pch_program)
endif()
if(TAVRIN_PRECOMPILED_HEADERS)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/tavrin_pch.cpp CONTENT "int main() { return 0; }\n")
  add_library(tavrin_pch_core OBJECT ${PROJECT_BINARY_DIR}/tavrin_pch.cpp)
  target_link_libraries(tavrin_pch_core PRIVATE Qt6::Gui QCoro6::Core nlohmann_json::nlohmann_json)
  target_precompile_headers(tavrin_pch_core PRIVATE ${TAVRIN_PCH_HEADERS} ${TAVRIN_PCH_GUI_HEADERS})
  add_library(tavrin_pch_widgets OBJECT ${PROJECT_BINARY_DIR}/tavrin_pch.cpp)
  set(program_donors tavrin_pch_program)
  if(TAVRIN_BUILD_BENCH AND NOT TAVRIN_BENCH_PCH_DONOR STREQUAL tavrin_pch_program)
    list(APPEND program_donors ${TAVRIN_BENCH_PCH_DONOR})
  endif()
  foreach(donor IN LISTS program_donors)
    add_executable(${donor} ${PROJECT_BINARY_DIR}/tavrin_pch.cpp)
  endforeach()
  foreach(donor tavrin_pch_widgets ${program_donors})
    target_link_libraries(${donor} PRIVATE Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json)
    target_precompile_headers(${donor} PRIVATE ${TAVRIN_PCH_HEADERS} ${TAVRIN_PCH_GUI_HEADERS}
                              ${TAVRIN_PCH_WIDGETS_HEADERS})
  endforeach()
  target_compile_options(tavrin_pch_program PRIVATE ${TAVRIN_TEST_COMPILE_OPTIONS})
  # ccache hits on precompiled headers need a header without its build time (see the launcher).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    foreach(donor tavrin_pch_core tavrin_pch_widgets ${program_donors})
      target_compile_options(${donor} PRIVATE -Xclang -fno-pch-timestamp)
    endforeach()
  endif()
endif()

# tavrin_build_faster(<target> <donor> [<extra precompiled headers...>]): unity build, and the
# donor's precompiled headers, or headers of the target's own (Qt Core, JSON and the extra ones)
# when it names extra ones.
function(tavrin_build_faster target donor)
  if(TAVRIN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(source IN LISTS TAVRIN_UNITY_SKIP)
      if(source MATCHES "^${folder}/")
        set_source_files_properties(${PROJECT_SOURCE_DIR}/${source}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(NOT TAVRIN_PRECOMPILED_HEADERS)
    return()
  endif()
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${TAVRIN_PCH_HEADERS} ${ARGN})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  else()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()

# tavrin_library(<name> DEPS <targets...> [PRECOMPILE <headers...>]), called from src/<folder>/CMakeLists.txt with the
# folder's name ("/" as "_"). One static library per folder, built from every source in it.
# DEPS declares every other folder the library uses: those of lower tiers, and those of its own
# tier (another feature's model from a model, another feature's screens or the shared widgets
# from a ui folder). Fails the configure step when a dependency is of a higher tier, or when a
# target other than a ui folder's or the host's links Qt Widgets; tavrin_check_links() then
# refuses a cycle among the declared links. PRECOMPILE adds headers that only this library uses
# to its own precompiled headers.
function(tavrin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRECOMPILE" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" expected ${folder})
  if(NOT name STREQUAL expected)
    message(FATAL_ERROR "src/${folder} must be the library ${expected}, not ${name}")
  endif()
  get_property(tier GLOBAL PROPERTY TAVRIN_TIER_${name})
  if(tier STREQUAL "")
    message(FATAL_ERROR "src/${folder} has no line in cmake/tiers.txt")
  endif()
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^tavrin_(.+)$")
      get_property(dep_tier GLOBAL PROPERTY TAVRIN_TIER_${CMAKE_MATCH_1})
      if(dep_tier STREQUAL "" OR dep_tier GREATER tier OR dep STREQUAL "tavrin_${name}")
        message(FATAL_ERROR "tavrin_${name} (tier ${tier}) may not link ${dep} (tier ${dep_tier})")
      endif()
      set_property(GLOBAL APPEND PROPERTY TAVRIN_LINKS_${name} ${CMAKE_MATCH_1})
    elseif(dep MATCHES "Widgets" AND NOT name MATCHES "(_ui|^host)$")
      message(FATAL_ERROR "tavrin_${name} is not a ui target and may not link ${dep}")
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(tavrin_${name} STATIC ${sources})
  target_include_directories(tavrin_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tavrin_${name} PUBLIC ${ARG_DEPS})
  if(name MATCHES "(_ui|^host)$")
    tavrin_build_faster(tavrin_${name} tavrin_pch_widgets ${ARG_PRECOMPILE})
  else()
    tavrin_build_faster(tavrin_${name} tavrin_pch_core ${ARG_PRECOMPILE})
  endif()
endfunction()

# tavrin_drop_unlinked(<list variable>): takes away, round by round, every library of the list
# that no other library of it links, which leaves those on a cycle.
function(tavrin_drop_unlinked list_var)
  set(left ${${list_var}})
  while(TRUE)
    set(linked "")
    foreach(name IN LISTS left)
      get_property(links GLOBAL PROPERTY TAVRIN_LINKS_${name})
      list(APPEND linked ${links})
    endforeach()
    set(next "")
    foreach(name IN LISTS left)
      if(name IN_LIST linked)
        list(APPEND next ${name})
      endif()
    endforeach()
    if(next STREQUAL left)
      break()
    endif()
    set(left ${next})
  endwhile()
  set(${list_var} ${left} PARENT_SCOPE)
endfunction()

# tavrin_check_links(): after every folder's library is declared, fails the configure step when
# the declared links run in a cycle (possible only within a tier), naming the folders on it.
function(tavrin_check_links)
  set(left "")
  foreach(folder IN LISTS TAVRIN_FOLDERS)
    string(REPLACE "/" "_" name ${folder})
    if(TARGET tavrin_${name})
      list(APPEND left ${name})
    endif()
  endforeach()
  # Takes away, round by round, every library whose links all point at libraries taken away
  # already; what a round cannot shorten sits on a cycle or leads into one.
  set(done "")
  while(left)
    set(next "")
    foreach(name IN LISTS left)
      get_property(links GLOBAL PROPERTY TAVRIN_LINKS_${name})
      set(ready TRUE)
      foreach(link IN LISTS links)
        if(NOT link IN_LIST done)
          set(ready FALSE)
        endif()
      endforeach()
      if(ready)
        list(APPEND done ${name})
      else()
        list(APPEND next ${name})
      endif()
    endforeach()
    list(LENGTH left before)
    list(LENGTH next after)
    if(before EQUAL after)
      tavrin_drop_unlinked(next)
      list(JOIN next ", " stuck)
      message(FATAL_ERROR "The declared links of these libraries run in a cycle: ${stuck}")
    endif()
    set(left ${next})
  endwhile()
endfunction()

# tavrin_test(<name> DEPS <targets...>), called from tests/<folder>/CMakeLists.txt with the
# folder's name ("/" as "_").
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
  tavrin_build_faster(test_${name} tavrin_pch_program)
  gtest_discover_tests(test_${name}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
  # A program holding a suite the sanitizers would hide or distort (how screens look, how much
  # memory is held: suites named *Look or *Residency) joins the unsanitized checks.
  foreach(source IN LISTS sources)
    file(STRINGS ${source} suites
         REGEX "(TEST(_F|_P)?\\(|using )[A-Za-z0-9_]+(Look|Residency)[ ,=]")
    if(suites)
      tavrin_add_unsanitized_check(test_${name})
      break()
    endif()
  endforeach()
endfunction()

# tavrin_add_unsanitized_check(<targets...>): what the unsanitized build of scripts/test builds
# (target tavrin_unsanitized_checks): the programs with their icon, the benchmarks and the test
# programs whose suites only that build runs. The other test programs are built and run under the
# sanitizers.
function(tavrin_add_unsanitized_check)
  set_property(GLOBAL APPEND PROPERTY TAVRIN_UNSANITIZED_CHECKS ${ARGN})
endfunction()

# tavrin_bench(<name> DEPS <targets...>), called from bench/<name>/CMakeLists.txt.
function(tavrin_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(bench_${name} ${sources})
  # The shared main(), the tests' task driver and sample records.
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench
                             ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/fixtures)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_options(bench_${name} PRIVATE ${TAVRIN_BENCH_COMPILE_OPTIONS})
  target_compile_definitions(bench_${name} PRIVATE TAVRIN_PLANS_DIR="${TAVRIN_PLANS_DIR}")
  tavrin_build_faster(bench_${name} ${TAVRIN_BENCH_PCH_DONOR})
  tavrin_add_unsanitized_check(bench_${name})
endfunction()
