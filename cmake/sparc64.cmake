# Cross-building for 64-bit SPARC Linux with Debian's sparc64-linux-gnu-g++, and running what is
# built under qemu's user-mode emulation (qemu-user), with the target's libraries as its root.
# Its guest page is 8 KiB, while a new pipe is still the host kernel's 64 KiB: the one host here
# where a pipe's default size is not sixteen of the pages that the program is told of.
set(triple sparc64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR sparc64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-sparc64 -L /usr/${triple})
# How a preload library is handed to a program under it, not to the emulator itself.
set(MSGSTREAM_PRELOAD_OPTION "-E LD_PRELOAD=")
