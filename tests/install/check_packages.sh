#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian packages of the build (cpack -G DEB) and checks them as
# apt would see them: names, versions, dependencies and files of each, no
# file in two packages, each with its licence and changelog, its compressed
# files the same in every build, the libraries' ldconfig trigger and the
# Multi-Arch fields; then unpacks them (dpkg -x, nothing is installed on
# this machine), builds consumers against the unpacked development packages
# and runs them with the unpacked library packages alone, checking that the
# loader took the libraries from there by their SONAMEs: the driver's with
# libzelm-dev alone, through pkg-config and find_package(zelm), then the
# till library's with libzelmtill-dev added, selling on the build's emulator.
#
# usage: check_packages.sh BUILD_DIR VERSION CC CXX WITH_CONSOLE EMULATOR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_checks.sh"
build=$1 version=$2 cc=$3 cxx=$4 with_console=$5 emulator=$6
major=${version%%.*}
library_package=libzelm$major
till_package=libzelmtill1

work=$(mktemp -d)
trap 'stop_emulator; rm -rf "$work"' EXIT

step "cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
runtime="$work/out/${library_package}_${version}_$arch.deb"
dev="$work/out/libzelm-dev_${version}_$arch.deb"
till_runtime="$work/out/${till_package}_${version}_$arch.deb"
till_dev="$work/out/libzelmtill-dev_${version}_$arch.deb"
tools="$work/out/zelm-tools_${version}_$arch.deb"
# The service's package is checked through and through by
# check_service_package.sh; here, that it is made with the others, and
# shares no file with them.
service="$work/out/zelmd_${version}_$arch.deb"
for deb in "$runtime" "$dev" "$till_runtime" "$till_dev" "$tools" "$service"; do expect_file "$deb"; done
made=$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)
[ "$made" = 6 ] || fail "cpack made $made packages, not 6"
packages=("$runtime" "$dev" "$till_runtime" "$till_dev" "$tools" "$service")

step "every package: its licence, its changelog, compressed files that are the same in every build"
for deb in "${packages[@]}"; do
    name=$(field "$deb" Package)
    expect_field "$deb" Source zelm
    expect_field "$deb" Priority optional
    tree="$work/docs/$name"
    mkdir -p "$tree"
    dpkg -x "$deb" "$tree"
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$tree/usr/share/doc/$name/copyright" || fail "$name's copyright file is not in Debian's machine-readable form"
    grep -qx 'License: Expat' "$tree/usr/share/doc/$name/copyright" || fail "$name's copyright file names no Expat (MIT) licence"
    expect_reproducible_gzip "$tree/usr/share/doc/$name/changelog.gz"
    top=$(gzip -dc "$tree/usr/share/doc/$name/changelog.gz" | head -n 1)
    [[ $top == "zelm ($version) "* ]] || fail "$name's changelog begins with '$top', not with $version"
    signed=$(gzip -dc "$tree/usr/share/doc/$name/changelog.gz" | sed -n 's/^ -- \(.*>\)  .*/\1/p' | head -n 1)
    [ "$signed" = "$(field "$deb" Maintainer)" ] || fail "$name's changelog is signed '$signed', its Maintainer is another"
    while IFS= read -r -d '' page; do expect_reproducible_gzip "$page"; done < <(find "$tree" -name '*.gz' -print0)
    [ -z "$(find "$tree/usr/share/man" -type f ! -name '*.gz' 2>/dev/null)" ] || fail "$name has manual pages not compressed"
done
# The libraries' folder decides whether their packages can be installed
# for two architectures at once (dpkg-deb reads a missing field as "no");
# the programs serve any.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
if files "$runtime" | grep -q "^\./usr/lib/$multiarch/"; then library_multi_arch=same; else library_multi_arch=no; fi
for deb in "$runtime" "$dev" "$till_runtime" "$till_dev"; do expect_field "$deb" Multi-Arch "$library_multi_arch"; done
for deb in "$tools" "$service"; do expect_field "$deb" Multi-Arch foreign; done

# expect_ldconfig_trigger PACKAGE: the loader's cache is refreshed through
# dpkg's trigger, once per run of dpkg, and no maintainer script is left.
expect_ldconfig_trigger() {
    local deb=$1 script
    [ "$(dpkg-deb -I "$deb" triggers 2>&1)" = "activate-noawait ldconfig" ] ||
        fail "$(basename "$deb") has no ldconfig trigger: $(dpkg-deb -I "$deb" triggers 2>&1)"
    for script in preinst postinst prerm postrm; do
        ! dpkg-deb -I "$deb" "$script" >/dev/null 2>&1 || fail "$(basename "$deb") has a $script"
    done
}

