# Cross-building for 32-bit big-endian PowerPC Linux with Debian's powerpc-linux-gnu-g++, and
# running what is built under qemu's user-mode emulation (qemu-user), with the target's libraries
# as its root.
set(triple powerpc-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -L /usr/${triple})
# How a preload library is handed to a program under it, not to the emulator itself.
set(MSGSTREAM_PRELOAD_OPTION "-E LD_PRELOAD=")
