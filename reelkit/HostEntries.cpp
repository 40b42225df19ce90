#include "reelkit/HostEntries.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace reelkit {

namespace {

REALResolver gResolver = nullptr;
// Bumped by every new resolver; a cache filled under another one is stale.
unsigned gResolverGeneration = 0;

template <class Fn> class HostEntry {
public:
    explicit constexpr HostEntry(const char *name) : name_(name) {}
    // The entry's address, asked of the host while it is unknown.
    Fn address() {
        if (generation_ != gResolverGeneration) {
            cache_ = nullptr;
            generation_ = gResolverGeneration;
        }
        if (!cache_ && gResolver)
            cache_ = reinterpret_cast<Fn>(gResolver(name_));
        return cache_;
    }

private:
    const char *name_;
    Fn cache_ = nullptr;
    unsigned generation_ = 0;
};

HostEntry<plugin_entry::RegisterPluginVersion> eRegisterPluginVersion{"RegisterPluginVersion"};
HostEntry<plugin_entry::PluginRegisterClass> eRegisterClass{"PluginRegisterClass"};
HostEntry<plugin_entry::PluginRegisterClassExtension> eRegisterClassExtension{"PluginRegisterClassExtension"};
HostEntry<plugin_entry::PluginRegisterMethod> eRegisterMethod{"PluginRegisterMethod"};
HostEntry<plugin_entry::REALGetRBVersion> eGetRBVersion{"REALGetRBVersion"};
HostEntry<plugin_entry::REALBuildString> eBuildString{"REALBuildString"};
HostEntry<plugin_entry::REALBuildPictureFromPicHandle> eBuildPicture{"REALBuildPictureFromPicHandle"};
HostEntry<plugin_entry::REALFSSpecFromFolderItem> eFSSpec{"REALFSSpecFromFolderItem"};
HostEntry<plugin_entry::getMoviePlayerController> eController{"getMoviePlayerController"};
HostEntry<plugin_entry::getMovieMovie> eMovie{"getMovieMovie"};
HostEntry<plugin_entry::REALenterMovies> eEnterMovies{"REALenterMovies"};
HostEntry<plugin_entry::newMemoryBlock> eNewMemoryBlock{"newMemoryBlock"};
HostEntry<plugin_entry::memoryBlockGetPtr> eMemoryBlockGetPtr{"memoryBlockGetPtr"};
HostEntry<plugin_entry::memoryBlockGetSize> eMemoryBlockGetSize{"memoryBlockGetSize"};

// The three-field copies handed to older hosts; they live as long as the plug-in.
std::vector<std::unique_ptr<REALmethodDefinitionOld[]>> gOldMethodTables;

void registerWith(REALclassDefinition *record, void (*entry)(REALclassDefinition *)) {
    if (!entry)
        return;
    if (REALGetRBVersion() < 5.9 && record->methods && record->methodCount > 0) {
        auto old = std::make_unique<REALmethodDefinitionOld[]>(std::size_t(record->methodCount));
        for (std::intptr_t i = 0; i < record->methodCount; ++i)
            old[i] = {record->methods[i].function, record->methods[i].setterFunction,
                      record->methods[i].declaration};
        record->methods = reinterpret_cast<REALmethodDefinition *>(old.get());
        gOldMethodTables.push_back(std::move(old));
    }
    entry(record);
}

} // namespace

void SetResolver(REALResolver resolver) {
    gResolver = resolver;
    ++gResolverGeneration;
}

void RegisterPluginVersion(std::intptr_t version) {
    if (auto f = eRegisterPluginVersion.address())
        f(version);
}

void REALRegisterClass(REALclassDefinition *record) {
    registerWith(record, eRegisterClass.address());
}

void REALRegisterClassExtension(REALclassDefinition *record) {
    registerWith(record, eRegisterClassExtension.address());
}

void REALRegisterMethod(REALmethodDefinition *record) {
    if (auto f = eRegisterMethod.address())
        f(record);
}

double REALGetRBVersion() {
    auto f = eGetRBVersion.address();
    return f ? f() : 0.0;
}

REALstring REALBuildString(const void *bytes, std::intptr_t count) {
    auto f = eBuildString.address();
    return f ? f(static_cast<const char *>(bytes), count) : nullptr;
}

REALpicture REALBuildPictureFromPicHandle(PicHandle picture, bool passOwnership) {
    if (auto f = eBuildPicture.address())
        return f(picture, passOwnership);
    if (passOwnership && picture) {
        std::free(picture->pixels);
        std::free(picture);
    }
    return nullptr;
}

bool REALFSSpecFromFolderItem(FSSpec *spec, REALfolderItem item) {
    auto f = eFSSpec.address();
    return f ? f(spec, item) : false;
}

void *REALgetMoviePlayerController(REALmoviePlayer player) {
    auto f = eController.address();
    return f ? f(player) : nullptr;
}

void *REALgetMovieMovie(REALmovie movie) {
    auto f = eMovie.address();
    return f ? f(movie) : nullptr;
}

bool REALenterMovies() {
    auto f = eEnterMovies.address();
    return f ? f() : false;
}

REALmemoryBlock REALNewMemoryBlock(std::intptr_t size) {
    auto f = eNewMemoryBlock.address();
    return f ? f(size) : nullptr;
}

void *REALMemoryBlockGetPtr(REALmemoryBlock block) {
    auto f = eMemoryBlockGetPtr.address();
    return f ? f(block) : nullptr;
}

std::intptr_t REALMemoryBlockGetSize(REALmemoryBlock block) {
    auto f = eMemoryBlockGetSize.address();
    return f && block ? f(block) : -1;
}

} // namespace reelkit