step "$library_package"
expect_field "$runtime" Package "$library_package"
expect_field "$runtime" Version "$version"
expect_field "$runtime" Section libs
expect_depends "$runtime" "libc6 (>= *)" "libstdc++6 (>= *)"
expect_files "$runtime" \
    "./usr/lib/libzelm.so.$major -> libzelm.so.$version" \
    "./usr/lib/libzelm.so.$version" \
    ./usr/share/doc/zelm/README.md \
    "./usr/share/doc/$library_package/changelog.gz" \
    "./usr/share/doc/$library_package/copyright"
# Programs linked against it depend on it; the loader's cache follows it.
[ "$(dpkg-deb -I "$runtime" shlibs)" = "libzelm $major $library_package (>= $version)" ] ||
    fail "$library_package's shlibs file: $(dpkg-deb -I "$runtime" shlibs)"
expect_ldconfig_trigger "$runtime"

step "libzelm-dev"
expect_field "$dev" Package libzelm-dev
expect_field "$dev" Version "$version"
expect_field "$dev" Section libdevel
expect_field "$dev" Depends "$library_package (= $version)"
expect_files "$dev" \
    ./usr/include/zelm/ZELMEGH.H \
    "./usr/lib/libzelm.so -> libzelm.so.$major" \
    ./usr/lib/pkgconfig/zelm.pc \
    ./usr/lib/cmake/zelm/zelmConfig.cmake \
    ./usr/lib/cmake/zelm/zelmConfigVersion.cmake \
    ./usr/lib/cmake/zelm/zelmTargets.cmake \
    ./usr/share/doc/zelm/examples/driver_sale.c \
    ./usr/share/doc/libzelm-dev/changelog.gz \
    ./usr/share/doc/libzelm-dev/copyright \
    ./usr/share/lintian/overrides/libzelm-dev
[ "$(files "$dev" | grep -c '^\./usr/lib/cmake/zelm/zelmTargets-[a-z]*\.cmake$')" = 1 ] ||
    fail "libzelm-dev has no CMake targets file for the build's configuration"

step "$till_package"
expect_field "$till_runtime" Package "$till_package"
expect_field "$till_runtime" Version "$version"
expect_field "$till_runtime" Section libs
# The driver's package, as any program packaged against the driver names it.
expect_depends "$till_runtime" "$library_package (>= $version)" "libc6 (>= *)" "libstdc++6 (>= *)"
expect_files "$till_runtime" \
    "./usr/lib/libzelmtill.so.1 -> libzelmtill.so.1.0.0" \
    ./usr/lib/libzelmtill.so.1.0.0 \
    "./usr/share/doc/$till_package/changelog.gz" \
    "./usr/share/doc/$till_package/copyright"
[ "$(dpkg-deb -I "$till_runtime" shlibs)" = "libzelmtill 1 $till_package (>= $version)" ] ||
    fail "$till_package's shlibs file: $(dpkg-deb -I "$till_runtime" shlibs)"
expect_ldconfig_trigger "$till_runtime"

step "libzelmtill-dev"
expect_field "$till_dev" Package libzelmtill-dev
expect_field "$till_dev" Version "$version"
expect_field "$till_dev" Section libdevel
expect_field "$till_dev" Depends "$till_package (= $version), libzelm-dev (= $version)"
expect_files "$till_dev" \
    ./usr/include/zelm/zelm_till.h \
    ./usr/include/zelm/zelm_till.hpp \
    "./usr/lib/libzelmtill.so -> libzelmtill.so.1" \
    ./usr/lib/pkgconfig/zelmtill.pc \
    ./usr/lib/cmake/zelm/zelmtillTargets.cmake \
    ./usr/share/doc/zelm/examples/till_sale.c \
    ./usr/share/doc/zelm/examples/till_sale.cpp \
    ./usr/share/doc/libzelmtill-dev/changelog.gz \
    ./usr/share/doc/libzelmtill-dev/copyright \
    ./usr/share/lintian/overrides/libzelmtill-dev
[ "$(files "$till_dev" | grep -c '^\./usr/lib/cmake/zelm/zelmtillTargets-[a-z]*\.cmake$')" = 1 ] ||
    fail "libzelmtill-dev has no CMake targets file for the build's configuration"

step "no file in two packages"
duplicated=$(for deb in "${packages[@]}"; do files "$deb"; done |
    sed 's/ -> .*//' | sort | uniq -d)
[ -z "$duplicated" ] || fail "in more than one package: $duplicated"

step "zelm-tools"
expect_field "$tools" Package zelm-tools
expect_field "$tools" Version "$version"
expect_field "$tools" Section utils
tool_files=(./usr/bin/zelm ./usr/bin/zelm-emulator ./usr/share/man/man1/zelm.1.gz ./usr/share/man/man1/zelm-emulator.1.gz
    ./usr/share/bash-completion/completions/zelm ./usr/share/doc/zelm-tools/changelog.gz ./usr/share/doc/zelm-tools/copyright)
