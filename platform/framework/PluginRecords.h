#pragma once
// The plug-in interface between the framework and a plug-in library: the values
// a plug-in receives and returns, the registration records it hands over, and
// the one function it exports. Every record field is one native word (an
// integer, a pointer to a zero-terminated text, or a function address), so
// the layout is the same for both sides on any pointer width.
#include <cstdint>

extern "C" {

// Framework values, opaque to the plug-in and owned by the framework. Each is
// its own pointer type so a binding can tell them apart.
struct REALobjectStruct;
struct REALmovieStruct;
struct REALmoviePlayerStruct;
struct REALfolderItemStruct;
struct REALmemoryBlockStruct;
struct REALpictureStruct;
using REALobject = REALobjectStruct *;
using REALmovie = REALmovieStruct *;
using REALmoviePlayer = REALmoviePlayerStruct *;
using REALfolderItem = REALfolderItemStruct *;
using REALmemoryBlock = REALmemoryBlockStruct *;
using REALpicture = REALpictureStruct *;

// A framework string. The plug-in reads only the bytes (after the length
// byte at mPrivateStringData) and mPrivateLength.
struct REALstringStruct {
    std::intptr_t mPrivateUsageCount;
    unsigned char *mPrivateStringData;
    std::intptr_t mPrivateAllocLength;
    std::intptr_t mPrivateLength;
    std::intptr_t mEncoding;
};
using REALstring = REALstringStruct *;

// A file specification: the item's POSIX path, zero-terminated. The file
// need not exist.
struct FSSpec {
    char path[4096];
};

// A picture handed to the framework with its ownership: width × height
// pixels, four bytes each (R, G, B, A), rows rowBytes apart. Allocated with
// malloc (the record and its pixels), freed by the framework with free.
struct PictureData {
    std::int32_t width;
    std::int32_t height;
    std::int32_t rowBytes;
    unsigned char *pixels;
};
using PicHandle = PictureData *;

using REALproc = void (*)();

struct REALmethodDefinition {
    REALproc function;
    REALproc setterFunction;
    const char *declaration;
    std::intptr_t mFlags;
};

// The method record of hosts older than 5.9: the first three fields only.
struct REALmethodDefinitionOld {
    REALproc function;
    REALproc setterFunction;
    const char *declaration;
};

struct REALproperty {
    const char *group;
    const char *name;
    const char *type;
    std::intptr_t flags;
    REALproc getter;
    REALproc setter;
    std::intptr_t param;
    REALproc editor;
    std::intptr_t enumCount;
    const char **enumEntries;
};

struct REALclassDefinition {
    std::intptr_t version;
    const char *name;
    const char *superName;
    std::intptr_t dataSize;
    std::intptr_t forSystemUse; // the host writes the instance data's offset here
    void (*constructor)(REALobject);
    void (*destructor)(REALobject);
    REALproperty *properties;
    std::intptr_t propertyCount;
    REALmethodDefinition *methods; // REALmethodDefinitionOld * for hosts older than 5.9
    std::intptr_t methodCount;
    void *events;
    std::intptr_t eventCount;
    void *eventInstances;
    std::intptr_t eventInstanceCount;
    const char *interfaces;
    void *bindDescriptions;
    std::intptr_t bindDescriptionCount;
    void *constants;
    std::intptr_t constantCount;
    std::intptr_t mFlags;
    REALproperty *sharedProperties;
    std::intptr_t sharedPropertyCount;
    REALmethodDefinition *sharedMethods;
    std::intptr_t sharedMethodCount;
};

// The host's resolver: the address of the named host entry, or null.
using REALResolver = void *(*)(const char *entryName);

// The plug-in's only export.
using REALPluginMainProc = void (*)(REALResolver resolver);

// The instance data of an object of a plug-in class.
inline void *REALGetClassData(REALobject object, const REALclassDefinition *record) {
    return reinterpret_cast<char *>(object) + record->forSystemUse;
}

} // extern "C"

// The host entries' types, by entry name (the resolver gives them as void *).
namespace plugin_entry {
using RegisterPluginVersion = void (*)(std::intptr_t version);
using PluginRegisterClass = void (*)(REALclassDefinition *record);
using PluginRegisterClassExtension = void (*)(REALclassDefinition *record);
using PluginRegisterMethod = void (*)(REALmethodDefinition *record);
using REALGetRBVersion = double (*)();
using REALBuildString = REALstring (*)(const char *bytes, std::intptr_t count);
using REALBuildPictureFromPicHandle = REALpicture (*)(PicHandle picture, bool passOwnership);
using REALFSSpecFromFolderItem = bool (*)(FSSpec *spec, REALfolderItem item);
using getMoviePlayerController = void *(*)(REALmoviePlayer player);
using getMovieMovie = void *(*)(REALmovie movie);
using REALenterMovies = bool (*)();
using newMemoryBlock = REALmemoryBlock (*)(std::intptr_t size);
using memoryBlockGetPtr = void *(*)(REALmemoryBlock block);
// Beyond the classic list: the size of a block in bytes, so a plug-in never
// reads or writes past its end; -1 for nil.
using memoryBlockGetSize = std::intptr_t (*)(REALmemoryBlock block);
} // namespace plugin_entry

// The plug-in interface's version the framework reports and expects.
inline constexpr std::intptr_t kPluginInterfaceVersion = 9;
