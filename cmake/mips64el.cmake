# Cross-building for 64-bit little-endian MIPS Linux with Debian's mips64el-linux-gnuabi64-g++,
# and running what is built under qemu's user-mode emulation (qemu-user), with the target's
# libraries as its root.
set(triple mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips64el -L /usr/${triple})
# How a preload library is handed to a program under it, not to the emulator itself.
set(MSGSTREAM_PRELOAD_OPTION "-E LD_PRELOAD=")
