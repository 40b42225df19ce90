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

# What the build puts into an application folder (and into the setup folder)
# finds the project's own libraries through run paths relative to itself only:
# a copied or moved folder, and the one the setup program installs, load the
# libraries that lie beside them, never the build tree's. runpath is the
# target's whole run path ("$ORIGIN", or "" for none); directories of linked
# libraries outside the project (a Qt of its own prefix) are kept.
function(vidmori_app_folder_runpath target runpath)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${runpath}"
    INSTALL_RPATH_USE_LINK_PATH ON)
endfunction()
