#pragma once
// The host entries ReelKit uses, each looked up by name through the host's
// resolver on first use. An entry the host lacks makes its wrapper do nothing
// and give null, 0, false or 0.0; the lookup is tried again on the next call.
// Everything here runs on the host's one thread, so the caches take no lock.
#include <cstdint>

#include "platform/framework/PluginRecords.h"

namespace reelkit {

// Keeps the host's resolver and forgets every address found through an
// earlier one.
void SetResolver(REALResolver resolver);

void RegisterPluginVersion(std::intptr_t version);
// Register a class or an extension: hosts older than 5.9 receive the methods
// in the three-field layout (the record's methods field then points to a copy).
void REALRegisterClass(REALclassDefinition *record);
void REALRegisterClassExtension(REALclassDefinition *record);
void REALRegisterMethod(REALmethodDefinition *record);
double REALGetRBVersion();
REALstring REALBuildString(const void *bytes, std::intptr_t count);
// With passOwnership the framework frees the picture, also when the host
// lacks the entry (then the wrapper frees it and gives null).
REALpicture REALBuildPictureFromPicHandle(PicHandle picture, bool passOwnership);
bool REALFSSpecFromFolderItem(FSSpec *spec, REALfolderItem item);
void *REALgetMoviePlayerController(REALmoviePlayer player);
void *REALgetMovieMovie(REALmovie movie);
bool REALenterMovies();
REALmemoryBlock REALNewMemoryBlock(std::intptr_t size);
void *REALMemoryBlockGetPtr(REALmemoryBlock block);
// The block's size; -1 for nil or when the host cannot tell.
std::intptr_t REALMemoryBlockGetSize(REALmemoryBlock block);

} // namespace reelkit
