/*
 * Lets native plug-ins register classes, methods and properties with the program and exchange
 * reference-counted values with it. Load opens a library and calls its REALPluginMain with
 * ResolveEntry, through which the plug-in finds host functions by name; its registration calls
 * then come back through PluginHostEntries into the singleton's tables. The mutex is held during
 * that start-up while the registrations lock it again on the same thread, so it has to be
 * recursive. Values cross the boundary as opaque handles: framework values are HostValue objects,
 * plug-in objects have an ObjectHeader before their data, and strings carry their own count. Each
 * handle is balanced through RetainValue and ReleaseValue.
 */
#include "platform/framework/PluginHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/framework/WellKnownFolders.h"

namespace fw {

namespace {

// Framework values other than strings and plug-in objects: a count and a
// payload. The count is atomic (a value may be retained on one thread and
// released on another); the payload is set when the value is made.
struct HostValue {
    // Virtual because releaseHostValue deletes through the base, whatever the handle holds.
    virtual ~HostValue() = default;
    // Starts at one: the maker holds the first reference, which the Wrap functions hand to a Ref
    // through Adopt.
    std::atomic<long> refs = 1;
};
struct MovieValue : HostValue {
    std::shared_ptr<void> toolbox;
};
struct PlayerValue : HostValue {
    std::shared_ptr<void> toolbox;
};
struct FolderItemValue : HostValue {
    explicit FolderItemValue(FolderItem i) : item(std::move(i)) {}
    FolderItem item;
};
struct MemoryBlockValue : HostValue {
    MemoryBlockPtr block;
};
struct PictureValue : HostValue {
    PluginPicture picture;
};

template <class Value, class Handle> Value *valueOf(Handle handle) {
    // The handle is the address of the HostValue base, so it is turned back into that before the
    // downcast. Nothing checks the kind at run time: asking for the wrong Value type is undefined
    // behavior.
    return static_cast<Value *>(reinterpret_cast<HostValue *>(handle));
}
template <class Handle> Handle handleOf(HostValue *value) {
    // Takes a HostValue pointer so that a derived value is converted to its base before the type
    // is erased, which is what valueOf and the count functions expect.
    return reinterpret_cast<Handle>(value);
}
void retainHostValue(void *handle) {
    if (handle)
        static_cast<HostValue *>(handle)->refs.fetch_add(1, std::memory_order_relaxed);
}
void releaseHostValue(void *handle) {
    auto *value = static_cast<HostValue *>(handle);
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release order makes the other threads' earlier use of the value visible before it is
    // deleted.
    if (value && value->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete value;
}

// An object of a plug-in class: this header, then the instance data at
// kObjectDataOffset, the offset the host writes into the class record.
struct ObjectHeader {
    std::atomic<long> refs = 1;
    REALclassDefinition *record = nullptr;
};
// Rounds the header size up to the strictest ordinary alignment, so that the instance data may
// hold any ordinary type. With a 16-byte header and an alignment of 16 the result is 16; a 24-byte
// header would give (24 + 15) / 16 * 16 = 32.
constexpr std::size_t kObjectDataOffset = (sizeof(ObjectHeader) + alignof(std::max_align_t) - 1) /
                                          alignof(std::max_align_t) * alignof(std::max_align_t);

ObjectHeader *headerOf(REALobject object) {
    return reinterpret_cast<ObjectHeader *>(object);
}

bool sameName(std::string_view a, std::string_view b) {
    return EqualsIgnoringCase(a, b);
}

// A string's usage count is a field of the plug-in interface's record: it is
// counted atomically in place, keeping the record's layout.
std::atomic_ref<std::intptr_t> usageCount(REALstring text) {
    // While threads share the string, the count must be reached only through such references; a
    // plain access at the same time would be a data race.
    return std::atomic_ref<std::intptr_t>(text->mPrivateUsageCount);
}

} // namespace

// The host entries the plug-in looks up by name.
struct PluginHostEntries {
    static void RegisterPluginVersion(std::intptr_t version) {
        PluginHost &host = PluginHost::Instance();
        const std::lock_guard lock(host.mutex_);
        host.pluginVersion_ = version;
    }
    static void PluginRegisterClass(REALclassDefinition *record) {
        PluginHost::Instance().RegisterClass(record, false);
    }
    static void PluginRegisterClassExtension(REALclassDefinition *record) {
        PluginHost::Instance().RegisterClass(record, true);
    }
    static void PluginRegisterMethod(REALmethodDefinition *record) {
        PluginHost::Instance().RegisterGlobalMethod(record);
    }
    static double REALGetRBVersion() { return PluginHost::Instance().ReportedVersion(); }
    static REALstring REALBuildString(const char *bytes, std::intptr_t count) {
        // A null pointer is accepted only with a count of zero, which gives an empty string rather
        // than a null handle.
        if (count < 0 || (count > 0 && !bytes))
            return nullptr;
        StringRef s = PluginHost::NewString(std::string_view(bytes ? bytes : "", std::size_t(count)));
        REALstring result = s.get();
        // Raises the count to 2; the local reference takes it back to 1 when it goes out of scope.
        // Without this the plug-in would receive a freed string.
        RetainValue(result); // the caller owns the new string
        return result;
    }
    static REALpicture REALBuildPictureFromPicHandle(PicHandle handle, bool passOwnership) {
        if (!handle)
            return nullptr;
        auto *value = new PictureValue;
        // Widths and row lengths compared in std::size_t: a width above 2^29
        // would overflow four bytes a pixel in int.
        const bool sane = handle->width > 0 && handle->height > 0 && handle->pixels && handle->rowBytes > 0 &&
                          static_cast<std::size_t>(handle->rowBytes) >= std::size_t(handle->width) * 4 &&
                          std::size_t(handle->width) * 4 <= SIZE_MAX / std::size_t(handle->height);
        // Rows are copied one by one because the source may pad them: at width 3 and rowBytes 16,
        // 12 bytes are taken from each row and the copy is packed without gaps.
        if (sane) {
            value->picture.width = handle->width;
            value->picture.height = handle->height;
            value->picture.rgba.resize(std::size_t(handle->width) * handle->height * 4);
            for (int y = 0; y < handle->height; ++y)
                std::memcpy(value->picture.rgba.data() + std::size_t(y) * handle->width * 4,
                            handle->pixels + std::size_t(y) * handle->rowBytes,
                            std::size_t(handle->width) * 4);
        }
        // With passOwnership the pixels and the handle are freed even when the picture is refused,
        // so the caller must not free them after a null result. Both must come from malloc. A null
        // handle has already returned above.
        if (passOwnership) {
            std::free(handle->pixels);
            std::free(handle);
        }
        if (!sane) {
            delete value;
            return nullptr;
        }
        return handleOf<REALpicture>(value);
    }
    static bool REALFSSpecFromFolderItem(FSSpec *spec, REALfolderItem item) {
        if (!spec)
            return false;
        // Cleared before the other checks, so a failed call leaves an empty path rather than old
        // text.
        spec->path[0] = '\0';
        if (!item)
            return false;
        const std::string path = valueOf<FolderItemValue>(item)->item.POSIXPath();
        // A path as long as the array is refused too, since its terminating zero needs a byte;
        // nothing is cut short.
        if (path.size() >= sizeof spec->path)
            return false;
        std::memcpy(spec->path, path.c_str(), path.size() + 1);
        return true;
    }
    static void *getMoviePlayerController(REALmoviePlayer player) {
        // The pointer is borrowed: no reference is added, so the plug-in may use it only while
        // something else keeps the controller alive.
        return player ? valueOf<PlayerValue>(player)->toolbox.get() : nullptr;
    }
    static void *getMovieMovie(REALmovie movie) {
        return movie ? valueOf<MovieValue>(movie)->toolbox.get() : nullptr;
    }
    static bool REALenterMovies() {
        PluginHost &host = PluginHost::Instance();
        std::function<bool()> hook;
        {
            const std::lock_guard lock(host.mutex_);
            // The hook is copied so that it runs after this function has given up its lock, and so
            // that replacing it meanwhile cannot destroy the one being called.
            hook = host.enterMovies_;
        }
        return hook && hook();
    }
    static REALmemoryBlock newMemoryBlock(std::intptr_t size) {
        if (size < 0)
            return nullptr;
        MemoryBlockRef block = PluginHost::WrapMemoryBlock(std::make_shared<MemoryBlock>(std::size_t(size)));
        REALmemoryBlock result = block.get();
        // As in REALBuildString, this is the plug-in's own reference, which outlives the local
        // one.
        RetainValue(result);
        return result;
    }
    static void *memoryBlockGetPtr(REALmemoryBlock block) {
        // The address is that of the block's own bytes, so plug-in writes are seen by the program
        // at once. It goes stale when the block is resized or freed.
        return block ? valueOf<MemoryBlockValue>(block)->block->Data() : nullptr;
    }
    static std::intptr_t memoryBlockGetSize(REALmemoryBlock block) {
        // A null handle gives -1, which sets it apart from an empty block with size 0.
        return block ? std::intptr_t(valueOf<MemoryBlockValue>(block)->block->Size()) : -1;
    }
};

PluginHost &PluginHost::Instance() {
    // Made on the first call; the language guarantees a single initialization even when threads
    // arrive together.
    static PluginHost host;
    return host;
}

PluginHost::PluginHost() {
    auto add = [this](const char *name, auto function) {
        // The signature is lost here, so whoever looks the entry up must cast it back to exactly
        // the type of the function.
        entries_[name] = reinterpret_cast<void *>(function);
    };
    add("RegisterPluginVersion", &PluginHostEntries::RegisterPluginVersion);
    add("PluginRegisterClass", &PluginHostEntries::PluginRegisterClass);
    add("PluginRegisterClassExtension", &PluginHostEntries::PluginRegisterClassExtension);
    add("PluginRegisterMethod", &PluginHostEntries::PluginRegisterMethod);
    add("REALGetRBVersion", &PluginHostEntries::REALGetRBVersion);
    add("REALBuildString", &PluginHostEntries::REALBuildString);
    add("REALBuildPictureFromPicHandle", &PluginHostEntries::REALBuildPictureFromPicHandle);
    add("REALFSSpecFromFolderItem", &PluginHostEntries::REALFSSpecFromFolderItem);
    add("getMoviePlayerController", &PluginHostEntries::getMoviePlayerController);
    add("getMovieMovie", &PluginHostEntries::getMovieMovie);
    add("REALenterMovies", &PluginHostEntries::REALenterMovies);
    add("newMemoryBlock", &PluginHostEntries::newMemoryBlock);
    add("memoryBlockGetPtr", &PluginHostEntries::memoryBlockGetPtr);
    add("memoryBlockGetSize", &PluginHostEntries::memoryBlockGetSize);
    ResetRegistrations();
}

double PluginHost::ReportedVersion() const {
    const std::lock_guard lock(mutex_);
    return reportedVersion_;
}

std::intptr_t PluginHost::PluginVersion() const {
    const std::lock_guard lock(mutex_);
    return pluginVersion_;
}

void PluginHost::SetReportedVersion(double version) {
    const std::lock_guard lock(mutex_);
    reportedVersion_ = version;
}

void PluginHost::SetEnterMoviesHook(std::function<bool()> hook) {
    const std::lock_guard lock(mutex_);
    enterMovies_ = std::move(hook);
}

bool PluginHost::HasEnterMoviesHook() const {
    const std::lock_guard lock(mutex_);
    return static_cast<bool>(enterMovies_);
}

// Forgets what plug-ins registered but keeps the libraries loaded and the host entries in place.
// Clearing registered_ is what makes the next Load of a library run its main function again.
void PluginHost::ResetRegistrations() {
    const std::lock_guard lock(mutex_);
    classes_.clear();
    methods_.clear();
    properties_.clear();
    pluginVersion_ = 0;
    registered_.clear();
    // The framework's own classes have no record and are not marked as plug-in classes: they can
    // be extended, but NewObject refuses them.
    for (const char *name : {"Movie", "MoviePlayer", "FolderItem"})
        classes_.push_back({name, nullptr, false});
}

// The error text is written only on failure, and only when the caller passed a place for it.
bool PluginHost::Load(const std::string &libraryPath, std::string *error) {
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    // The load mutex: one load at a time, and the plug-in's start-up (its
    // registrations, the entries it looks up) before anything else reads them.
    const std::lock_guard lock(mutex_);
    // RTLD_NOW makes unresolved symbols fail here rather than in a later call; RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded afterwards.
    void *library = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = ::dlerror();
        return fail(why ? why : "cannot load " + libraryPath);
    }
    const auto contains = [library](const std::vector<void *> &list) {
        return std::find(list.begin(), list.end(), library) != list.end();
    };
    // dlopen returns the same handle for a library that is already loaded, so comparing pointers
    // recognizes it even when it was named by another path.
    const bool loadedBefore = contains(libraries_);
    if (loadedBefore) {
        ::dlclose(library); // the first load keeps it loaded
        if (contains(registered_))
            return true;
        // Loaded, but its registrations were forgotten since: it registers again.
    }
    auto main = reinterpret_cast<REALPluginMainProc>(::dlsym(library, "REALPluginMain"));
    if (!main) {
        // Only a first load still has its reference to give back; for a known library the extra
        // one was already closed above.
        if (!loadedBefore)
            ::dlclose(library);
        return fail(libraryPath + ": no REALPluginMain");
    }
    // The library stays loaded for the rest of the run: its classes' objects
    // and the addresses bound from it may live until the program ends.
    if (!loadedBefore)
        libraries_.push_back(library);
    // Entered before main runs, so a nested Load of the same library during start-up returns true
    // instead of starting it twice.
    registered_.push_back(library);
    main(&PluginHost::ResolveEntry);
    return true;
}

bool PluginHost::LoadFromProgramFolder(std::string_view fileName, std::string *error) {
    const auto program = SpecialFolder::ExecutableFile();
    const auto folder = program ? program->Parent() : std::nullopt;
    // The name is checked before Child uses it, and an unknown program folder fails the same way.
    if (!folder || !FolderItem::IsValidName(fileName)) {
        if (error)
            *error = "no program folder for " + std::string(fileName);
        return false;
    }
    return Load(folder->Child(fileName).POSIXPath(), error);
}

// A null address removes the entry; any other replaces an existing entry of that name. A plug-in
// that has already looked the name up keeps the address it got.
void PluginHost::SetEntry(const std::string &name, void *address) {
    const std::lock_guard lock(mutex_);
    if (address)
        entries_[name] = address;
    else
        entries_.erase(name);
}

void *PluginHost::Resolve(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second;
}

// Static, because plug-ins are given a plain function pointer that cannot carry the host object
// with it.
void *PluginHost::ResolveEntry(const char *name) {
    return name ? Instance().Resolve(name) : nullptr;
}

// The result points into classes_, so it must not be used after ResetRegistrations has cleared the
// list.
const PluginHost::RegisteredClass *PluginHost::FindClass(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    for (const RegisteredClass &c : classes_)
        if (sameName(c.name, name))
            return &c;
    return nullptr;
}

bool PluginHost::IsPluginClass(std::string_view name) const {
    const RegisteredClass *c = FindClass(name);
    return c && c->pluginClass;
}

// The static form of IsPluginClass, of the plain function type that plugin::MatchesDeclaration
// accepts for its class check.
bool PluginHost::isPluginClassName(std::string_view name) {
    return Instance().IsPluginClass(name);
}

plugin::ValueType PluginHost::selfTypeOf(std::string_view className) {
    return plugin::TypeOfName(className);
}

void PluginHost::RegisterClass(REALclassDefinition *record, bool extension) {
    if (!record || !record->name)
        return;
    const std::lock_guard lock(mutex_);
    const std::string name = record->name;
    if (extension) {
        if (!FindClass(name))
            return; // only classes the framework or a plug-in made can be extended
    } else {
        // The first class of a name wins, compared without regard to letter case. A negative
        // dataSize is refused here because NewObject adds it to an allocation size unchecked.
        if (FindClass(name) || record->dataSize < 0)
            return;
        // Tells the plug-in where an object's data begins; it must be the same offset that
        // NewObject and ObjectData use.
        record->forSystemUse = std::intptr_t(kObjectDataOffset);
        classes_.push_back({name, record, true});
    }
    // The reported version decides which record layout the method array is read with. The two are
    // indexed as different types, so the version has to be set before plug-ins that depend on it
    // are loaded.
    const bool oldLayout = reportedVersion_ < 5.9;
    for (std::intptr_t i = 0; record->methods && i < record->methodCount; ++i) {
        REALproc function;
        const char *declaration;
        if (oldLayout) {
            const auto *m = reinterpret_cast<const REALmethodDefinitionOld *>(record->methods) + i;
            function = m->function;
            declaration = m->declaration;
        } else {
            function = record->methods[i].function;
            declaration = record->methods[i].declaration;
        }
        // An incomplete record or a repeated declaration is passed over and the rest of the array
        // is still read, so the first registration of a method stays in force.
        if (!declaration || !function || findMethod(name, declaration))
            continue;
        methods_.push_back({name, declaration, function});
    }
    for (std::intptr_t i = 0; record->properties && i < record->propertyCount; ++i) {
        const REALproperty &p = record->properties[i];
        // A missing getter or setter does not keep a property out; its null pointer is stored as
        // it is.
        if (!p.name || !p.type || findProperty(name, p.name))
            continue;
        properties_.push_back({name, p.name, p.type, p.getter, p.setter, p.param});
    }
}

void PluginHost::RegisterGlobalMethod(const REALmethodDefinition *record) {
    const std::lock_guard lock(mutex_);
    // Global methods share the table with class methods and are told apart by an empty class name.
    if (!record || !record->function || !record->declaration || findMethod({}, record->declaration))
        return;
    methods_.push_back({{}, record->declaration, record->function});
}

const PluginHost::RegisteredMethod *PluginHost::findMethod(std::string_view className,
                                                           std::string_view declaration) const {
    const std::lock_guard lock(mutex_);
    // Both texts are compared byte for byte, unlike the class names in FindClass, so declarations
    // that differ only in blanks or letter case count as different methods.
    for (const RegisteredMethod &m : methods_)
        if (m.className == className && m.declaration == declaration)
            return &m;
    return nullptr;
}

const PluginHost::RegisteredProperty *PluginHost::findProperty(std::string_view className,
                                                               std::string_view name) const {
    const std::lock_guard lock(mutex_);
    for (const RegisteredProperty &p : properties_)
        if (p.className == className && p.name == name)
            return &p;
    return nullptr;
}

ObjectRef PluginHost::NewObject(std::string_view className) {
    const RegisteredClass *c = FindClass(className);
    // An unknown name or a framework class gives an empty reference instead of an object.
    if (!c || !c->pluginClass)
        return {};
    REALclassDefinition *record = c->record;
    void *memory = ::operator new(kObjectDataOffset + std::size_t(record->dataSize));
    // The instance data starts as zeros, so the plug-in's constructor finds null pointers and zero
    // counts in it.
    std::memset(memory, 0, kObjectDataOffset + std::size_t(record->dataSize));
    auto *header = new (memory) ObjectHeader;
    header->record = record;
    // Adopted before the constructor runs, so the object already has an owner when plug-in code
    // sees it.
    auto object = ObjectRef::Adopt(reinterpret_cast<REALobject>(header));
    if (record->constructor)
        record->constructor(object.get());
    return object;
}

void *PluginHost::ObjectData(REALobject object) {
    return object ? reinterpret_cast<char *>(object) + kObjectDataOffset : nullptr;
}

StringRef PluginHost::NewString(std::string_view bytes) {
    auto *s = new REALstringStruct{};
    s->mPrivateUsageCount = 1;
    // Two bytes more than the text: a length byte in front and a zero behind. "abc" is stored as
    // 3, a, b, c, 0, with an allocated length of 5 and a length of 3.
    s->mPrivateAllocLength = std::intptr_t(bytes.size() + 2);
    s->mPrivateLength = std::intptr_t(bytes.size());
    s->mPrivateStringData = new unsigned char[bytes.size() + 2];
    // One byte cannot hold more than 255, so for longer texts only mPrivateLength gives the true
    // length.
    s->mPrivateStringData[0] = static_cast<unsigned char>(std::min<std::size_t>(bytes.size(), 255));
    std::memcpy(s->mPrivateStringData + 1, bytes.data(), bytes.size());
    s->mPrivateStringData[bytes.size() + 1] = 0;
    return StringRef::Adopt(s);
}

std::string PluginHost::StringBytes(REALstring text) {
    if (!text || !text->mPrivateStringData || text->mPrivateLength <= 0)
        return {};
    // Skips the leading length byte and goes by the stored length, so zero bytes within the text
    // survive.
    return std::string(reinterpret_cast<const char *>(text->mPrivateStringData + 1),
                       std::size_t(text->mPrivateLength));
}

MemoryBlockRef PluginHost::WrapMemoryBlock(MemoryBlockPtr block) {
    // A null block gives an empty reference, so a handle made here always has a block behind it.
    if (!block)
        return {};
    auto *value = new MemoryBlockValue;
    value->block = std::move(block);
    return MemoryBlockRef::Adopt(handleOf<REALmemoryBlock>(value));
}

MemoryBlockPtr PluginHost::MemoryBlockOf(REALmemoryBlock block) {
    // Returns a share of the block, which therefore stays alive after the handle is released.
    return block ? valueOf<MemoryBlockValue>(block)->block : nullptr;
}

const PluginPicture *PluginHost::PictureOf(REALpicture picture) {
    // The picture still belongs to the handle; the pointer ends with the handle's last reference.
    return picture ? &valueOf<PictureValue>(picture)->picture : nullptr;
}

MovieRef PluginHost::WrapMovie(std::shared_ptr<void> toolboxMovie) {
    auto *value = new MovieValue;
    value->toolbox = std::move(toolboxMovie);
    return MovieRef::Adopt(handleOf<REALmovie>(value));
}

MoviePlayerRef PluginHost::WrapMoviePlayer(std::shared_ptr<void> toolboxController) {
    auto *value = new PlayerValue;
    value->toolbox = std::move(toolboxController);
    return MoviePlayerRef::Adopt(handleOf<REALmoviePlayer>(value));
}

std::shared_ptr<void> PluginHost::ToolboxMovieOf(REALmovie movie) {
    return movie ? valueOf<MovieValue>(movie)->toolbox : nullptr;
}

FolderItemRef PluginHost::WrapFolderItem(const FolderItem &item) {
    // The handle holds its own copy, so item need not outlive this call.
    return FolderItemRef::Adopt(handleOf<REALfolderItem>(new FolderItemValue(item)));
}

void RetainValue(REALobject object) {
    if (object)
        headerOf(object)->refs.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseValue(REALobject object) {
    ObjectHeader *header = headerOf(object);
    // A previous count above 1 means others still hold the object. The null test works on the
    // header because it has the same address as the object.
    if (!header || header->refs.fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    // The plug-in's destructor runs while the header and data are still intact, as it may need to
    // read them.
    if (header->record->destructor)
        header->record->destructor(object);
    // The header was built in place in raw memory, so it is destroyed by hand and the memory goes
    // back through operator delete, matching operator new in NewObject.
    header->~ObjectHeader();
    ::operator delete(static_cast<void *>(header));
}

void RetainValue(REALstring text) {
    if (text)
        usageCount(text).fetch_add(1, std::memory_order_relaxed);
}

void ReleaseValue(REALstring text) {
    if (!text || usageCount(text).fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    // The text was allocated separately from the record, as an array, and has to be freed first
    // while the record still points to it.
    delete[] text->mPrivateStringData;
    delete text;
}

void RetainValue(REALmemoryBlock v) {
    // This and the overloads below differ only in handle type: each of these handles is a
    // HostValue address, so one pair of functions counts them. A handle with another layout, such
    // as an object or string, needs its own overload.
    retainHostValue(reinterpret_cast<HostValue *>(v));
}
void ReleaseValue(REALmemoryBlock v) {
    releaseHostValue(reinterpret_cast<HostValue *>(v));
}
void RetainValue(REALpicture v) {
    retainHostValue(reinterpret_cast<HostValue *>(v));
}
void ReleaseValue(REALpicture v) {
    releaseHostValue(reinterpret_cast<HostValue *>(v));
}
void RetainValue(REALmovie v) {
    retainHostValue(reinterpret_cast<HostValue *>(v));
}
void ReleaseValue(REALmovie v) {
    releaseHostValue(reinterpret_cast<HostValue *>(v));
}
void RetainValue(REALmoviePlayer v) {
    retainHostValue(reinterpret_cast<HostValue *>(v));
}
void ReleaseValue(REALmoviePlayer v) {
    releaseHostValue(reinterpret_cast<HostValue *>(v));
}
void RetainValue(REALfolderItem v) {
    retainHostValue(reinterpret_cast<HostValue *>(v));
}
void ReleaseValue(REALfolderItem v) {
    releaseHostValue(reinterpret_cast<HostValue *>(v));
}

} // namespace fw
