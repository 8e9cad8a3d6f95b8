# 32-bit ARM Linux with hardware floating point (32-bit Raspberry Pi OS) with
# Debian's cross compiler; the tests run under qemu-user with the target's
# libraries.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TORVA_TRIPLET arm-linux-gnueabihf)
set(TORVA_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
