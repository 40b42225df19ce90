#pragma once
// The host entries ReelKit uses, each looked up by name through the host's
// resolver once, when the plug-in starts. An entry the host lacks makes its
// wrapper do nothing and give null, 0, false or 0.0.
//
// Threads: the table is written only by ResolveHostEntries, which
// REALPluginMain runs (the host calls it under its load mutex, before it hands
// out any member); from then on it is only read, so members may run on
// several threads at once without a lock. The entries themselves are the
// host's to make safe (fw::PluginHost says how).
#include <cstdint>

#include "platform/framework/PluginRecords.h"

namespace reelkit {

// Looks every entry up through the host's resolver (null: none), replacing
// what an earlier host gave.
void ResolveHostEntries(REALResolver resolver);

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
