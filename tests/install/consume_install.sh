#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix with a blank in its path, checks
# what went where, then builds the consumers against it as a user would:
# through pkg-config, and (after moving the installation elsewhere) through
# find_package(zelm) and pkg-config again; each built program is run and its output checked, the
# till library's consumers each on an emulated register of their own.
#
# usage: consume_install.sh BUILD_DIR LIBDIR DATADIR CC CXX WITH_CONSOLE EMULATOR
#   LIBDIR, DATADIR  the installation's library and console data folders,
#                    relative to the prefix
#   WITH_CONSOLE     1 when the build has the console
#   EMULATOR         the build's zelm-emulator
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_checks.sh"
build=$1 libdir=$2 datadir=$3 cc=$4 cxx=$5 with_console=$6 emulator=$7

work=$(mktemp -d)
trap 'stop_emulator; rm -rf "$work"' EXIT
prefix="$work/zelm prefix"

step "cmake --install into '$prefix'"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }

step "the installed files"
lib="$prefix/$libdir"
expect_file "$lib/libzelm.so.5.10.0"
expect_link "$lib/libzelm.so.5" libzelm.so.5.10.0
expect_link "$lib/libzelm.so" libzelm.so.5
soname=$(readelf -d "$lib/libzelm.so.5.10.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libzelm.so.5 ] || fail "the library's SONAME is '$soname', not libzelm.so.5"
expect_same "$prefix/include/zelm/ZELMEGH.H" "$source_dir/driver/ZELMEGH.H"
expect_file "$lib/pkgconfig/zelm.pc"
for file in zelmConfig.cmake zelmConfigVersion.cmake zelmTargets.cmake; do
    expect_file "$lib/cmake/zelm/$file"
done
expect_file "$prefix/share/doc/zelm/README.md"
expect_file "$lib/libzelmtill.so.1.0.0"
expect_link "$lib/libzelmtill.so.1" libzelmtill.so.1.0.0
expect_link "$lib/libzelmtill.so" libzelmtill.so.1
soname=$(readelf -d "$lib/libzelmtill.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libzelmtill.so.1 ] || fail "the till library's SONAME is '$soname', not libzelmtill.so.1"
for header in zelm_till.h zelm_till.hpp; do
    expect_same "$prefix/include/zelm/$header" "$source_dir/till/$header"
done
expect_file "$lib/pkgconfig/zelmtill.pc"
expect_file "$lib/cmake/zelm/zelmtillTargets.cmake"
for example in till_sale.c till_sale.cpp; do
    expect_same "$prefix/share/doc/zelm/examples/$example" "$source_dir/examples/$example"
done
expect_program "$prefix/bin/zelm-emulator"
expect_reproducible_gzip "$prefix/share/man/man1/zelm-emulator.1.gz"
if [ "$with_console" = 1 ]; then
    expect_program "$prefix/bin/ZELMTest"
    expect_reproducible_gzip "$prefix/share/man/man1/ZELMTest.1.gz"
    # Where the console, in bin/, looks for its copy of the header.
    expect_same "$prefix/$datadir/ZELMEGH.H" "$source_dir/driver/ZELMEGH.H"
fi
# The service's program and manual page; its unit and configuration belong
# to the system's own folders, which an install into a prefix leaves alone.
expect_program "$prefix/bin/zelmd"
expect_reproducible_gzip "$prefix/share/man/man8/zelmd.8.gz"
outside=$(sed -n 's/^-- \(Installing\|Up-to-date\): //p' "$work/install.log" | grep -vF "$prefix/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# expect_folder_flag FLAG OPTION FOLDER: FLAG is OPTION followed by a path
# to FOLDER. The pkg-config files give paths from their own folder
# (lib/pkgconfig/../../include/zelm), which must lead to the right one.
expect_folder_flag() {
    local flag=$1 option=$2 folder=$3
    [[ $flag == "$option"* ]] && [ -d "${flag#"$option"}" ] &&
        [ "$(cd "${flag#"$option"}" && pwd -P)" = "$(cd "$folder" && pwd -P)" ] ||
        fail "'$flag' is not $option$folder"
}

step "pkg-config"
export PKG_CONFIG_PATH="$lib/pkgconfig"
pkg-config --exists --print-errors 'zelm = 5.10.0'
# The blank in the prefix comes out escaped, for the shell to read back.
cflags=$(pkg-config --cflags zelm)
libs=$(pkg-config --libs zelm)
eval "set -- $cflags $libs"
[ $# = 3 ] || fail "pkg-config --cflags --libs zelm gives '$cflags $libs'"
expect_folder_flag "$1" -I "$prefix/include/zelm"
expect_folder_flag "$2" -L "$lib"
[ "$3" = -lzelm ] || fail "pkg-config --libs gives '$libs'"
eval "\"\$cc\" -std=c99 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/c-pkgconfig\" \"\$here/consumer.c\" $cflags $libs"
eval "\"\$cxx\" -std=c++17 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/cpp-pkgconfig\" \"\$here/consumer.cpp\" $cflags $libs"
for program in c-pkgconfig cpp-pkgconfig; do
    LD_LIBRARY_PATH="$lib" run_consumer "$work/$program" "$lib"
done

# The till library's own version; it requires the driver's package, whose
# flags come with its own (one -I and one -L, both libraries).
pkg-config --exists --print-errors 'zelmtill = 1.0.0'
requires=$(pkg-config --print-requires zelmtill)
[ "$requires" = zelm ] || fail "zelmtill.pc requires '$requires', not zelm"
cflags=$(pkg-config --cflags zelmtill)
libs=$(pkg-config --libs zelmtill)
eval "set -- $cflags"
[ $# = 1 ] || fail "pkg-config --cflags zelmtill gives '$cflags'"
expect_folder_flag "$1" -I "$prefix/include/zelm"
eval "set -- $libs"
[ $# = 3 ] && [ "$2" = -lzelmtill ] && [ "$3" = -lzelm ] || fail "pkg-config --libs zelmtill gives '$libs'"
expect_folder_flag "$1" -L "$lib"
eval "\"\$cc\" -std=c99 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/till-c-pkgconfig\" \"\$here/till_consumer.c\" $cflags $libs"
eval "\"\$cxx\" -std=c++17 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/till-cpp-pkgconfig\" \"\$here/till_consumer.cpp\" $cflags $libs"
for program in till-c-pkgconfig till-cpp-pkgconfig; do
    LD_LIBRARY_PATH="$lib" run_till_consumer "$work/$program" "$lib" "$emulator"
done

# Everything in the CMake package is relative to its own place: move the
# installation, and find_package must still find it whole.
moved="$work/moved prefix"
mv "$prefix" "$moved"
step "find_package(zelm) from the installation moved to '$moved'"
# Only there: a package installed on this machine must not answer instead.
cmake -S "$here/consumer" -B "$work/cmake build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_MAKE_PROGRAM="$(command -v ninja)" \
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DCMAKE_PREFIX_PATH="$moved" -DZELM_PREFIX="$moved" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "the consumer's configuration failed"; }
cmake --build "$work/cmake build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the consumers did not build"; }
for program in consumer_c consumer_cpp; do
    run_consumer "$work/cmake build/$program" "$moved/$libdir"
done
for program in till_consumer_c till_consumer_cpp; do
    run_till_consumer "$work/cmake build/$program" "$moved/$libdir" "$emulator"
done

# The pkg-config files too: plain pkg-config, no --define-prefix, finds the
# moved installation from the files' own place. The programs find the
# libraries at run time through the run path given at the link, from
# pkg-config's libdir.
step "pkg-config from the installation moved to '$moved'"
export PKG_CONFIG_PATH="$moved/$libdir/pkgconfig"
for package in zelm zelmtill; do
    eval "set -- $(pkg-config --cflags "$package")"
    expect_folder_flag "$1" -I "$moved/include/zelm"
    eval "set -- $(pkg-config --libs "$package")"
    expect_folder_flag "$1" -L "$moved/$libdir"
done
# Escaped like the flags, a blank included.
eval "run_path=$(pkg-config --variable=libdir zelm)"
eval "\"\$cc\" -std=c99 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/c-moved\" \"\$here/consumer.c\" \
    $(pkg-config --cflags --libs zelm) -Wl,-rpath,\"\$run_path\""
eval "\"\$cxx\" -std=c++17 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/till-cpp-moved\" \
    \"\$here/till_consumer.cpp\" $(pkg-config --cflags --libs zelmtill) -Wl,-rpath,\"\$run_path\""
unset PKG_CONFIG_PATH
# The loader reports the folder as the run path names it.
run_consumer "$work/c-moved" "$run_path"
run_till_consumer "$work/till-cpp-moved" "$run_path" "$emulator"
echo "PASSED"
