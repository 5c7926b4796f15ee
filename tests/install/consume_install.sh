#!/usr/bin/env bash
# Installs the build into a fresh prefix with a blank in its path, checks
# what went where, then builds the consumers against it as a user would:
# through pkg-config, and (after moving the installation elsewhere) through
# find_package(zelm); each built program is run and its output checked.
#
# usage: consume_install.sh BUILD_DIR LIBDIR DATADIR CC CXX WITH_CONSOLE
#   LIBDIR, DATADIR  the installation's library and console data folders,
#                    relative to the prefix
#   WITH_CONSOLE     1 when the build has the console
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_checks.sh"
build=$1 libdir=$2 datadir=$3 cc=$4 cxx=$5 with_console=$6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
expect_program "$prefix/bin/zelm-emulator"
expect_file "$prefix/share/man/man1/zelm-emulator.1"
if [ "$with_console" = 1 ]; then
    expect_program "$prefix/bin/ZELMTest"
    expect_file "$prefix/share/man/man1/ZELMTest.1"
    # Where the console, in bin/, looks for its copy of the header.
    expect_same "$prefix/$datadir/ZELMEGH.H" "$source_dir/driver/ZELMEGH.H"
fi

step "pkg-config"
export PKG_CONFIG_PATH="$lib/pkgconfig"
pkg-config --exists --print-errors 'zelm = 5.10.0'
# The blank in the prefix comes out escaped, for the shell to read back.
cflags=$(pkg-config --cflags zelm)
libs=$(pkg-config --libs zelm)
eval "set -- $cflags $libs"
[ "$1" = "-I$prefix/include/zelm" ] || fail "pkg-config --cflags gives '$cflags'"
[ "$2" = "-L$lib" ] && [ "$3" = -lzelm ] || fail "pkg-config --libs gives '$libs'"
eval "\"\$cc\" -std=c99 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/c-pkgconfig\" \"\$here/consumer.c\" $cflags $libs"
eval "\"\$cxx\" -std=c++17 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/cpp-pkgconfig\" \"\$here/consumer.cpp\" $cflags $libs"
for program in c-pkgconfig cpp-pkgconfig; do
    LD_LIBRARY_PATH="$lib" run_consumer "$work/$program" "$lib"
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
echo "PASSED"
