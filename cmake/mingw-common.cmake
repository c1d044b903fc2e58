# The -posix variants: the -win32 ones lack std::thread, which GoogleTest needs.
set(CMAKE_C_COMPILER ${HALCYRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALCYRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HALCYRA_MINGW_TRIPLE}-windres)
find_program(HALCYRA_WIDL NAMES ${HALCYRA_MINGW_TRIPLE}-widl widl)

set(CMAKE_FIND_ROOT_PATH /usr/${HALCYRA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests run under Wine; the wrapper gives every run the build tree's private prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
