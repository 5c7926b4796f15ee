# SPDX-License-Identifier: MIT
# Writes the module-definition file of the 32-bit ZELM.DLL: every exported
# function under its stdcall name (ZELM_connect@4, ...), read from the
# compiled objects so that it never drifts from the header. Linked with
# --kill-at, the DLL exports the plain names; dlltool -k makes an import
# library in which callers' decorated references import those plain names.
#
# cmake -DNM=<nm> -DOBJECTS=<a.obj;b.obj> -DOUTPUT=<file.def> -P export_definitions.cmake
set(exports "")
foreach(object IN LISTS OBJECTS)
    execute_process(COMMAND "${NM}" --defined-only --extern-only "${object}"
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    # The C symbols of the exports carry a leading underscore on x86; the
    # raw exchange is a C++ function, so its name is mangled as well.
    string(REGEX MATCHALL "[ \t]T _(ZELM_[A-Za-z]+@[0-9]+|_Z[0-9]+ZELM_[A-Za-z]+[A-Za-z0-9_]*@[0-9]+)" found "${symbols}")
    foreach(entry IN LISTS found)
        string(REGEX REPLACE "^[ \t]T _" "" name "${entry}")
        list(APPEND exports "${name}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES exports)
list(SORT exports)
list(LENGTH exports count)
if(count EQUAL 0)
    message(FATAL_ERROR "no exported function found in ${OBJECTS}")
endif()
list(JOIN exports "\n    " lines)
file(WRITE "${OUTPUT}.tmp" "LIBRARY ZELM.DLL\nEXPORTS\n    ${lines}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
