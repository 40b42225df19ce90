#pragma once
// The framework's plug-in host: loads a plug-in library, hands it the host
// entries through a resolver, keeps the classes, extension methods and global
// methods it registers, and lets the program bind a member by its class name
// and full declaration text. A binding checks the declaration against the C++
// function type the caller asks for before it casts the registered address;
// two members that differ only in their result type are two entries.
//
// One host serves the process (plug-in entries are plain functions).
//
// Threads: the plug-in's members are called from several threads at once (the
// worker of each window runs its own QuickTime tool steps), and so are the host
// entries they use. The registries, the entry table, the versions and the
// start-up hook are guarded by mutex_, which Load holds while the plug-in
// registers (REALPluginMain runs under it, so what a plug-in sets up there is
// seen by every later caller); registries only grow, so what FindClass and the
// bindings hand out stays valid (ResetRegistrations, for tests, must not run
// while members are in use). The framework values' reference counts are
// atomic; a value itself is not locked: one value is used by one thread at a
// time, as the tools do.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/framework/FolderItem.h"
#include "platform/framework/MemoryBlock.h"
#include "platform/framework/PluginDeclaration.h"
#include "platform/framework/PluginRecords.h"

namespace fw {

// An owning reference to a framework value handed to or received from a
// plug-in (the plug-in's own objects, strings, memory blocks, pictures, and
// the framework's movies, players and folder items). Copying shares it.
template <class Handle> class HostRef {
public:
    HostRef() = default;
    // Takes over a reference the caller owns (a plug-in's new result).
    static HostRef Adopt(Handle handle) {
        HostRef r;
        r.handle_ = handle;
        return r;
    }
    HostRef(const HostRef &other) : handle_(other.handle_) { retain(); }
    HostRef(HostRef &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    HostRef &operator=(HostRef other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~HostRef() { release(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    void retain();
    void release();
    Handle handle_ = nullptr;
};

using ObjectRef = HostRef<REALobject>;
using StringRef = HostRef<REALstring>;
using MemoryBlockRef = HostRef<REALmemoryBlock>;
using PictureRef = HostRef<REALpicture>;
using MovieRef = HostRef<REALmovie>;
using MoviePlayerRef = HostRef<REALmoviePlayer>;
using FolderItemRef = HostRef<REALfolderItem>;

// A picture a plug-in handed over: RGBA pixels, four bytes each, row by row.
struct PluginPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

class PluginHost {
public:
    // The host of this process.
    static PluginHost &Instance();

    // Loads the plug-in library at path and runs its REALPluginMain. On
    // failure gives false and, when error is given, the reason.
    bool Load(const std::string &libraryPath, std::string *error = nullptr);
    // Loads the library of that name from the folder of the running program.
    bool LoadFromProgramFolder(std::string_view fileName, std::string *error = nullptr);

    // Host entries: the built-in ones are always there; SetEntry adds or
    // replaces one (null removes it). Resolve is what the plug-in's resolver asks.
    void SetEntry(const std::string &name, void *address);
    void *Resolve(std::string_view name) const;
    // The C resolver handed to REALPluginMain.
    static void *ResolveEntry(const char *name);

    // The version "REALGetRBVersion" reports; hosts below 5.9 receive the
    // older three-field method records.
    double ReportedVersion() const;
    // What the plug-in gave "RegisterPluginVersion", 0 before that.
    std::intptr_t PluginVersion() const;

    // What "REALenterMovies" runs (the movie toolbox's start-up); without a
    // hook the entry answers false.
    void SetEnterMoviesHook(std::function<bool()> hook);
    bool HasEnterMoviesHook() const;

    // Registries. Keys are "Class.declaration" for methods, "Class.name" for
    // properties and the bare declaration for global methods, exactly as
    // registered. Class names are found without regard to letter case.
    struct RegisteredClass {
        std::string name;
        REALclassDefinition *record = nullptr; // null for the framework's own classes
        bool pluginClass = false;
    };
    struct RegisteredMethod {
        std::string className; // empty for a global method
        std::string declaration;
        REALproc function = nullptr;
    };
    struct RegisteredProperty {
        std::string className;
        std::string name;
        std::string type;
        REALproc getter = nullptr;
        REALproc setter = nullptr;
        std::intptr_t param = 0;
    };
    const RegisteredClass *FindClass(std::string_view name) const;
    bool IsPluginClass(std::string_view name) const;
    // For tests: read while no plug-in is being loaded.
    const std::deque<RegisteredMethod> &Methods() const { return methods_; }
    const std::deque<RegisteredProperty> &Properties() const { return properties_; }

    // A member as Fn (a function type such as std::int32_t(REALmovie, bool)),
    // or null when no member has that class and declaration or the
    // declaration does not fit Fn. Methods take their receiver first.
    template <class Fn> Fn *Bind(std::string_view className, std::string_view declaration) const {
        const RegisteredMethod *m = findMethod(className, declaration);
        if (!m || !fits<Fn *>(selfTypeOf(className), declaration))
            return nullptr;
        return reinterpret_cast<Fn *>(m->function);
    }
    template <class Fn> Fn *BindGlobal(std::string_view declaration) const {
        const RegisteredMethod *m = findMethod({}, declaration);
        if (!m || !fits<Fn *>(plugin::ValueType::None, declaration))
            return nullptr;
        return reinterpret_cast<Fn *>(m->function);
    }
    // A property's value through its getter; none when the class has no such
    // property or its type does not fit T.
    template <class T, class Self>
    std::optional<T> GetProperty(std::string_view className, std::string_view name, Self self) const {
        using Getter = T (*)(Self, std::intptr_t);
        const RegisteredProperty *p = findProperty(className, name);
        if (!p || !p->getter || !plugin::MatchesGetter<Getter>(selfTypeOf(className), p->type))
            return std::nullopt;
        return reinterpret_cast<Getter>(p->getter)(self, p->param);
    }
    // Sets a property through its setter; false for a read-only property or
    // one that does not exist or fit T.
    template <class T, class Self>
    bool SetProperty(std::string_view className, std::string_view name, Self self, T value) const {
        using Setter = void (*)(Self, std::intptr_t, T);
        const RegisteredProperty *p = findProperty(className, name);
        if (!p || !p->setter || !plugin::MatchesSetter<Setter>(selfTypeOf(className), p->type))
            return false;
        reinterpret_cast<Setter>(p->setter)(self, p->param, value);
        return true;
    }

    // Framework values for the plug-in.
    // A new object of a plug-in class, its constructor run; empty for an unknown class.
    ObjectRef NewObject(std::string_view className);
    // The instance data of an object of a plug-in class.
    static void *ObjectData(REALobject object);
    static StringRef NewString(std::string_view bytes);
    static std::string StringBytes(REALstring text);
    static MemoryBlockRef WrapMemoryBlock(MemoryBlockPtr block);
    static MemoryBlockPtr MemoryBlockOf(REALmemoryBlock block);
    static const PluginPicture *PictureOf(REALpicture picture);
    // A framework Movie or MoviePlayer behind which stands the toolbox's
    // movie or movie controller (held as long as the value lives; null for
    // one without). "getMovieMovie" and "getMoviePlayerController" give
    // toolbox.get().
    static MovieRef WrapMovie(std::shared_ptr<void> toolboxMovie);
    static MoviePlayerRef WrapMoviePlayer(std::shared_ptr<void> toolboxController);
    static std::shared_ptr<void> ToolboxMovieOf(REALmovie movie);
    static FolderItemRef WrapFolderItem(const FolderItem &item);

    // Registration, as the entries of the same names do (public for the entries).
    void RegisterClass(REALclassDefinition *record, bool extension);
    void RegisterGlobalMethod(const REALmethodDefinition *record);

    // Tests: the version to report, and forgetting every registration (the
    // libraries stay loaded; loading one again registers it again).
    void SetReportedVersion(double version);
    void ResetRegistrations();

private:
    PluginHost();
    friend struct PluginHostEntries;

    static plugin::ValueType selfTypeOf(std::string_view className);
    template <class Fn> bool fits(plugin::ValueType self, std::string_view declaration) const {
        return plugin::MatchesDeclaration<Fn>(self, declaration, &PluginHost::isPluginClassName);
    }
    static bool isPluginClassName(std::string_view name);
    const RegisteredMethod *findMethod(std::string_view className, std::string_view declaration) const;
    const RegisteredProperty *findProperty(std::string_view className, std::string_view name) const;

    // Recursive: the plug-in calls the entries (which lock) while Load holds it.
    mutable std::recursive_mutex mutex_;
    std::map<std::string, void *, std::less<>> entries_; // guarded by mutex_
    std::deque<RegisteredClass> classes_;                // guarded by mutex_; only grows
    std::deque<RegisteredMethod> methods_;               // guarded by mutex_; only grows
    std::deque<RegisteredProperty> properties_;          // guarded by mutex_; only grows
    std::vector<void *> libraries_;                      // guarded by mutex_; loaded, each kept loaded once
    std::vector<void *> registered_;    // guarded by mutex_; those whose registrations are held
    double reportedVersion_ = 2008.0;   // guarded by mutex_
    std::intptr_t pluginVersion_ = 0;   // guarded by mutex_
    std::function<bool()> enterMovies_; // guarded by mutex_ (called outside it)
};

// Reference counting of the framework values (HostRef uses these).
void RetainValue(REALobject);
void ReleaseValue(REALobject);
void RetainValue(REALstring);
void ReleaseValue(REALstring);
void RetainValue(REALmemoryBlock);
void ReleaseValue(REALmemoryBlock);
void RetainValue(REALpicture);
void ReleaseValue(REALpicture);
void RetainValue(REALmovie);
void ReleaseValue(REALmovie);
void RetainValue(REALmoviePlayer);
void ReleaseValue(REALmoviePlayer);
void RetainValue(REALfolderItem);
void ReleaseValue(REALfolderItem);

template <class Handle> void HostRef<Handle>::retain() {
    if (handle_)
        RetainValue(handle_);
}
template <class Handle> void HostRef<Handle>::release() {
    if (handle_)
        ReleaseValue(std::exchange(handle_, nullptr));
}

} // namespace fw
