# Windows build (mingw-w64, i686): the real Tessel64.dll, the conformance tests
# built for Windows, and their runs under Wine.
#
# For the CMake files of e2e/ and examples/ (added below when present):
#   tessel64                    the DLL target; $<TARGET_FILE:tessel64> is build/win32/Tessel64.dll
#   gtest, gmock                GoogleTest for mingw (link gtest_main for a default main)
#   TESSEL_WIN32_LIBRARIES      the Windows import libraries the system's code links
#   TESSEL_STATIC_RUNTIME       link options so a program needs no mingw runtime DLL
#                               (set for every target below this file)
#   TESSEL_WINE_PREFIX          the shared 64-bit Wine prefix, build/win32/wine-prefix
#   TESSEL_WINE_FIXTURE         CTest fixture "wine_prefix": tests that run under Wine
#                               set FIXTURES_REQUIRED to it; it boots the prefix first
#                               and stops its wineserver and removes it at the end
#   TESSEL_WINE_RUN             cmake/wine-run.sh PREFIX PROGRAM [ARGS]: runs a Windows
#                               program in PREFIX (WINEDEBUG=-all, exit code passed on)
#   TESSEL_WINE_PREFIX_SCRIPT   cmake/wine-prefix.sh create DIR | copy FROM DIR | remove DIR:
#                               a fresh prefix of a scenario's own; copy waits until FROM's
#                               wineserver exits, so copy from a template of your own that
#                               no program runs in, not from the shared prefix
#   TESSEL_DLL_DEBUG            build/win32/Tessel64.dll.debug: the DLL's symbols and debug information
#   TESSEL_NOTICES_DIR          the notices of the code linked into the DLL (target tessel64_notices)
#   TESSEL_SIGN                 option: sign what the build packs for shipping (the example installer
#                               and the DLL in it) with TESSEL_SIGN_COMMAND, scripts/sign FILE...
#   CMAKE_CROSSCOMPILING_EMULATOR is "${TESSEL_WINE_RUN};${TESSEL_WINE_PREFIX}", so
#   add_test(COMMAND <exe target>) runs that program under Wine in the shared prefix.
# Programs that show windows or message boxes need a display: the test command runs
# this build's tests under "xvfb-run -a".

enable_language(RC)

set(TESSEL_WIN32_LIBRARIES advapi32 user32 shell32 shlwapi ole32 uuid setupapi version)
# -static takes winpthread from its archive too; the Windows libraries stay imports.
set(TESSEL_STATIC_RUNTIME -static-libgcc -static-libstdc++ -static)
add_link_options(${TESSEL_STATIC_RUNTIME})

set(TESSEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(TESSEL_WINE_FIXTURE wine_prefix)
set(TESSEL_WINE_RUN ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
set(TESSEL_WINE_PREFIX_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/wine-prefix.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSEL_WINE_RUN} ${TESSEL_WINE_PREFIX})

# The library.
add_library(tessel64 SHARED ${TESSEL_SOURCES} ${CMAKE_SOURCE_DIR}/src/tessel64.def ${CMAKE_SOURCE_DIR}/src/tessel64.rc)
set_target_properties(tessel64 PROPERTIES OUTPUT_NAME Tessel64 PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(tessel64 PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tessel64 PRIVATE ${TESSEL_WIN32_LIBRARIES})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/tessel64.rc PROPERTY COMPILE_DEFINITIONS
    TESSEL_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    TESSEL_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    TESSEL_VERSION_PATCH=${PROJECT_VERSION_PATCH})

# The DLL as it ships. Its bytes come from the sources and the toolchain alone:
# no folder of the build in it, and the PE time stamp that ld and objcopy write
# is TESSEL_SOURCE_DATE_EPOCH, or 0. Its symbols and debug information go to
# Tessel64.dll.debug, which the DLL names with its checksum (.gnu_debuglink).
# The link map says what the link took from the toolchain, for the notices.
set(TESSEL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}" CACHE STRING
    "PE time stamp of Tessel64.dll, in seconds since 1970 (empty: 0); SOURCE_DATE_EPOCH at the first configure")
if(NOT TESSEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]*$")
  message(FATAL_ERROR "TESSEL_SOURCE_DATE_EPOCH is \"${TESSEL_SOURCE_DATE_EPOCH}\": seconds since 1970, digits only")
