# Cross-building for i686 Linux with Debian's i686-linux-gnu-g++. An x86-64 kernel runs what is
# built natively, through the target's own dynamic loader and libraries, where the i386 loader
# need not be installed. (Under qemu-i386 7.2, a fork of a program on Debian 12's 32-bit glibc
# never returns in the child, and the tests fork.)
set(triple i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${triple}/lib/ld-linux.so.2 --library-path /usr/${triple}/lib)
# How a preload library is handed to a program under it.
set(MSGSTREAM_PRELOAD_OPTION "--preload ")