if [ "$with_console" = 1 ]; then
    # The console loads the library by name, which dpkg-shlibdeps cannot see.
    expect_depends "$tools" "$library_package (>= $version)" "libqt6widgets6 (>= *)"
    tool_files+=(./usr/bin/ZELMTest ./usr/share/man/man1/ZELMTest.1.gz ./usr/share/zelm/ZELMEGH.H)
fi
# zelm links the till library, and libudev for its list of ports.
expect_depends "$tools" "libc6 (>= *)" "libstdc++6 (>= *)" "$till_package (>= $version)" "libudev1 (>= *)"
expect_files "$tools" "${tool_files[@]}"

# configure_consumer ROOT NAME WITH_TILL: the find_package consumers, built
# against the packages unpacked in ROOT only.
configure_consumer() {
    local root=$1 name=$2 with_till=$3
    cmake -S "$here/consumer" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_MAKE_PROGRAM="$(command -v ninja)" \
        -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
        -DCMAKE_PREFIX_PATH="$root/usr" -DZELM_PREFIX="$root/usr" -DZELM_WITH_TILL="$with_till" \
        >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "the consumer's configuration failed"; }
    cmake --build "$work/$name" >>"$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "the consumers did not build"; }
}

step "unpacked: consumers built against libzelm-dev, run with $library_package alone"
root="$work/dev-root"
dpkg -x "$dev" "$root"
dpkg -x "$runtime" "$root"
# The packages' binaries are stripped.
if readelf -S "$root/usr/lib/libzelm.so.$version" | grep -q '\.debug_info'; then
    fail "the packaged library keeps its debugging information"
fi
# zelm.pc finds the unpacked tree from its own place: no sysroot, no
# --define-prefix.
export PKG_CONFIG_LIBDIR="$root/usr/lib/pkgconfig"
eval "\"\$cc\" -std=c99 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/consumer\" \"\$here/consumer.c\" \
    $(pkg-config --cflags --libs zelm)"
unset PKG_CONFIG_LIBDIR
library_root="$work/runtime-root"
dpkg -x "$runtime" "$library_root"
LD_LIBRARY_PATH="$library_root/usr/lib" run_consumer "$work/consumer" "$library_root/usr/lib"
# Without the till library's files the CMake package is whole, and refuses
# the component till.
configure_consumer "$root" driver-only OFF
LD_LIBRARY_PATH="$library_root/usr/lib" run_consumer "$work/driver-only/consumer_c" "$library_root/usr/lib"

step "unpacked: till consumers built against libzelmtill-dev, run with $library_package and $till_package alone"
dpkg -x "$till_dev" "$root"
dpkg -x "$till_runtime" "$root"
if readelf -S "$root/usr/lib/libzelmtill.so.1.0.0" | grep -q '\.debug_info'; then
    fail "the packaged till library keeps its debugging information"
fi
export PKG_CONFIG_LIBDIR="$root/usr/lib/pkgconfig"
flags=$(pkg-config --cflags --libs zelmtill)
eval "\"\$cc\" -std=c99 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/till-c\" \"\$here/till_consumer.c\" $flags"
eval "\"\$cxx\" -std=c++17 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/till-cpp\" \"\$here/till_consumer.cpp\" $flags"
unset PKG_CONFIG_LIBDIR
dpkg -x "$till_runtime" "$library_root"
for program in till-c till-cpp; do
    LD_LIBRARY_PATH="$library_root/usr/lib" run_till_consumer "$work/$program" "$library_root/usr/lib" "$emulator"
done
configure_consumer "$root" with-till ON
for program in till_consumer_c till_consumer_cpp; do
    LD_LIBRARY_PATH="$library_root/usr/lib" run_till_consumer "$work/with-till/$program" "$library_root/usr/lib" "$emulator"
done

step "unpacked: zelm-tools"
dpkg -x "$tools" "$work/tools-root"
status=0
"$work/tools-root/usr/bin/zelm-emulator" --help 2>"$work/usage.txt" || status=$?
[ "$status" = 2 ] && grep -q '^usage: zelm-emulator' "$work/usage.txt" ||
    fail "the packaged emulator's --help: status $status, $(head -n 1 "$work/usage.txt")"
# zelm with the unpacked libraries alone, on the build's emulator.
dpkg -x "$till_runtime" "$work/tools-root"
dpkg -x "$runtime" "$work/tools-root"
start_emulator "$emulator"
said=$(LD_LIBRARY_PATH="$work/tools-root/usr/lib" XDG_STATE_HOME="$work/state" \
    "$work/tools-root/usr/bin/zelm" --json --device "$work/line" status) ||
    fail "the packaged zelm could not read the register's status: $said"
grep -q '"printer_text": "ready"' <<<"$said" || fail "the packaged zelm's status: $said"
echo "PASSED"
