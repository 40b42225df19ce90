# Writes the setup program's Setup.ini from its template. Without a sum given
# for the package archive, the sum of the archive this build made is pinned,
# so a setup program with its default settings installs that archive only.
#
#   cmake -DTEMPLATE=Setup.ini.in -DOUTPUT=Setup.ini -DPACKAGE_ZIP=Clipmori034.zip
#         -DVIDMORI_SETUP_BASE_URL=... -DVIDMORI_SETUP_PACKAGE_SHA256=...
#         -DVIDMORI_SETUP_FFMPEG_URL=... -DVIDMORI_SETUP_FFMPEG_SHA256=... -P WriteSetupIni.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT VIDMORI_SETUP_PACKAGE_SHA256)
  file(SHA256 "${PACKAGE_ZIP}" VIDMORI_SETUP_PACKAGE_SHA256)
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
