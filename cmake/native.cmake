# Native build: the system's code linked against winsim, tested with GoogleTest.
find_package(GTest REQUIRED)
include(GoogleTest)

add_subdirectory(winsim)

add_library(tessel64 STATIC ${TESSEL_SOURCES})
target_include_directories(tessel64 PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tessel64 PUBLIC winsim)

add_subdirectory(tests)

if(EXISTS ${CMAKE_SOURCE_DIR}/benchmarks/CMakeLists.txt)
  add_subdirectory(benchmarks)
endif()

# Fuzz targets of the text readers: libFuzzer comes with clang.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_subdirectory(fuzz)
endif()

# The package check and install preview.
add_subdirectory(tools/check)
