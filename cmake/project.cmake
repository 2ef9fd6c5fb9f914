# Shared helpers for the module CMakeLists files.
include(GoogleTest)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(CLI11 REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Recast/Detour ship no CMake or pkg-config files on Debian.
add_library(pp_recast INTERFACE)
target_include_directories(pp_recast INTERFACE /usr/include/recastnavigation)
target_link_libraries(pp_recast INTERFACE Recast Detour DetourCrowd)

# pp_module(<target> [DEPS <targets...>] [SOURCES <files...>])
# A static library of every .cpp in the calling folder (or the given SOURCES); headers are
# included from the project root ("engine/core/transform.h").
function(pp_module target)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    set_property(GLOBAL APPEND PROPERTY PP_PROJECT_LIBS ${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
endfunction()

# pp_test(<target> [DEPS <targets...>] [SOURCES <files...>] [COST <seconds>] [STANDALONE])
# A GoogleTest binary of every .cpp in the calling folder (or SOURCES), registered with CTest.
# Every test links test_support (tests/support: the project root, folders of the test's own),
# except a STANDALONE one, which must stay free of the engine core that test_support brings.
# Tests run with the working directory at the project root so content/ is found. COST (about the
# longest test's seconds) lets ctest start a binary's long tests first in a fresh build folder,
# which has no timings of its own yet, so they do not start last and run on alone.
function(pp_test target)
  cmake_parse_arguments(A "STANDALONE" "COST" "DEPS;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    return()  # a test folder whose first test is still to be written
  endif()
  set(support test_support)
  if(A_STANDALONE)
    set(support "")
  endif()
  add_executable(${target} ${srcs})
  set_property(GLOBAL APPEND PROPERTY PP_EXECUTABLES ${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS} ${support} GTest::gmock GTest::gtest_main)
  set(cost "")
  if(A_COST)
    set(cost COST ${A_COST})
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PARKPARTY_ROOT=${PROJECT_SOURCE_DIR}" ${cost})
endfunction()

# pp_bench(<target> [DEPS <targets...>] [SOURCES <files...>]) — a Google Benchmark binary.
function(pp_bench target)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY PP_EXECUTABLES ${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS} benchmark::benchmark)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  set_property(GLOBAL APPEND PROPERTY PP_BENCHES ${target})
endfunction()

# pp_executable(<target> <sources...>) — an application binary that takes part in pp_finalize.
function(pp_executable target)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY PP_EXECUTABLES ${target})
endfunction()

# Components register themselves from static initialisers, and a component that is only ever
# created from a scene file has no other reference, so a plain static link would drop it. Every
# project library an executable reaches is therefore linked whole. Game modules may depend on
# each other in cycles (static libraries allow that), which rules out shared libraries.
function(pp_finalize)
  get_property(project_libs GLOBAL PROPERTY PP_PROJECT_LIBS)
  get_property(executables GLOBAL PROPERTY PP_EXECUTABLES)
  foreach(exe IN LISTS executables)
    set(seen "")
    set(whole "")
    set(queue ${exe})
    while(queue)
      list(POP_FRONT queue t)
      get_target_property(libs ${t} LINK_LIBRARIES)
      get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
      foreach(l IN LISTS libs ilibs)
        if(TARGET ${l} AND NOT l IN_LIST seen)
          get_target_property(imported ${l} IMPORTED)
          if(NOT imported)
            list(APPEND seen ${l})
            list(APPEND queue ${l})
            if(l IN_LIST project_libs)
              list(APPEND whole "$<TARGET_FILE:${l}>")
            endif()
          endif()
        endif()
      endforeach()
    endwhile()
    if(whole)
      target_link_options(${exe} PRIVATE "LINKER:--whole-archive" ${whole} "LINKER:--no-whole-archive")
    endif()
  endforeach()
endfunction()
