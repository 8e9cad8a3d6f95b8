# 64-bit ARM Linux (64-bit Raspberry Pi OS) with Debian's cross compiler; the
# tests run under qemu-user with the target's libraries.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TORVA_TRIPLET aarch64-linux-gnu)
set(TORVA_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
