# A cross build for 64-bit ARM with Debian's cross compiler
# (g++-aarch64-linux-gnu), or clang++ for the same target
# (-DCMAKE_CXX_COMPILER=clang++); its programs and tests run under QEMU's
# user-mode emulation (qemu-user). Only the parts without Qt or the FFmpeg
# libraries build this way: the renderer, its tests and the frei0r plug-in.
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DTORVIK_BUILD_CLI=OFF -DTORVIK_GTEST_SOURCE=/usr/src/googletest
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()
if(CMAKE_CXX_COMPILER MATCHES "clang")
  set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
endif()

# Libraries from the cross compiler's own folder; headers may come from the
# build machine too (the frei0r header is the same for every processor).
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
