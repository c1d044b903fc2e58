# Compiles an IDL file with the mingw-w64 IDL compiler into a C/C++ header, an
# interface identifier file and a type library, and makes a library of the identifiers.
find_path(HALCYRA_IDL_INCLUDE unknwn.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows NO_CMAKE_FIND_ROOT_PATH)
find_path(HALCYRA_STDOLE_DIR stdole2.tlb
    PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
    NO_CMAKE_FIND_ROOT_PATH)

function(halcyra_add_idl target idl)
    get_filename_component(base ${idl} NAME_WE)
    get_filename_component(idl_folder ${idl} DIRECTORY)
    get_filename_component(idl_name ${idl} NAME)
    set(out ${CMAKE_BINARY_DIR}/include)
    set(header ${out}/${base}.h)
    set(ids ${out}/${base}_i.c)
    set(typelib ${out}/${base}.tlb)
    add_custom_command(
        OUTPUT ${header} ${ids} ${typelib}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${HALCYRA_WIDL} -I${HALCYRA_IDL_INCLUDE} -L${HALCYRA_STDOLE_DIR}
                -h -H ${header} -u -U ${ids} -t -T ${typelib} ${idl_name}
        # The generated files name their source as given: by its name alone, not the clone's path.
        WORKING_DIRECTORY ${idl_folder}
        DEPENDS ${idl}
        COMMENT "Compiling ${base}.idl"
        VERBATIM)
    add_library(${target} STATIC ${ids} ${header})
    target_include_directories(${target} PUBLIC ${out})
    target_link_libraries(${target} PUBLIC uuid)
    install(FILES ${idl} ${header} ${ids} ${typelib} DESTINATION include)
endfunction()
