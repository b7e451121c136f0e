# Cross-building for i686 Linux with Debian's i686-linux-gnu-g++. An x86-64 kernel runs what is
# built natively, through the target's own dynamic loader and libraries, where the i386 loader
# need not be installed. (Under qemu-i386 7.2, a fork of a program on Debian 12's 32-bit glibc
# never returns in the child, and the tests fork.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
# How a preload library is handed to a program under it.
set(MSGSTREAM_PRELOAD_OPTION "--preload ")
