# The host build under AddressSanitizer and UndefinedBehaviorSanitizer: clang -m32 (GCC's
# 32-bit sanitizer runtimes are not on the machine, LLVM's are), stopping at the first report.
include(${CMAKE_CURRENT_LIST_DIR}/host-i386.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CON32_SANITIZE_FLAGS "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer")
string(APPEND CMAKE_C_FLAGS_INIT " ${CON32_SANITIZE_FLAGS}")
string(APPEND CMAKE_CXX_FLAGS_INIT " ${CON32_SANITIZE_FLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -fsanitize=address,undefined")
