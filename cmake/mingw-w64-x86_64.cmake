# Cross build for Windows x86-64 with Debian's MinGW-w64 compilers (POSIX thread model, which
# the framework's std::thread and std::mutex use needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRAKKOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRAKKOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRAKKOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRAKKOR_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${BRAKKOR_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${BRAKKOR_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Target libraries and headers come from the MinGW tree (and the codec prefix, when given);
# build tools and the framework's CMake package come from the build host.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRAKKOR_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${BRAKKOR_MINGW_TRIPLE} ${BRAKKOR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Deliverables run on a bare Windows: the compiler's runtimes go into each file. No time stamp
# in the PE headers, so that rebuilding the same sources gives the same bytes; no symbol table.
set(BRAKKOR_MINGW_LINK "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp -s")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${BRAKKOR_MINGW_LINK}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${BRAKKOR_MINGW_LINK}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${BRAKKOR_MINGW_LINK}")

# Nothing of the build machine's folders in the output (assertion texts, debug info): the same
# sources give the same files wherever the tree and the build folder are.
set(BRAKKOR_MINGW_MAP "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
set(CMAKE_C_FLAGS_INIT "${BRAKKOR_MINGW_MAP}")
set(CMAKE_CXX_FLAGS_INIT "${BRAKKOR_MINGW_MAP}")
