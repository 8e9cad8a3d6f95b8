# 32-bit ARM Linux with hardware floating point (32-bit Raspberry Pi OS) with
# Debian's cross compiler; the tests run under qemu-user with the target's
# libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(TORVA_QEMU qemu-arm NO_CMAKE_FIND_ROOT_PATH)
if(TORVA_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TORVA_QEMU};-L;/usr/arm-linux-gnueabihf")
endif()
