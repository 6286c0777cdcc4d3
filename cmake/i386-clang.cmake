# The i386 toolchain with clang instead of gcc: only for the libFuzzer targets (make fuzz).
include(${CMAKE_CURRENT_LIST_DIR}/i386.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
