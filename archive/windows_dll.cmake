# vnl_windows_dll(TARGET DEF_FILE): makes a library target the DLL its callers on Windows expect.
#
# The exports are stdcall functions, whose compiled names carry their argument size (_VNL_PACK@20). The
# .def file lists the decorated names; --kill-at exports them undecorated (VNL_PACK), as GetProcAddress
# callers and other languages look them up, and `dlltool -k` makes the import library that maps a stdcall
# caller's decorated reference to the undecorated export. The callee still pops its arguments: only the
# names change. The DLL is named TARGET.dll (no "lib" prefix); the import library is libTARGET.dll.a.
function(vnl_windows_dll target def_file)
    target_sources(${target} PRIVATE ${def_file})
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_DLLTOOL} -k -d ${def_file} -D $<TARGET_FILE_NAME:${target}>
                -l $<TARGET_LINKER_FILE:${target}>
        COMMENT "Import library of ${target}.dll with the undecorated export names"
        VERBATIM)
endfunction()
