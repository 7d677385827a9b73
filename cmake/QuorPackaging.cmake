# The Debian package, made by `cpack -G DEB` in a release build (scripts/package):
# quor_<version>-<build number>_<architecture>.deb, installing under /usr what `cmake --install`
# installs. Its dependencies are the packages of the shared libraries the program links (found by
# dpkg-shlibdeps) and the programs and plug-ins it uses at run time without linking them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop downloader of online video and audio")
set(CPACK_PACKAGE_CONTACT "Video Downloader developers <developers@quor.io>")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUOR_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUOR_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg and ffprobe: merging, converting and tagging (the program links the installed ones into its
# tools folder), and FFmpeg's libraries, which it loads to read the downloaded files' tags. The
# image format plug-ins read WebP thumbnails. libarchive, which opens a fetched ffmpeg archive, is
# loaded when one is opened, so dpkg-shlibdeps does not see it either.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, qt6-image-formats-plugins, libarchive13")
# Debian's yt-dlp is what the first start falls back on when it cannot fetch the latest release.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "yt-dlp, fonts-liberation2, qt6-wayland")
# The long description, below the summary (CPack indents its lines and marks the empty one).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Video Downloader is a graphical front end to yt-dlp, with ffmpeg and ffprobe.
Copy a link, press Paste Link, pick audio or video, quality, format and save
folder, and watch the download run with its speed and time left. Downloads can
be paused, resumed, stopped and deleted; playlists download into a folder of
their own; the list of the last day's downloads survives a restart, and the
downloaded files can be browsed, opened and moved to the trash.

The program keeps its own copy of yt-dlp current and opens http and https
links handed to it by a browser or a file manager.")

include(CPack)
