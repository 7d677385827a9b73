# Sourced by scripts/run and scripts/test: installs the Debian packages the project needs.
# Usage: quor_install_packages PACKAGE...

quor_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# What building and running the application needs.
QUOR_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev qt6-image-formats-plugins qcoro-qt6-dev libarchive-dev libavformat-dev
    fonts-liberation2 fontconfig)
# What the application runs when it cannot fetch its own tools: at the first start, ffmpeg and
# ffprobe installed on the system are linked into the tools folder (Linux has no built-in ffmpeg
# archive), and when fetching yt-dlp fails (offline, say) the start-up screen offers
# "Use the installed tools".
QUOR_TOOL_PACKAGES=(yt-dlp ffmpeg)
# What the benchmarks need besides (scripts/test builds them too, scripts/run does not).
QUOR_BENCH_PACKAGES=(libbenchmark-dev)
# What scripts/fuzz needs besides: clang with libFuzzer and the sanitizers' runtimes.
QUOR_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# What the tests need besides: the real tools, a screen for screenshots, and a private D-Bus daemon
# for the desktop notifications' test.
QUOR_TEST_PACKAGES=(yt-dlp ffmpeg xvfb xauth imagemagick dbus-daemon)
# What scripts/check-install needs: the validators of desktop entries and AppStream metadata.
QUOR_INSTALL_CHECK_PACKAGES=(desktop-file-utils appstream imagemagick)
# What scripts/package needs: dpkg-shlibdeps (and the file command CPack runs) for the package's
# dependencies.
QUOR_PACKAGE_PACKAGES=(dpkg-dev file)
