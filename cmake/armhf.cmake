# Cross-building for 32-bit Arm Linux (hard float) with Debian's arm-linux-gnueabihf-g++, and
# running what is built under qemu's user-mode emulation (qemu-user), with the target's libraries
# as its root.
set(triple arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${triple})
# How a preload library is handed to a program under it, not to the emulator itself.
set(MSGSTREAM_PRELOAD_OPTION "-E LD_PRELOAD=")
