#!/usr/bin/env bash
# Installs what building and testing Sarnith needs (Debian packages), then
# configures and builds the plug-in. Safe to run again: packages already present
# are not touched and the build is incremental.
#
#   tools/setup.sh            install, build the Linux VST2 plug-in, print its path
#   tools/setup.sh --deps     install only
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${SARNITH_BUILD_DIR:-"$root/build"}

packages=(
    build-essential cmake pkg-config git
    juce-modules-source
    libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev
    libgtest-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    xvfb xauth x11-utils python3
    locales
)

# Locales the editor tests run a host under: a number format other than C's,
# and a Japanese environment.
test_locales=(de_DE ja_JP)

missing_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    echo "${missing[@]:-}"
}

install_dependencies() {
    local missing
    missing=$(missing_packages)
    [ -z "$missing" ] && return 0

    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: $missing"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

generate_locales() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    for l in "${test_locales[@]}"; do
        locale -a 2>/dev/null | grep -qx "$l.utf8" || $sudo localedef -i "$l" -f UTF-8 "$l.UTF-8"
    done
}

build_plugin() {
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build_dir" --target Sarnith_VST -j8
    local binary
    binary=$(find "$build_dir/plugin/Sarnith_artefacts" -name 'libSarnith.so' -o -name 'Sarnith.so' | head -n 1)
    echo "Built the VST 2.4 plug-in: $binary"
}

install_dependencies
generate_locales
[ "${1:-}" = "--deps" ] || build_plugin
