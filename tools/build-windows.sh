#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST 2.4 plug-in, Sarnith.dll, with Debian's
# MinGW-w64, and tests it under wine. Safe to run again: packages already
# present are not touched, libpng and libjpeg are built once, the rest is an
# incremental build.
#
#   tools/build-windows.sh          install, build Sarnith.dll and the Windows host check
#   tools/build-windows.sh --test   the same, then run the Windows checks under wine and
#                                   Xvfb, comparing the output with the Linux build
#                                   (brought up to date first)
#
# The DLL is build-windows/plugin/Sarnith_artefacts/Release/VST/Sarnith.dll.
# SARNITH_WINDOWS_BUILD_DIR and SARNITH_BUILD_DIR (the Linux build) move the
# build directories.
#
# Debian has no MinGW builds of libpng and libjpeg, so Debian's own source
# packages are fetched with apt-get source (through a private apt
# configuration in the build directory; the system's is not touched) and
# built as static libraries.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${SARNITH_WINDOWS_BUILD_DIR:-"$root/build-windows"}
linux_build_dir=${SARNITH_BUILD_DIR:-"$root/build"}
deps_dir="$build_dir/deps"
prefix="$deps_dir/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
juce_dir=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5
debian_python=/usr/bin/python3  # has python3-pefile, unlike a python3 earlier on PATH

# On top of tools/setup.sh's (JUCE, CMake, Xvfb, python3).
packages=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
    dpkg-dev python3-pefile
)

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

#==============================================================================
# Source packages

apt_dir="$deps_dir/apt"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
)

# The system's binary sources, as source sources.
write_source_lists() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : > "$apt_dir/sources.list"
    [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt_dir/sources.list"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        sed -n 's/^deb /deb-src /p' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
    done
}

# Unpacks the newest version of a source package that the mirrors serve into
# $deps_dir/src/<package>/ and prints the unpacked directory.
fetch_source() {
    local package=$1
    local dir="$deps_dir/src/$package"
    local unpacked
    unpacked=$(find "$dir" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
    if [ -n "$unpacked" ]; then
        echo "$unpacked"
        return 0
    fi

    if [ ! -f "$apt_dir/updated" ]; then
        write_source_lists
        apt-get "${apt_options[@]}" update -qq >&2
        touch "$apt_dir/updated"
    fi

    # A security update can be listed before its files reach the mirror: try
    # the listed versions from the newest down.
    local version
    for version in $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -ruV); do
        rm -rf "$dir" && mkdir -p "$dir"
        if (cd "$dir" && apt-get "${apt_options[@]}" -qq source "$package=$version" >&2); then
            find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
            return 0
        fi
    done

    echo "cannot fetch the source package $package" >&2
    return 1
}

#==============================================================================
# Static libraries

# Builds a CMake project with the MinGW toolchain into $prefix, once.
build_library() {
    local name=$1 source=$2
    shift 2
    [ -f "$deps_dir/$name.installed" ] && return 0

    echo "=== $name (static, MinGW-w64)"
    cmake -S "$source" -B "$deps_dir/build-$name" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DSARNITH_MINGW_PREFIX="$prefix" "$@" >/dev/null
    cmake --build "$deps_dir/build-$name" -j8 >/dev/null
    cmake --install "$deps_dir/build-$name" >/dev/null
    touch "$deps_dir/$name.installed"
}

build_libpng() {
    build_library libpng "$(fetch_source libpng1.6)" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
}

build_libjpeg() {
    local source
    source=$(fetch_source libjpeg-turbo)
    # SIMD needs nasm, and the plug-in decodes no JPEG on its hot path.
    build_library libjpeg "$source" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

    # JUCE's JPEG loader defines JPEG_INTERNALS, which needs jpegint.h.
    cp "$source/jpegint.h" "$prefix/include/"
    # JUCE includes jpeglib.h inside a namespace after <windows.h>; the
    # Windows jconfig.h then leaves `boolean` to rpcndr.h's global typedef,
    # and the namespace has none. Same type either way (unsigned char).
    sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* always: JUCE includes this inside its own namespace */|' \
        "$prefix/include/jconfig.h"
}

#==============================================================================
# The plug-in

linux_plugin() {
    find "$linux_build_dir/plugin/Sarnith_artefacts" -name 'libSarnith.so' 2>/dev/null | head -n 1
}

build_linux_side() {
    # Configured first even when it exists: make resolves targets before it
    # would regenerate a stale build.
    cmake -S "$root" -B "$linux_build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$linux_build_dir" --target Sarnith_VST sarnith_host_check -j8
}

build_windows() {
    local comparison=()
    if [ -n "$(linux_plugin)" ] && [ -x "$linux_build_dir/tests/windows/sarnith_host_check" ]; then
        comparison=(-DSARNITH_LINUX_PLUGIN="$(linux_plugin)"
                    -DSARNITH_LINUX_HOST_CHECK="$linux_build_dir/tests/windows/sarnith_host_check")
    fi

    echo "=== build (Windows)"
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DJUCE_DIR="$juce_dir" \
        -DSARNITH_MINGW_PREFIX="$prefix" -DSARNITH_BUILD_TESTS=OFF \
        -DPython3_EXECUTABLE="$debian_python" \
        "${comparison[@]}" >/dev/null
    cmake --build "$build_dir" -j8
    echo "Built the Windows VST 2.4 plug-in: $(find "$build_dir/plugin/Sarnith_artefacts" -name Sarnith.dll)"
}

run_tests() {
    echo "=== tests (Windows, under wine)"
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$build_dir" --output-on-failure -j4 --timeout 600

    # The figure behind the comparison test, for the log.
    local outputs="$build_dir/tests/windows/host-check"
    if [ -d "$outputs/linux" ]; then
        "$debian_python" "$root/tests/windows/compare_outputs.py" "$outputs/linux" "$outputs/windows" | tail -n 1
    fi
}

"$root/tools/setup.sh" --deps
install_packages
build_libpng
build_libjpeg

if [ "${1:-}" = "--test" ]; then
    build_linux_side
    build_windows
    run_tests
else
    build_windows
fi
