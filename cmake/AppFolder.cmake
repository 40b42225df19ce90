# The build tree is itself a runnable installation laid out as the application folder.
set(VIDMORI_APP_DIR ${CMAKE_BINARY_DIR}/Clipmori)
set(VIDMORI_BUNDLE_DIR ${VIDMORI_APP_DIR}/Vidmori.app/Contents)
set(VIDMORI_MACOS_DIR ${VIDMORI_BUNDLE_DIR}/MacOS)
set(VIDMORI_RESOURCES_DIR ${VIDMORI_BUNDLE_DIR}/Resources)
set(VIDMORI_CORES_DIR ${VIDMORI_APP_DIR}/cores)
get_filename_component(VIDMORI_SHARED_TESTDATA ${CMAKE_SOURCE_DIR}/../shared/testdata ABSOLUTE)
file(MAKE_DIRECTORY ${VIDMORI_MACOS_DIR} ${VIDMORI_RESOURCES_DIR} ${VIDMORI_CORES_DIR}
                    ${VIDMORI_APP_DIR}/default_setting)

find_program(VIDMORI_SYSTEM_FFMPEG ffmpeg)
if(VIDMORI_SYSTEM_FFMPEG)
  file(CREATE_LINK ${VIDMORI_SYSTEM_FFMPEG} ${VIDMORI_CORES_DIR}/ffmpeg SYMBOLIC)
else()
  message(WARNING "ffmpeg not found: cores/ffmpeg is missing from the application folder")
endif()
