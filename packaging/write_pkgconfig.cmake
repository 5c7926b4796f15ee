# SPDX-License-Identifier: MIT
# Writes a pkg-config file at install time, when the prefix is known:
# `cmake --install --prefix` and CPack each install somewhere other than the
# build's prefix. Expects TEMPLATE, OUTPUT (the file's name), LIBDIR,
# INCLUDEDIR (each relative to the prefix, or absolute) and VERSION.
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

zelm_pc_path(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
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
