#!/usr/bin/env bash
# Makes the Debian packages of the build (cpack -G DEB) and checks them as
# apt would see them: names, versions, dependencies and files of each, no
# file in two packages; then unpacks them (dpkg -x, nothing is installed on
# this machine), builds a consumer against the unpacked libzelm-dev and
# runs it with the unpacked libzelm5 alone, checking that the loader took
# the library from there by its SONAME.
#
# usage: check_packages.sh BUILD_DIR VERSION CC WITH_CONSOLE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_checks.sh"
build=$1 version=$2 cc=$3 with_console=$4
major=${version%%.*}
library_package=libzelm$major

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
runtime="$work/out/${library_package}_${version}_$arch.deb"
dev="$work/out/libzelm-dev_${version}_$arch.deb"
tools="$work/out/zelm-tools_${version}_$arch.deb"
for deb in "$runtime" "$dev" "$tools"; do expect_file "$deb"; done
made=$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)
[ "$made" = 3 ] || fail "cpack made $made packages, not 3"

# field PACKAGE NAME: the control field's value.
field() { dpkg-deb -f "$1" "$2"; }
# The package's files and links, without folders, as "path" or "path -> target".
files() { dpkg-deb -c "$1" | grep -v '^d' | sed 's/^\([^ ]* *\)\{5\}//' | sort; }
expect_field() {
    local value
    value=$(field "$1" "$2")
    [ "$value" = "$3" ] || fail "$(basename "$1"): $2 is '$value', not '$3'"
}
# Depends must hold an entry matching each pattern given ("libc6 (>= *)":
# a version found by dpkg-shlibdeps).
expect_depends() {
    local deb=$1 depends
    shift
    depends=", $(field "$deb" Depends),"
    for entry in "$@"; do
        # shellcheck disable=SC2254 # the entry is a pattern
        case "$depends" in
        *", "$entry","*) ;;
        *) fail "$(basename "$deb"): Depends '$depends' has no '$entry'" ;;
        esac
    done
}
# The package holds exactly these files. The CMake package's file for the
# build's configuration (zelmTargets-relwithdebinfo.cmake) is left out here.
expect_files() {
    local deb=$1 expected held
    shift
    expected=$(printf '%s\n' "$@" | sort)
    held=$(files "$deb" | grep -v '^\./usr/lib/cmake/zelm/zelmTargets-[a-z]*\.cmake$' || true)
    if [ "$held" != "$expected" ]; then
        diff <(echo "$expected") <(echo "$held") || true
        fail "$(basename "$deb") holds other files than expected (< expected, > held)"
    fi
}

step "$library_package"
expect_field "$runtime" Package "$library_package"
expect_field "$runtime" Version "$version"
expect_field "$runtime" Section libs
expect_depends "$runtime" "libc6 (>= *)" "libstdc++6 (>= *)"
expect_files "$runtime" \
    "./usr/lib/libzelm.so.$major -> libzelm.so.$version" \
    "./usr/lib/libzelm.so.$version" \
    ./usr/share/doc/zelm/README.md
# Programs linked against it depend on it; the loader's cache follows it.
[ "$(dpkg-deb -I "$runtime" shlibs)" = "libzelm $major $library_package (>= $version)" ] ||
    fail "$library_package's shlibs file: $(dpkg-deb -I "$runtime" shlibs)"
dpkg-deb -I "$runtime" postinst | grep -qx $'\tldconfig' || fail "$library_package does not run ldconfig"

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
    ./usr/lib/cmake/zelm/zelmTargets.cmake
[ "$(files "$dev" | grep -c '^\./usr/lib/cmake/zelm/zelmTargets-[a-z]*\.cmake$')" = 1 ] ||
    fail "libzelm-dev has no CMake targets file for the build's configuration"

step "zelm-tools"
expect_field "$tools" Package zelm-tools
expect_field "$tools" Version "$version"
expect_field "$tools" Section utils
tool_files=(./usr/bin/zelm-emulator ./usr/share/man/man1/zelm-emulator.1)
if [ "$with_console" = 1 ]; then
    # The console loads the library by name, which dpkg-shlibdeps cannot see.
    expect_depends "$tools" "$library_package (>= $version)" "libqt6widgets6 (>= *)"
    tool_files+=(./usr/bin/ZELMTest ./usr/share/man/man1/ZELMTest.1 ./usr/share/zelm/ZELMEGH.H)
fi
expect_depends "$tools" "libc6 (>= *)" "libstdc++6 (>= *)"
expect_files "$tools" "${tool_files[@]}"

step "unpacked: a consumer built against libzelm-dev, run with $library_package alone"
root="$work/dev-root"
dpkg -x "$dev" "$root"
dpkg -x "$runtime" "$root"
# The packages' binaries are stripped.
if readelf -S "$root/usr/lib/libzelm.so.$version" | grep -q '\.debug_info'; then
    fail "the packaged library keeps its debugging information"
fi
export PKG_CONFIG_LIBDIR="$root/usr/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root"
eval "\"\$cc\" -std=c99 -pedantic-errors -Wall -Wextra -Werror -o \"\$work/consumer\" \"\$here/consumer.c\" \
    $(pkg-config --cflags --libs zelm)"
unset PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR
library_root="$work/runtime-root"
dpkg -x "$runtime" "$library_root"
LD_LIBRARY_PATH="$library_root/usr/lib" run_consumer "$work/consumer" "$library_root/usr/lib"

step "unpacked: zelm-tools"
dpkg -x "$tools" "$work/tools-root"
status=0
"$work/tools-root/usr/bin/zelm-emulator" --help 2>"$work/usage.txt" || status=$?
[ "$status" = 2 ] && grep -q '^usage: zelm-emulator' "$work/usage.txt" ||
    fail "the packaged emulator's --help: status $status, $(head -n 1 "$work/usage.txt")"
echo "PASSED"
