# Windows, with vcpkg's libraries (vcpkg.json, the "windows-release" preset). Included by the top
# CMakeLists.txt on Windows only; nothing here runs on Linux.
#
# vcpkg gives no pkg-config, so libarchive and FFmpeg are found its way, under the target names the
# Linux build gets from pkg_check_modules: PkgConfig::LIBARCHIVE and PkgConfig::LIBAV (with
# LIBAV_INCLUDE_DIRS), and the rest of the build stays as it is.
#
# quor_install_windows_runtime(), called once the quor target exists, makes `cmake --install` give
# a folder that runs on a machine without Qt or vcpkg, the one the installer packs
# (packaging/windows/quor.iss): bin/quor.exe with Qt's libraries and plug-ins (windeployqt), the
# compiler's runtime, FFmpeg's libraries and every library all of these load from vcpkg.

include(GNUInstallDirs)

find_package(LibArchive REQUIRED)
add_library(PkgConfig::LIBARCHIVE INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBARCHIVE INTERFACE LibArchive::LibArchive)

# FFmpeg: only its headers are compiled against (src/core/CMakeLists.txt); its libraries are loaded
# when the first media file is read, by the names Platform::sharedLibraryFile() gives
# ("avformat-61.dll").
find_path(QUOR_LIBAV_INCLUDE_DIR libavformat/avformat.h REQUIRED)
find_library(QUOR_AVFORMAT_LIBRARY avformat REQUIRED)
find_library(QUOR_AVCODEC_LIBRARY avcodec REQUIRED)
find_library(QUOR_AVUTIL_LIBRARY avutil REQUIRED)
set(LIBAV_INCLUDE_DIRS ${QUOR_LIBAV_INCLUDE_DIR})
add_library(PkgConfig::LIBAV INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBAV INTERFACE ${QUOR_LIBAV_INCLUDE_DIR})
target_link_libraries(PkgConfig::LIBAV INTERFACE ${QUOR_AVFORMAT_LIBRARY} ${QUOR_AVCODEC_LIBRARY}
                                                 ${QUOR_AVUTIL_LIBRARY})

# The DLLs are in the "bin" folder beside the import libraries' "lib" (vcpkg's layout, and FFmpeg's
# own Windows builds').
get_filename_component(QUOR_LIBRARY_PREFIX "${QUOR_AVFORMAT_LIBRARY}" DIRECTORY)
get_filename_component(QUOR_RUNTIME_FOLDER "${QUOR_LIBRARY_PREFIX}/../bin" ABSOLUTE)
file(GLOB QUOR_FFMPEG_DLLS "${QUOR_RUNTIME_FOLDER}/avformat-*.dll" "${QUOR_RUNTIME_FOLDER}/avutil-*.dll")
if(NOT QUOR_FFMPEG_DLLS)
  message(FATAL_ERROR "FFmpeg's avformat-*.dll and avutil-*.dll are not in ${QUOR_RUNTIME_FOLDER}")
endif()

function(quor_install_windows_runtime)
  # A window program: no console window opens beside it.
  set_target_properties(quor PROPERTIES WIN32_EXECUTABLE ON)

  # Qt's libraries and plug-ins (platform, styles, image formats, TLS ...): windeployqt, as Qt's
  # deployment script runs it. The compiler's runtime comes as its DLLs (next lines) rather than as
  # Microsoft's installer, which would need administrator rights.
  if(Qt6Core_VERSION VERSION_LESS 6.5)
    message(FATAL_ERROR "Installing on Windows needs Qt 6.5 or later (vcpkg's is); this is Qt ${Qt6Core_VERSION}")
  endif()
  qt_generate_deploy_app_script(TARGET quor OUTPUT_SCRIPT deploy_script NO_TRANSLATIONS NO_COMPILER_RUNTIME)
  install(SCRIPT "${deploy_script}")

  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
  include(InstallRequiredSystemLibraries)

  # What windeployqt leaves out: FFmpeg's libraries, which nothing links, and the libraries that
  # they, Qt and its plug-ins load from vcpkg (zlib, libpng, libjpeg, libwebp, OpenSSL ...). Each
  # program and library of the installed tree is read for the libraries it needs (dumpbin), and
  # those found in vcpkg's folder and not yet installed are copied beside quor.exe.
  get_filename_component(compiler_folder "${CMAKE_CXX_COMPILER}" DIRECTORY)
  find_program(QUOR_DUMPBIN dumpbin HINTS "${compiler_folder}" REQUIRED)
  set(QUOR_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(code [=[
    set(bin "${CMAKE_INSTALL_PREFIX}/@QUOR_INSTALL_BINDIR@")
    set(vcpkg_bin "@QUOR_RUNTIME_FOLDER@")
    set(ffmpeg "@QUOR_FFMPEG_DLLS@")
    file(INSTALL ${ffmpeg} DESTINATION "${bin}")
    file(GLOB_RECURSE executables "${CMAKE_INSTALL_PREFIX}/*.exe")
    file(GLOB_RECURSE libraries "${CMAKE_INSTALL_PREFIX}/*.dll")
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL dumpbin)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "@QUOR_DUMPBIN@")
    file(GET_RUNTIME_DEPENDENCIES
      EXECUTABLES ${executables}
      LIBRARIES ${libraries}
      DIRECTORIES "${bin}" "${vcpkg_bin}"
      # API sets are Windows' own names, resolved by Windows itself; Windows' own libraries are
      # neither copied nor read further.
      PRE_EXCLUDE_REGEXES "^[Aa][Pp][Ii]-[Mm][Ss]-" "^[Ee][Xx][Tt]-[Mm][Ss]-"
      POST_EXCLUDE_REGEXES "^[A-Za-z]:[\\/][Ww][Ii][Nn][Dd][Oo][Ww][Ss][\\/]"
      RESOLVED_DEPENDENCIES_VAR found
      UNRESOLVED_DEPENDENCIES_VAR missing
      CONFLICTING_DEPENDENCIES_PREFIX conflicting)
    set(names ${conflicting_FILENAMES})
    foreach(path IN LISTS found)
      get_filename_component(name "${path}" NAME)
      list(APPEND names "${name}")
    endforeach()
    list(REMOVE_DUPLICATES names)
    foreach(name IN LISTS names)
      if(NOT EXISTS "${bin}/${name}" AND EXISTS "${vcpkg_bin}/${name}")
        file(INSTALL "${vcpkg_bin}/${name}" DESTINATION "${bin}")
      endif()
    endforeach()
    if(missing)
      message(WARNING "Libraries found neither in vcpkg nor in Windows: ${missing}")
    endif()
  ]=])
  string(CONFIGURE "${code}" code @ONLY)
  install(CODE "${code}")
endfunction()
