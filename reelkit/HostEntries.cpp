/*
 * Keeps one table slot per host function and wraps each slot in a plain function that the rest of
 * the plug-in calls. A wrapper reads its slot, forwards the call if an address was found, and
 * otherwise returns a neutral value, so callers need no check of their own before calling.
 * ResolveHostEntries has to fill the table before the wrappers are of use. Class and extension
 * registration share registerWith, which asks the host's version first and may swap in a smaller
 * method table that has to outlive the call.
 */
#include "reelkit/HostEntries.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace reelkit {

namespace {

// Each entry's address is looked up once, by ResolveHostEntries inside
// REALPluginMain: the host runs that under its load mutex, before any member
// can be called. Afterwards the table is only read, from whichever threads
// call the plug-in's members at once, without a lock.
template <class Fn> class HostEntry {
public:
    // Keeps only the pointer, so the name must live as long as the entry; the string literals
    // below do.
    explicit constexpr HostEntry(const char *name) : name_(name) {}
    void resolve(REALResolver resolver) {
        // The cast checks nothing: Fn has to match the host function's real signature. With a null
        // resolver the slot is cleared, so no address from an earlier host lingers.
        address_ = resolver ? reinterpret_cast<Fn>(resolver(name_)) : nullptr;
    }
    // The entry's address; null when the host lacks it.
    Fn address() const { return address_; }

private:
    const char *name_;
    Fn address_ = nullptr; // written only by resolve (REALPluginMain)
};

// The quoted names are the lookup keys sent to the resolver. Some differ from the wrapper's own
// name (getMovieMovie against REALgetMovieMovie), so renaming a wrapper must leave the key alone.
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

// The three-field copies handed to older hosts; they live as long as the
// plug-in. Written only while registering (REALPluginMain).
std::vector<std::unique_ptr<REALmethodDefinitionOld[]>> gOldMethodTables;

void registerWith(REALclassDefinition *record, void (*entry)(REALclassDefinition *)) {
    if (!entry)
        return;
    // A host without the version entry reports 0.0 and therefore counts as older than 5.9. The
    // version slot must be resolved before any class is registered, or a newer host would get the
    // short layout.
    if (REALGetRBVersion() < 5.9 && record->methods && record->methodCount > 0) {
        auto old = std::make_unique<REALmethodDefinitionOld[]>(std::size_t(record->methodCount));
        for (std::intptr_t i = 0; i < record->methodCount; ++i)
            old[i] = {record->methods[i].function, record->methods[i].setterFunction,
                      record->methods[i].declaration};
        // An older host steps through the array by the size of the three-field record, hence the
        // cast. After this the record no longer points to full definitions, so it must not go
        // through this conversion a second time.
        record->methods = reinterpret_cast<REALmethodDefinition *>(old.get());
        // Moving the owner leaves the array where it is, and so does growth of the vector, so the
        // pointer just stored in the record stays valid.
        gOldMethodTables.push_back(std::move(old));
    }
    entry(record);
}

} // namespace

void ResolveHostEntries(REALResolver resolver) {
    // Each slot of the table needs its line here. One left out stays null, and its wrapper then
    // behaves as if the host lacked the entry.
    eRegisterPluginVersion.resolve(resolver);
    eRegisterClass.resolve(resolver);
    eRegisterClassExtension.resolve(resolver);
    eRegisterMethod.resolve(resolver);
    eGetRBVersion.resolve(resolver);
    eBuildString.resolve(resolver);
    eBuildPicture.resolve(resolver);
    eFSSpec.resolve(resolver);
    eController.resolve(resolver);
    eMovie.resolve(resolver);
    eEnterMovies.resolve(resolver);
    eNewMemoryBlock.resolve(resolver);
    eMemoryBlockGetPtr.resolve(resolver);
    eMemoryBlockGetSize.resolve(resolver);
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
    // Without the entry nobody else would take the picture, so it is released here, pixels before
    // the structure that points to them. Both blocks must come from malloc, as PictureOf's do.
    // Without passOwnership the caller keeps it.
    if (passOwnership && picture) {
        std::free(picture->pixels);
        std::free(picture);
    }
    return nullptr;
}

bool REALFSSpecFromFolderItem(FSSpec *spec, REALfolderItem item) {
    auto f = eFSSpec.address();
    // When the entry is missing, spec is left untouched; PathOf relies on this by emptying the
    // path beforehand.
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
    // Nil is caught here and not sent to the host. The answer is -1 because 0 would look like an
    // empty block.
    return f && block ? f(block) : -1;
}

} // namespace reelkit
