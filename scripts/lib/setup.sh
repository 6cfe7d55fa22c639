# Shared by the scripts: install missing Debian packages, configure and build.
#
# Every script takes --no-install: it then installs nothing, only names what
# is missing, and leaves the packages to whoever set up the machine (a
# distribution's build has its own). Sourced at the top of a script, this
# takes that option out of the script's arguments.
torvik_install=1
torvik_arguments=()
for torvik_argument in "$@"; do
    if [ "$torvik_argument" = --no-install ]; then
        torvik_install=0
    else
        torvik_arguments+=("$torvik_argument")
    fi
done
set -- "${torvik_arguments[@]}"

# What building everything needs, and what the tests run: the FFmpeg
# libraries (with libavfilter for GIF palettes and libswresample for
# sound), CLI11 and nlohmann-json for the command line, the frei0r header for the
# plug-in, libobs for the OBS module, MLT 7's development files for the MLT
# module, Qt 6 (with a font) for the settings dialog, and the real ffmpeg
# and melt programs and GStreamer (its frei0r elements are in the "bad"
# plug-ins) that load the plug-in; help2man writes torvik's man page;
# clang with its libFuzzer runtime builds the fuzz targets of
# scripts/robustness and the clang build of scripts/release-builds; man
# reads the installed man page in the tests; ccache, when there, keeps
# rebuilds quick.
build_packages=(cmake ninja-build ccache g++ pkg-config libgtest-dev libpng-dev qt6-base-dev qt6-multimedia-dev fonts-dejavu-core
    libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev libcli11-dev nlohmann-json3-dev frei0r-plugins-dev libobs-dev libmlt-dev help2man)
test_packages=(clang-format ffmpeg melt gstreamer1.0-tools gstreamer1.0-plugins-bad clang libclang-rt-dev poppler-utils man-db xvfb)

install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$torvik_install" = 0 ]; then
        echo "== not installing (--no-install), though missing: ${missing[*]}"
        return 0
    fi
    echo "== installing with apt-get (--no-install skips this): ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [CMAKE OPTIONS...] [--target TARGET...]: every
# target unless some are named. ccache, where it is installed, keeps
# rebuilds of unchanged sources quick, in any clone of the tree (paths are
# taken relative to it).
configure_and_build() {
    local dir=$1
    shift
    local options=() targets=()
    while [ $# -gt 0 ]; do
        if [ "$1" = --target ]; then
            shift
            targets=(--target "$@")
            break
        fi
        options+=("$1")
        shift
    done
    if command -v ccache >/dev/null; then
        options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${options[@]}")
        export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
    fi
    echo "== building in $dir"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVIK_WARNINGS_AS_ERRORS=ON "${options[@]}" >/dev/null
    cmake --build "$dir" "${targets[@]}"
}
