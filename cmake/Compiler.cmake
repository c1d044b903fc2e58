# Compiler and linker settings shared by every target.
option(HALCYRA_WERROR "Treat warnings as errors" OFF)

add_library(halcyra_options INTERFACE)
target_compile_features(halcyra_options INTERFACE cxx_std_17)
target_compile_definitions(halcyra_options INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601
    # The registry and identifier texts are formatted with wsprintfA on purpose.
    STRSAFE_NO_DEPRECATE)

target_compile_options(halcyra_options INTERFACE -Wall -Wextra $<$<BOOL:${HALCYRA_WERROR}>:-Werror>)

if(MINGW)
    # A DLL that needs libgcc, libstdc++ or winpthread DLLs fails to load on a clean system.
    target_link_options(halcyra_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
