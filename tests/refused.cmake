# Configures the project with a compiler that keeps to C++17, whatever standard the build asks
# for, and expects the one sentence that refuses it, not a build that fails later:
# cmake -DSOURCE=... -DWORK=... -DCOMPILER=... -DGENERATOR=... -DMAKE_PROGRAM=... -P refused.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# The last -std wins: the project's -std=c++20 comes before it.
file(WRITE "${WORK}/c++17" "#!/bin/sh\nexec \"${COMPILER}\" \"$@\" -std=c++17\n")
file(CHMOD "${WORK}/c++17" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
                        "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${WORK}/c++17"
                        -DBUILD_TESTING=OFF
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE said)
file(REMOVE_RECURSE "${WORK}")
if(status EQUAL 0)
  message(FATAL_ERROR "a C++17 compiler was not refused")
endif()
# CMake wraps a message's lines: compared as one line.
string(REGEX REPLACE "[ \n]+" " " flat "${said}")
string(REGEX MATCHALL "CMake Error" errors "${said}")
list(LENGTH errors count)
set(sentence "This compiler or its C++ library lacks std::bit_cast, std::bit_width or constinit: msgstream needs gcc 11, or clang 13 with libstdc++ 11 or libc++ 14, or later.")
string(FIND "${flat}" " ${sentence} " at)
if(at LESS 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "not the one sentence that refuses a C++17 compiler, but:\n${said}")
endif()
