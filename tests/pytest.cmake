# SPDX-License-Identifier: MIT
# The suites written in Python, run by CTest with pytest: Debian's python3
# (which python3-pytest serves) before any other on the PATH.
find_program(ZELM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZELM_PYTHON3)
    find_program(ZELM_PYTHON3 python3 REQUIRED)
endif()

# zelm_add_pytest(NAME FILE LABEL [ENVIRONMENT VAR=VALUE...] [ARGS pytest-argument...]):
# one CTest running FILE (in the calling folder) under pytest.
function(zelm_add_pytest name file label)
    cmake_parse_arguments(PARSE_ARGV 3 T "" "" "ENVIRONMENT;ARGS")
    add_test(NAME ${name}
        COMMAND ${ZELM_PYTHON3} -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${T_ARGS})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT 900
        LABELS ${label}
        ENVIRONMENT "${T_ENVIRONMENT};PYTHONDONTWRITEBYTECODE=1")
endfunction()

# zelm_add_pytest_files(LABEL [ENVIRONMENT ...] [EXCLUDE file...]): a CTest
# named LABEL.<file> for each test_*.py of the calling folder, so that they
# run side by side.
function(zelm_add_pytest_files label)
    cmake_parse_arguments(PARSE_ARGV 1 T "" "" "ENVIRONMENT;EXCLUDE")
    file(GLOB files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
    foreach(file ${files})
        if(NOT file IN_LIST T_EXCLUDE)
            get_filename_component(name ${file} NAME_WE)
            zelm_add_pytest(${label}.${name} ${file} ${label} ENVIRONMENT ${T_ENVIRONMENT})
        endif()
    endforeach()
endfunction()
