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

# The project's libraries are shared libraries, so that an executable links only what it names, a
# change inside one library relinks that library alone, and every library is checked to link on
# its own:
# - a library is loaded whole, so the components it registers from static initialisers (the only
#   reference to a component made from content alone) are there without whole-archive links;
# - each is linked with -z defs: every symbol it uses must come from its DEPS (the layering check);
# - executables and libraries keep every library they name loaded (--no-as-needed: Debian's GCC
#   passes --as-needed, which would drop a library named only for the components it registers);
# - nothing relinks when a shared library it uses changes (LINK_DEPENDS_NO_SHARED): a changed
#   header still recompiles its users, and so relinks them; a definition removed from a library
#   shows at the next link of a library that uses it (-z defs) and when the next test starts
#   (-z now binds every symbol at load time, so ld.so names the missing one before main runs);
# - calls inside a library stay direct, within a source file (-fno-semantic-interposition) and
#   between its files (-Bsymbolic-functions): without, each went through the library's PLT, and
#   the road played about 8 % slower than with the engine linked statically;
# - a thread-local variable in one of them is reached the way an executable's is
#   (-ftls-model=initial-exec): every library is loaded with the binary, none is opened later, so
#   each one's thread-local block is placed at start-up; the default model for a shared library
#   calls __tls_get_addr on every access (the engine's component cast cache, thread-local until
#   28 Dec, spent 1.6 % of the road's instructions there);
# - all of them are written to <build>/lib, which the build tree's binaries find relative to their
#   own folder ($ORIGIN), so a build folder works wherever it is, even moved; installed, they go to
#   PREFIX/lib, which the installed binary finds as $ORIGIN/../lib (pp_install_with_libraries).
#   A library finds the others beside it, in either tree, as $ORIGIN; it is linked with that
#   path, which the install keeps, since CMake would otherwise pad an installed target's build
#   path with empty entries to make room for the install path, and ld.so reads an empty entry as
#   the working directory.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
add_link_options(LINKER:--no-as-needed LINKER:-z,now)
# Clang links no sanitizer runtime into a shared library (the executable brings it), so there its
# instrumented libraries keep undefined references to the runtime; the GCC builds check the layers.
set(pp_no_undefined ON)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (PP_SANITIZE OR PP_FUZZ))
  set(pp_no_undefined OFF)
endif()

# What every shared library of the project is built with (above).
# Nothing in the project marks what a library exports, so the <target>_EXPORTS macro CMake would
# define for each library's sources is left out: with it, no two libraries could share one
# precompiled header (pp_precompiled_headers).
function(pp_shared_library_options target)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN" DEFINE_SYMBOL "")
  target_compile_options(${target} PRIVATE -fno-semantic-interposition -ftls-model=initial-exec)
  target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
endfunction()

# GoogleTest is installed as static archives only. The tests' own code and test_support must
# share one copy of its state (the test running now, for the test's folders), so the archives are
# linked whole into one shared library that both link.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pp_gtest.cpp CONTENT "// GoogleTest and GoogleMock, whole\n")
add_library(pp_gtest SHARED ${PROJECT_BINARY_DIR}/pp_gtest.cpp)
pp_shared_library_options(pp_gtest)
target_link_options(pp_gtest PRIVATE LINKER:--whole-archive $<TARGET_FILE:GTest::gmock> $<TARGET_FILE:GTest::gtest>
                    LINKER:--no-whole-archive)
target_link_libraries(pp_gtest PUBLIC Threads::Threads)
target_compile_definitions(pp_gtest PUBLIC GTEST_HAS_PTHREAD=1)

# pp_precompiled_headers(<target> HEADER <file> [OPTIONS <compile options...>] DEPS <targets...>)
# <file> compiled once as a precompiled header, for the libraries that name <target> as their
# PRECOMPILED (pp_module); OPTIONS are compiled into the header and into every library using it.
# The header may include only what DEPS provide, and a library using it must be compiled with the
# same definitions and options (a shared library's), or the compiler refuses the precompiled
# header (-Winvalid-pch, an error under PP_WERROR).
function(pp_precompiled_headers target)
  cmake_parse_arguments(A "" "HEADER" "DEPS;OPTIONS" ${ARGN})
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp CONTENT "// ${A_HEADER}, precompiled\n")
  add_library(${target} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON PP_SHARED_OPTIONS "${A_OPTIONS}")
  target_compile_options(${target} PRIVATE -fno-semantic-interposition -ftls-model=initial-exec ${A_OPTIONS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  target_precompile_headers(${target} PRIVATE ${A_HEADER})
endfunction()

# pp_module(<target> [DEPS <targets...>] [SOURCES <files...>] [PRECOMPILED <target>])
# A shared library of every .cpp in the calling folder (or the given SOURCES); headers are
# included from the project root ("engine/core/transform.h"). Without sources, an interface
# library of the DEPS. PRECOMPILED names a pp_precompiled_headers target whose header every
# source is compiled with.
function(pp_module target)
  cmake_parse_arguments(A "" "PRECOMPILED" "DEPS;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${target} SHARED ${srcs})
  pp_shared_library_options(${target})
  if(pp_no_undefined)
    target_link_options(${target} PRIVATE LINKER:-z,defs)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  if(A_PRECOMPILED)
    target_precompile_headers(${target} REUSE_FROM ${A_PRECOMPILED})
    get_target_property(shared_options ${A_PRECOMPILED} PP_SHARED_OPTIONS)
    target_compile_options(${target} PRIVATE ${shared_options})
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
  target_link_libraries(${target} PRIVATE ${A_DEPS} ${support} pp_gtest $<TARGET_FILE:GTest::gtest_main>)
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

# pp_executable(<target> <sources...>) — an application binary.
function(pp_executable target)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY PP_EXECUTABLES ${target})
endfunction()

# pp_link_closure(<out> <target>): the project's own targets <target> links, directly or through others.
function(pp_link_closure out target)
  set(seen "")
  set(queue ${target})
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
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# pp_install_with_libraries(<executable> <destination>): the executable in <destination>, and every
# shared project library it loads in lib/ beside it. The executable is linked with the path to the
# build tree's lib/ (so the install, again, does not pad it) and the install shortens it to ../lib.
function(pp_install_with_libraries exe destination)
  get_target_property(dir ${exe} BINARY_DIR)
  file(RELATIVE_PATH build_lib ${dir} ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  file(RELATIVE_PATH install_lib /prefix/${destination} /prefix/lib)
  set_target_properties(${exe} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN/${build_lib}")
  install(TARGETS ${exe} RUNTIME DESTINATION ${destination})
  install(CODE "file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${exe}>\"
                     OLD_RPATH \"\$ORIGIN/${build_lib}\" NEW_RPATH \"\$ORIGIN/${install_lib}\")")
  pp_link_closure(reached ${exe})
  foreach(l IN LISTS reached)
    get_target_property(type ${l} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      install(TARGETS ${l} LIBRARY DESTINATION lib)
    endif()
  endforeach()
endfunction()
