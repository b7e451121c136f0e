# Cross-building for 64-bit RISC-V Linux with Debian's riscv64-linux-gnu-g++, and running what is
# built under qemu's user-mode emulation (qemu-user), with the target's libraries as its root.
set(triple riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64 -L /usr/${triple})
# How a preload library is handed to a program under it, not to the emulator itself.
set(MSGSTREAM_PRELOAD_OPTION "-E LD_PRELOAD=")