endif()
if(TESSEL_SOURCE_DATE_EPOCH STREQUAL "")
  set(TESSEL_PE_TIME_STAMP 0)
else()
  set(TESSEL_PE_TIME_STAMP ${TESSEL_SOURCE_DATE_EPOCH})
endif()
set(TESSEL_STAMPED ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TESSEL_PE_TIME_STAMP})
set(TESSEL_DLL_DEBUG ${CMAKE_BINARY_DIR}/Tessel64.dll.debug)
set(TESSEL_DLL_MAP ${CMAKE_BINARY_DIR}/Tessel64.map)
# The source folder first: the build folder may lie inside it, and the last match wins.
target_compile_options(tessel64 PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-g
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}=.>)
target_link_options(tessel64 PRIVATE -Wl,-Map=${TESSEL_DLL_MAP})
set_target_properties(tessel64 PROPERTIES CXX_LINKER_LAUNCHER "${TESSEL_STAMPED}")
add_custom_command(TARGET tessel64 POST_BUILD
    COMMAND ${TESSEL_STAMPED} ${CMAKE_OBJCOPY} --only-keep-debug Tessel64.dll Tessel64.dll.debug
    COMMAND ${TESSEL_STAMPED} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=Tessel64.dll.debug Tessel64.dll
    BYPRODUCTS ${TESSEL_DLL_DEBUG} ${TESSEL_DLL_MAP}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)

set(TESSEL_NOTICES_DIR ${CMAKE_BINARY_DIR}/Notices)
option(TESSEL_SIGN "Sign the example installer and the DLL in it (scripts/sign: its settings come from the environment)" OFF)
set(TESSEL_SIGN_COMMAND ${CMAKE_SOURCE_DIR}/scripts/sign)

# The toolchain's binutils, by the prefix of their names.
string(REGEX REPLACE "objdump$" "" TESSEL_BINUTILS "${CMAKE_OBJDUMP}")
add_test(NAME dll.shape
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-dll.sh ${TESSEL_BINUTILS} $<TARGET_FILE:tessel64> ${PROJECT_VERSION} ${TESSEL_PE_TIME_STAMP})

# GoogleTest for the cross compiler, built from its sources (Debian's package googletest puts
# them in /usr/src/googletest; TESSEL_GOOGLETEST_SOURCE names another place).
find_path(TESSEL_GOOGLETEST_SOURCE NAMES googletest/include/gtest/gtest.h
          PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TESSEL_GOOGLETEST_SOURCE)
  message(FATAL_ERROR "The Windows build needs GoogleTest's sources, for its tests: install the Debian package "
                      "googletest (apt-get install googletest), or set TESSEL_GOOGLETEST_SOURCE to a GoogleTest "
                      "source tree")
endif()
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TESSEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The Wine prefix shared by the tests that run under Wine.
add_test(NAME wine.prefix.create COMMAND ${TESSEL_WINE_PREFIX_SCRIPT} create ${TESSEL_WINE_PREFIX})
add_test(NAME wine.prefix.remove COMMAND ${TESSEL_WINE_PREFIX_SCRIPT} remove ${TESSEL_WINE_PREFIX})
set_tests_properties(wine.prefix.create PROPERTIES FIXTURES_SETUP ${TESSEL_WINE_FIXTURE} TIMEOUT 300)
set_tests_properties(wine.prefix.remove PROPERTIES FIXTURES_CLEANUP ${TESSEL_WINE_FIXTURE} TIMEOUT 120)

# winsim's conformance tests against Wine. They use the Win32 API alone and may
# use our own readers from src/platform. One CTest entry: discovery under Wine is slow.
file(GLOB TESSEL_CONFORMANCE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/winsim/tests/*.cpp)
add_executable(winsim_conformance ${TESSEL_CONFORMANCE_SOURCES} ${TESSEL_PLATFORM_SOURCES})
target_include_directories(winsim_conformance PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(winsim_conformance PRIVATE gtest ${TESSEL_WIN32_LIBRARIES})
add_test(NAME wine.conformance COMMAND winsim_conformance)
set_tests_properties(wine.conformance PROPERTIES FIXTURES_REQUIRED ${TESSEL_WINE_FIXTURE} TIMEOUT 600)

foreach(part e2e examples/caller examples/nsis examples/msi release benchmarks/wine tools/check)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${part}/CMakeLists.txt)
    add_subdirectory(${part})
  endif()
endforeach()
