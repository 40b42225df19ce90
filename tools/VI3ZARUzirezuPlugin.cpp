/*
 * Turns a loaded plug-in into a table of typed function pointers and keeps one such table for the
 * whole process. Loading takes the lock, returns the kept table if there is one, and otherwise has
 * the host load the library and binds class by class and member by member. Binding is all or
 * nothing: one class or member that does not fit discards the table, so a caller that gets a table
 * need not test its pointers for null.
 */
#include "tools/VI3ZARUzirezuPlugin.h"

#include <mutex>

#include "platform/quicktime/Components.h"

namespace tools {

namespace {

constexpr const char *kPluginFile = "ReelKit.so";

// Binds one member into slot; false with error naming it when it does not bind.
template <class Fn>
bool bindInto(const fw::PluginHost &host, Fn *&slot, const char *className, const char *declaration,
              std::string &error) {
    // Fn is deduced from the slot's pointer type, so the signature asked of the host is the one
    // ReelKitMembers declares. A field's type and the declaration text passed for it must
    // therefore be changed together.
    slot = host.Bind<Fn>(className, declaration);
    if (!slot)
        error = std::string(kPluginFile) + " has no member " + className + "." + declaration;
    return slot != nullptr;
}

// A plug-in class whose constructor or destructor the host must run.
bool hasClass(const fw::PluginHost &host, const char *className, bool needConstructor, std::string &error) {
    const fw::PluginHost::RegisteredClass *c = host.FindClass(className);
    // The null test comes first because the later tests read through the class found.
    if (c && c->pluginClass && c->record && c->record->destructor &&
        (!needConstructor || c->record->constructor))
        return true;
    // The same message covers a class that is registered but lacks its destructor or a required
    // constructor.
    error = std::string(kPluginFile) + " has no class " + className;
    return false;
}

} // namespace

std::optional<ReelKitMembers> BindReelKit(const fw::PluginHost &host, std::string &error) {
    ReelKitMembers m;
    const char *const ac = "QTAtomContainerQRN";
    const char *const ci = "ComponentInstanceQRN";
    // The chain stops at the first failure, so error names the first misfit and later slots stay
    // null. ComponentInstanceQRN is checked without a constructor because its Constructor is bound
    // below as an ordinary member taking two strings. MovieExportDoUserDialog is bound twice, and
    // only the parameter list in the text tells the two forms apart.
    const bool ok =
        hasClass(host, ac, true, error) && hasClass(host, ci, false, error) &&
        bindInto(
            host, m.QTInsertChild, ac,
            "QTInsertChild(parentAtom As Integer, atomType As Integer, atomid As Integer, index As Integer, "
            "dataSize As Integer, data As MemoryBlock) As Integer",
            error) &&
        bindInto(host, m.QTNextChildAnyType, ac,
                 "QTNextChildAnyType(parentAtom As Integer, currentChild As Integer) As Integer", error) &&
        bindInto(host, m.QTGetAtomTypeAndID, ac,
                 "QTGetAtomTypeAndID(atom As Integer, typeOrID As Integer) As Integer", error) &&
        bindInto(host, m.QTGetAtomType, ac, "QTGetAtomType(atom As Integer) As Integer", error) &&
        bindInto(host, m.QTGetAtomID, ac, "QTGetAtomID(atom As Integer) As Integer", error) &&
        bindInto(host, m.QTGetAtomDataPtr, ac, "QTGetAtomDataPtr(atom As Integer) As MemoryBlock", error) &&
        bindInto(host, m.Constructor, ci, "Constructor(componentType As String, componentSubType As String)",
                 error) &&
        bindInto(host, m.MovieExportSetSettingsFromAtomContainer, ci,
                 "MovieExportSetSettingsFromAtomContainer(settings As QTAtomContainerQrn)", error) &&
        bindInto(host, m.MovieExportGetSettingsAsAtomContainer, ci,
                 "MovieExportGetSettingsAsAtomContainer(settings As QTAtomContainerQrn)", error) &&
        bindInto(host, m.MovieExportDoUserDialog, ci,
                 "MovieExportDoUserDialog(theMovie As Movie, onlyThisTrack As Integer, startTime As double, "
                 "duration As double) As Boolean",
                 error) &&
        bindInto(host, m.MovieExportDoUserDialogWhole, ci,
                 "MovieExportDoUserDialog(theMovie As Movie, onlyThisTrack As Integer) As Boolean", error) &&
        bindInto(
            host, m.ConvertFileToMovieFileQRN, "FolderItem",
            "ConvertFileToMovieFileQRN(outputFile As FolderItem, creator As String, scriptTag As Integer, "
            "flags As Integer, userComp As ComponentInstanceQRN) as Integer",
            error) &&
        bindInto(
            host, m.FlattenMovieDataQRN, "Movie",
            "FlattenMovieDataQRN(movieFlattenFlags As Integer, outputFile As FolderItem, creator As String, "
            "scriptTag As Integer, createMovieFileFlags As Integer) as Integer",
            error) &&
        bindInto(host, m.ConvertMovieToFileQRN, "Movie",
                 "ConvertMovieToFileQRN(outputFile As FolderItem, fileType As String, creator As String, "
                 "scriptTag As Integer, flags As Integer, userComp As ComponentInstanceQRN) as Integer",
                 error) &&
        bindInto(host, m.SetMovieActiveQRN, "Movie", "SetMovieActiveQRN(act As Boolean)", error);
    if (!ok)
        return std::nullopt;
    return m;
}

namespace {

// The bound members, loaded once (guarded by reelKitMutex).
std::mutex reelKitMutex;
// Empty until a bind succeeds. Callers receive a pointer into this object, not a copy.
std::optional<ReelKitMembers> reelKitMembers;

} // namespace

// The lock is held through loading and binding, so a second thread waits and then gets the
// finished table. The mutex is not recursive: nothing that runs during the load may call back into
// this function or ForgetReelKit.
const ReelKitMembers *LoadReelKit(std::string &error) {
    // Loaded and bound once; a failure is tried again by the next run.
    std::lock_guard lock(reelKitMutex);
    if (reelKitMembers)
        return &*reelKitMembers;
    fw::PluginHost &host = fw::PluginHost::Instance();
    // The host's "REALenterMovies" starts this movie toolbox.
    if (!host.HasEnterMoviesHook())
        host.SetEnterMoviesHook(&qt::EnterMovies);
    std::string why;
    if (!host.LoadFromProgramFolder(kPluginFile, &why)) {
        error = std::string(kPluginFile) + " cannot be loaded: " + why;
        return nullptr;
    }
    // A failed bind assigns an empty optional, which is what lets a later call try again; error
    // has then been filled by BindReelKit.
    reelKitMembers = BindReelKit(host, error);
    return reelKitMembers ? &*reelKitMembers : nullptr;
}

// Ends the life of the table that earlier LoadReelKit calls pointed to, so no caller may still be
// using such a pointer. The library itself is not unloaded here.
void ForgetReelKit() {
    std::lock_guard lock(reelKitMutex);
    reelKitMembers.reset();
}

} // namespace tools
