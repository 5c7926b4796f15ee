# SPDX-License-Identifier: MIT
# Writes a pkg-config file at install time, when the prefix is known:
# `cmake --install --prefix` and CPack each install somewhere other than the
# build's prefix. Expects TEMPLATE, OUTPUT (the file's name), LIBDIR,
# INCLUDEDIR (each relative to the prefix, or absolute) and VERSION.
#
# The prefix is found from the file's own folder (${pcfiledir}, which
# pkg-config sets), as many levels up as LIBDIR/pkgconfig is deep, so that
# an installation moved or unpacked elsewhere is found where it is, without
# --define-prefix. A LIBDIR given as an absolute path is not under the
# prefix, and then the prefix is written as it is.
#
# pkg-config splits its values at blanks; a blank in a path is escaped with
# a backslash, and its output then keeps the escape (use it through `eval`).
function(zelm_pc_path out path)
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE " " "\\ " path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

function(zelm_pc_dir out dir)
    if(IS_ABSOLUTE "${dir}")
        zelm_pc_path(dir "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

if(IS_ABSOLUTE "${LIBDIR}" OR "/${LIBDIR}/" MATCHES "/\\.\\.?/")
    zelm_pc_path(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    set(PC_PREFIX "\${pcfiledir}")
    string(REGEX REPLACE "/+" ";" levels "${LIBDIR}/pkgconfig")
    foreach(level IN LISTS levels)
        if(NOT level STREQUAL "")
            string(APPEND PC_PREFIX "/..")
        endif()
    endforeach()
endif()
zelm_pc_dir(PC_LIBDIR "${LIBDIR}")
zelm_pc_dir(PC_INCLUDEDIR "${INCLUDEDIR}")

if(IS_ABSOLUTE "${LIBDIR}")
    set(destination "$ENV{DESTDIR}${LIBDIR}/pkgconfig")
else()
    set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${LIBDIR}/pkgconfig")
endif()
message(STATUS "Installing: ${destination}/${OUTPUT}")
configure_file("${TEMPLATE}" "${destination}/${OUTPUT}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}/${OUTPUT}")
