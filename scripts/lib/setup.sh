# Shared by the scripts: install missing Debian packages, configure and build.

# What building everything needs, and what the tests run: the FFmpeg
# libraries (with libavfilter for GIF palettes and libswresample for
# sound) and CLI11 for the command line, the frei0r header for the
# plug-in, Qt 6 (with a font) for the settings dialog, and the real ffmpeg
# and melt programs that load the plug-in; clang with its libFuzzer runtime
# builds the fuzz targets of scripts/robustness.
build_packages=(cmake ninja-build g++ pkg-config libgtest-dev libpng-dev qt6-base-dev qt6-multimedia-dev fonts-dejavu-core
    libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev libcli11-dev frei0r-plugins-dev)
test_packages=(clang-format ffmpeg melt clang libclang-rt-dev poppler-utils)

install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "== installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    local dir=$1
    shift
    echo "== building in $dir"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir"
}
