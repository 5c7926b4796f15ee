# SPDX-License-Identifier: MIT
# Run by cpack once the Debian packages are made (CPACK_POST_BUILD_SCRIPTS),
# for what CPack's DEB generator cannot say itself:
#   - a library's package has the loader's cache refreshed by dpkg's
#     ldconfig trigger, once per dpkg run, instead of postinst and postrm
#     scripts calling ldconfig on every package (CPack writes those for any
#     library in /usr/lib);
#   - the Multi-Arch field.
# Each package is unpacked with dpkg-deb, its control part changed, and
# built again; its files stay as CPack made them.
#
# Expects, from CPackConfig.cmake: CPACK_PACKAGE_FILES (the packages made),
# CPACK_ZELM_LDCONFIG_TRIGGER (the packages to change to the trigger) and
# CPACK_ZELM_MULTI_ARCH (package=value pairs).
cmake_policy(VERSION 3.25)
find_program(DPKG_DEB dpkg-deb REQUIRED)

# CPack's scripts call ldconfig and nothing else; anything more would be
# lost by removing them, so it stops the build instead.
function(zelm_drop_ldconfig_script script)
    if(NOT EXISTS "${script}")
        return()
    endif()
    file(STRINGS "${script}" lines)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(NOT line MATCHES [[^(#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|ldconfig|fi|)$]])
            message(FATAL_ERROR "${script} does more than call ldconfig: '${line}'")
        endif()
    endforeach()
    file(REMOVE "${script}")
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    execute_process(COMMAND ${DPKG_DEB} --field ${deb} Package
        OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)

    if(package IN_LIST CPACK_ZELM_LDCONFIG_TRIGGER)
        zelm_drop_ldconfig_script("${tree}/DEBIAN/postinst")
        zelm_drop_ldconfig_script("${tree}/DEBIAN/postrm")
        file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
    endif()

    set(multi_arch "")
    foreach(pair IN LISTS CPACK_ZELM_MULTI_ARCH)
        if(pair MATCHES "^${package}=(.+)$")
            set(multi_arch "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(multi_arch)
        file(READ "${tree}/DEBIAN/control" control)
        string(REGEX REPLACE "(\nArchitecture: [^\n]*\n)" "\\1Multi-Arch: ${multi_arch}\n" control "\n${control}")
        string(SUBSTRING "${control}" 1 -1 control)
        file(WRITE "${tree}/DEBIAN/control" "${control}")
    endif()

    # The files belong to root, whoever runs cpack.
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${deb}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
