// The plug-in's entry point and the records it registers. Each record's
// declaration is checked at compile time against the C++ type of its function.
#include "platform/framework/PluginDeclaration.h"
#include "reelkit/Classes.h"
#include "reelkit/HostEntries.h"
#include "reelkit/Members.h"

namespace reelkit {

namespace {

using fw::plugin::ValueType;

// Builds one method record. The cast to REALproc throws the function's type away, so the compiler
// could not notice a wrong parameter afterwards; the static_assert in the lambda compares that
// type with the declaration text first and stops the build on a mismatch, showing the declaration.
// The lambda returns nothing and the comma operator drops it, so only the pointer reaches the
// record. decl must be a string literal, since static_assert takes it as its message, and fn must
// not be overloaded, or &fn would be ambiguous.
#define RK_METHOD(self, fn, decl)                                                                            \
    REALmethodDefinition {                                                                                   \
        ([] { static_assert(fw::plugin::MatchesDeclaration<decltype(&fn)>(self, decl), decl); }(),           \
         reinterpret_cast<REALproc>(&fn)),                                                                   \
            nullptr, decl, 0                                                                                 \
    }

// Builds one property record. Getter and setter are both checked against the same type text before
// their casts, so the two cannot disagree on the property's type; a mismatch stops the build and
// shows the property's name. The fields are filled by position, so their order must follow
// REALproperty.
#define RK_PROPERTY(self, name, type, getter, setter)                                                        \
    REALproperty {                                                                                           \
        nullptr, name, type, 0,                                                                              \
            (                                                                                                \
                [] {                                                                                         \
                    static_assert(fw::plugin::MatchesGetter<decltype(&getter)>(self, type), name);           \
                    static_assert(fw::plugin::MatchesSetter<decltype(&setter)>(self, type), name);           \
                }(),                                                                                         \
                reinterpret_cast<REALproc>(&getter)),                                                        \
            reinterpret_cast<REALproc>(&setter), 0, nullptr, 0, nullptr                                      \
    }

// The same record with a null in the setter's place, so there is only a getter to check. Use it
// where the value cannot be assigned, as for a movie's duration.
#define RK_READONLY_PROPERTY(self, name, type, getter)                                                       \
    REALproperty {                                                                                           \
        nullptr, name, type, 0,                                                                              \
            ([] { static_assert(fw::plugin::MatchesGetter<decltype(&getter)>(self, type), name); }(),        \
             reinterpret_cast<REALproc>(&getter)),                                                           \
            nullptr, 0, nullptr, 0, nullptr                                                                  \
    }

// These name the kind of object a function gets as self, for the compile-time checks only; they do
// not end up in the records. kObject serves the two classes the plug-in defines itself, and the
// next three serve the host classes it extends.
constexpr ValueType kObject = ValueType::Object;
constexpr ValueType kFolderItem = ValueType::FolderItem;
constexpr ValueType kPlayer = ValueType::MoviePlayer;
constexpr ValueType kMovie = ValueType::Movie;
// For a function that belongs to no object, such as QrnEnterMovies, which takes no parameters.
constexpr ValueType kGlobal = ValueType::None;

// The declaration text is what a host program sees: names, parameter types and result. Changing a
// name here breaks the programs that call it, even when the C++ function stays the same. The table
// is not const because the class record holds a plain pointer to it.
REALmethodDefinition RbQTAtomContainerMethods[] = {
    RK_METHOD(
        kObject, QrnRbAc_QTInsertChild,
        "QTInsertChild(parentAtom As Integer, atomType As Integer, atomid As Integer, index As Integer, "
        "dataSize As Integer, data As MemoryBlock) As Integer"),
    RK_METHOD(kObject, QrnRbAc_QTNextChildAnyType,
              "QTNextChildAnyType(parentAtom As Integer, currentChild As Integer) As Integer"),
    RK_METHOD(kObject, QrnRbAc_QTGetAtomTypeAndID,
              "QTGetAtomTypeAndID(atom As Integer, typeOrID As Integer) As Integer"),
    RK_METHOD(kObject, QrnRbAc_QTGetAtomType, "QTGetAtomType(atom As Integer) As Integer"),
    RK_METHOD(kObject, QrnRbAc_QTGetAtomID, "QTGetAtomID(atom As Integer) As Integer"),
    RK_METHOD(kObject, QrnRbAc_QTGetAtomDataPtr, "QTGetAtomDataPtr(atom As Integer) As MemoryBlock"),
};

// Constructor is an ordinary entry with two strings, apart from the constructor field of the class
// record, which stays null for this class. MovieExportDoUserDialog appears twice with different
// parameters; the shorter form needs a C++ function of its own name, since the macro takes the
// address of one function.
REALmethodDefinition RbComponentInstanceMethods[] = {
    RK_METHOD(kObject, QrnRbCI_Constructor,
              "Constructor(componentType As String, componentSubType As String)"),
    RK_METHOD(kObject, QrnRbCI_MovieExportSetSettingsFromAtomContainer,
              "MovieExportSetSettingsFromAtomContainer(settings As QTAtomContainerQrn)"),
    RK_METHOD(kObject, QrnRbCI_MovieExportGetSettingsAsAtomContainer,
              "MovieExportGetSettingsAsAtomContainer(settings As QTAtomContainerQrn)"),
    RK_METHOD(kObject, QrnRbCI_MovieExportDoUserDialog,
              "MovieExportDoUserDialog(theMovie As Movie, onlyThisTrack As Integer, startTime As double, "
              "duration As double) As Boolean"),
    RK_METHOD(kObject, QrnRbCI_MovieExportDoUserDialog2,
              "MovieExportDoUserDialog(theMovie As Movie, onlyThisTrack As Integer) As Boolean"),
};

// These are added to the host's FolderItem, so the functions get a folder item as self.
// FlattenMovieDataQRN is also declared for Movie, with other parameters; the two lead to different
// functions. The methods here return an Integer.
REALmethodDefinition folderItemMethods[] = {
    RK_METHOD(kFolderItem, QrnSaveAsMovie, "SaveAsMovieQRN( m As Movie ) as Integer"),
    RK_METHOD(kFolderItem, QrnUpdateResource, "UpdateMovieResourceQRN( m As Movie ) as Integer"),
    RK_METHOD(kFolderItem, QrnFlattenQrnMovieData, "FlattenMovieDataQRN( m As Movie ) as Integer"),
    RK_METHOD(kFolderItem, QrnConvertFileToMovieFile1,
              "ConvertFileToMovieFileQRN(outputFile As FolderItem, creator As String, scriptTag As Integer, "
              "flags As Integer, userComp As ComponentInstanceQRN) as Integer"),
};

// The functions are those of PlayerMembers.cpp. CutQRN, CopyQRN and PasteQRN declare a flag that
// their functions ignore; taking it out of the text alone would no longer match the C++ parameter
// and would stop the build. A declaration without "as" at its end stands for a function that
// returns nothing, such as playerMCUndo.
REALmethodDefinition playerMethods[] = {
    RK_METHOD(kPlayer, playerMovieChenged, "MovieChengedQRN"),
    RK_METHOD(kPlayer, playerEnableEditing, "EnableEditingQRN( ed as Boolean )"),
    RK_METHOD(kPlayer, playerGetVolume, "GetVolumeQRN as integer"),
    RK_METHOD(kPlayer, playerSetVolume, "SetVolumeQRN( vol as integer )"),
    RK_METHOD(kPlayer, playerStep, "StepQRN( s as integer )"),
    RK_METHOD(kPlayer, playerSetSelectionRange,
              "SetSelectionRangeQRN( start as double, duration as double )"),
    RK_METHOD(kPlayer, playerSetGrowBoxBounds, "SetGrowBoxBoundsQRN"),
    RK_METHOD(kPlayer, playerGetKeysEnabled, "GetKeysEnabledQRN as Boolean"),
    RK_METHOD(kPlayer, playerSetKeysEnabled, "SetKeysEnabledQRN( keys as Boolean )"),
    RK_METHOD(kPlayer, playerGetPlaySelection, "GetPlaySelectionQRN as Boolean"),
    RK_METHOD(kPlayer, playerSetPlaySelection, "SetPlaySelectionQRN( play as Boolean )"),
    RK_METHOD(kPlayer, playerMCUndo, "UndoQRN"),
    RK_METHOD(kPlayer, playerMCCut, "CutQRN( flag as integer )"),
    RK_METHOD(kPlayer, playerMCCopy, "CopyQRN( flag as integer )"),
    RK_METHOD(kPlayer, playerMCPaste, "PasteQRN( flag as integer )"),
    RK_METHOD(kPlayer, playerMCClear, "ClearQRN"),
    RK_METHOD(kPlayer, playerMCGetControllerInfo, "GetControllerInfoQRN as integer"),
    RK_METHOD(kPlayer, playerGetMovieCurrentPicture, "GetMovieCurrentPictureQRN as Picture"),
    RK_METHOD(kPlayer, playerMcDoAction, "DoActionQRN( action As Integer, param As MemoryBlock)"),
};

// The second text of an entry is the type that both accessors are checked against: Double for the
// position in seconds, Boolean for the two loop switches.
REALproperty playerProperties[] = {
    RK_PROPERTY(kPlayer, "PositionQRN", "Double", playerGetPosition, playerSetPosition),
    RK_PROPERTY(kPlayer, "LoopingQRN", "Boolean", playerGetLooping, playerSetLooping),
    RK_PROPERTY(kPlayer, "PalindromeQRN", "Boolean", playerGetPalindrome, playerSetPalindrome),
};

// These are added to the host's Movie. Tracks are named by an Integer parameter, and the times in
// seconds travel as Double. Where a declaration takes a ComponentInstanceQRN, it means the class
// registered from this same file, so the name in the text and the name in that class record must
// stay the same.
REALmethodDefinition movieMethods[] = {
    RK_METHOD(kMovie, movieGetMovieCreationTime, "GetMovieCreationTimeQRN As Double"),
    RK_METHOD(kMovie, movieGetMovieModificationTime, "GetMovieModificationTimeQRN As Double"),
    RK_METHOD(kMovie, movieGoToBeginningOfMovie, "GoToBeginningOfMovieQRN"),
    RK_METHOD(kMovie, movieGoToEndOfMovie, "GoToEndOfMovieQRN"),
    RK_METHOD(kMovie, movieGetMoviePosterTime, "GetMoviePosterTimeQRN as double"),
    RK_METHOD(kMovie, movieSetMoviePosterTime, "SetMoviePosterTimeQRN( poster as double )"),
    RK_METHOD(kMovie, movieSetMovieSelection, "SetMovieSelectionQRN(start as double, duration as double)"),
    RK_METHOD(kMovie, movieGetMovieRate, "GetMovieRateQRN as double"),
    RK_METHOD(kMovie, movieSetMovieRate, "SetMovieRateQRN(rate as double)"),
    RK_METHOD(kMovie, movieGetMoviePreferredRate, "GetMoviePreferredRateQRN as double"),
    RK_METHOD(kMovie, movieSetMoviePreferredRate, "SetMoviePreferredRateQRN(rate as double)"),
    RK_METHOD(kMovie, movieSetMovieBox,
              "SetMovieBoxQRN( left as integer, top as integer, widht as integer, height as integer )"),
    RK_METHOD(kMovie, movieGetMoviePict, "GetMoviePictQRN( t as double ) as Picture"),
    RK_METHOD(kMovie, moviePutMovieOnScrap, "PutMovieOnScrapQRN( flag as integer ) as integer"),
    RK_METHOD(kMovie, movieGetMoviePreferredVolume, "GetMoviePreferredVolumeQRN As Integer"),
    RK_METHOD(kMovie, movieSetMoviePreferredVolume, "SetMoviePreferredVolumeQRN( volume As Integer)"),
    RK_METHOD(kMovie, movieGetMoviePreferredVolume, "GetMovieVolumeQRN As Integer"),
    RK_METHOD(kMovie, movieSetMoviePreferredVolume, "SetMovieVolumeQRN( volume As Integer)"),
    RK_METHOD(kMovie, movieGetMovieTrackCount, "GetMovieTrackCountQRN As Integer"),
    RK_METHOD(kMovie, movieGetTrackVolume, "GetTrackVolumeQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieSetTrackVolume, "SetTrackVolumeQRN( track As Integer, volume As Integer)"),
    RK_METHOD(kMovie, movieGetTrackCreationTime, "GetTrackCreationTimeQRN(track As Integer) As Double"),
    RK_METHOD(kMovie, movieGetTrackModificationTime,
              "GetTrackModificationTimeQRN(track As Integer) As Double"),
    RK_METHOD(kMovie, movieGetTrackEnabled, "GetTrackEnabledQRN(track As Integer) As Boolean"),
    RK_METHOD(kMovie, movieSetTrackEnabled, "SetTrackEnabledQRN( track As Integer, b As Boolean)"),
    RK_METHOD(kMovie, movieGetTrackUsage, "GetTrackEnabledQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieSetTrackUsage, "SetTrackUsageQRN( track As Integer, Usage As Integer)"),
    RK_METHOD(kMovie, movieGetTrackDuration, "GetTrackDurationQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieGetTrackOffset, "GetTrackOffsetQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieSetTrackOffset, "SetTrackOffsetQRN( track As Integer, Offset As Integer)"),
    RK_METHOD(kMovie, movieGetTrackLayer, "GetTrackLayerQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieSetTrackLayer, "SetTrackLayerQRN( track As Integer, Layer As Integer)"),
    RK_METHOD(kMovie, movieMovieTrackMediaType, "GetMovieTrackMediaTypeQRN(track As Integer) As String"),
    RK_METHOD(kMovie, movieGetMediaCreationTime, "GetMediaCreationTimeQRN(track As Integer) As Double"),
    RK_METHOD(kMovie, movieGetMediaModificationTime,
              "GetMediaModificationTimeQRN(track As Integer) As Double"),
    RK_METHOD(kMovie, movieSetMediaTimeScale, "SetMediaTimeScaleQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieGetMediaDuration, "GetMediaDurationQRN(track As Integer) As Double"),
    RK_METHOD(kMovie, movieMediaGetEffectiveVolume,
              "MediaGetEffectiveVolumeQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieMediaGSetVolume, "MediaGSetVolumeQRN( track As Integer, volume As Integer)"),
    RK_METHOD(kMovie, movieMediaGetSoundBass, "MediaGetSoundBassQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieMediaSetSoundBass, "MediaSetSoundBassQRN( track As Integer, bass As Integer)"),
    RK_METHOD(kMovie, movieMediaGetSoundTreble, "MediaGetSoundTrebleQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieMediaSetSoundTreble, "MediaSetSoundTrebleQRN( track As Integer, bass As Integer)"),
    RK_METHOD(kMovie, movieMediaGetSoundBalance, "MediaGetSoundBalanceQRN(track As Integer) As Integer"),
    RK_METHOD(kMovie, movieMediaSetSoundBalance,
              "MediaSetSoundBalanceQRN( track As Integer, balance As Integer)"),
    RK_METHOD(
        kMovie, QrnFlattenQrnMovieData2,
        "FlattenMovieDataQRN(movieFlattenFlags As Integer, outputFile As FolderItem, creator As String, "
        "scriptTag As Integer, createMovieFileFlags As Integer) as Integer"),
    RK_METHOD(kMovie, QrnConvertMovieToFile1,
              "ConvertMovieToFileQRN(outputFile As FolderItem, fileType As String, creator As String, "
              "scriptTag As Integer, flags As Integer, userComp As ComponentInstanceQRN) as Integer"),
    RK_METHOD(kMovie, QrnSetMovieActive, "SetMovieActiveQRN(act As Boolean)"),
};

// Only the position can be assigned; duration and end of movie can be read but not set.
REALproperty movieProperties[] = {
    RK_PROPERTY(kMovie, "PositionQRN", "Double", moviePositionGetter, moviePositionSetter),
    RK_READONLY_PROPERTY(kMovie, "DurationQRN", "Double", movieDurationGetter),
    RK_READONLY_PROPERTY(kMovie, "EofQRN", "Boolean", movieEOFGetter),
};

// A single record and not a table, because it is registered on its own as a method outside any
// class.
REALmethodDefinition QrnEnterMoviesDefine =
    RK_METHOD(kGlobal, QrnEnterMovies, "REALenterMoviesQRN as Integer");

// Takes the array by reference and reads its length from the type, so an entry added to a table is
// counted without further work: playerProperties gives 3. A plain pointer does not compile, which
// keeps a wrong count out of the records.
template <class T, std::size_t N> constexpr std::intptr_t countOf(T (&)[N]) {
    return std::intptr_t(N);
}

// A class or extension record as registered: every field not named here is 0.
REALclassDefinition classRecord(const char *name, std::intptr_t dataSize, void (*constructor)(REALobject),
                                void (*destructor)(REALobject), REALmethodDefinition *methods,
                                std::intptr_t methodCount, REALproperty *properties,
                                std::intptr_t propertyCount) {
    // The empty braces zero the whole record first, so a field that is not set below holds 0 and
    // not leftover memory.
    REALclassDefinition r{};
    // The same constant that REALPluginMain passes to RegisterPluginVersion, so the records and
    // the plug-in name one interface version.
    r.version = kPluginInterfaceVersion;
    r.name = name;
    r.dataSize = dataSize;
    r.constructor = constructor;
    r.destructor = destructor;
    // Only the address is stored, with the count beside it. The tables therefore live at namespace
    // scope and outlast the call.
    r.methods = methods;
    r.methodCount = methodCount;
    r.properties = properties;
    r.propertyCount = propertyCount;
    return r;
}

// Kept at namespace scope because PluginEntry gives the host their addresses; as local variables
// they would be gone once it returned.
REALclassDefinition folderItemExtension;
REALclassDefinition playerExtension;
REALclassDefinition movieExtension;

// Fills the records first and registers them afterwards, since registering passes their addresses
// to the host. REALPluginMain calls it last, once the host's entries have been resolved.
void PluginEntry() {
    // The records are filled anew on every start, so a second host (or an
    // older one that got copied method tables) starts from the real tables.
    RbQTAtomContainerClass =
        classRecord("QTAtomContainerQRN", sizeof(RbQTAtomContainerData), QrnRbQTAtomContainer_Constructor,
                    QrnRbQTAtomContainer_Destructor, RbQTAtomContainerMethods,
                    countOf(RbQTAtomContainerMethods), nullptr, 0);
    // There is no constructor for the host to call, only a destructor; the two component types
    // come in through the Constructor method of the table.
    RbComponentInstanceClass = classRecord("ComponentInstanceQRN", sizeof(RbComponentInstanceData), nullptr,
                                           QrnRbComponentInstance_Destructor, RbComponentInstanceMethods,
                                           countOf(RbComponentInstanceMethods), nullptr, 0);
    // The three extensions pass a data size of 0 and no constructor or destructor: they add
    // methods to objects the host already makes and keep no data of their own in them. The name
    // says which host class is extended.
    folderItemExtension = classRecord("FolderItem", 0, nullptr, nullptr, folderItemMethods,
                                      countOf(folderItemMethods), nullptr, 0);
    playerExtension = classRecord("MoviePlayer", 0, nullptr, nullptr, playerMethods, countOf(playerMethods),
                                  playerProperties, countOf(playerProperties));
    movieExtension = classRecord("Movie", 0, nullptr, nullptr, movieMethods, countOf(movieMethods),
                                 movieProperties, countOf(movieProperties));

    // The plug-in's own classes are registered before the extensions, whose declarations mention
    // ComponentInstanceQRN.
    REALRegisterClass(&RbQTAtomContainerClass);
    REALRegisterClass(&RbComponentInstanceClass);
    // Extensions go through a call of their own; REALRegisterClass above is for the classes that
    // the plug-in brings itself.
    REALRegisterClassExtension(&folderItemExtension);
    REALRegisterClassExtension(&playerExtension);
    REALRegisterClassExtension(&movieExtension);
    REALRegisterMethod(&QrnEnterMoviesDefine);
}

} // namespace

// Defined outside the unnamed namespace, unlike the extension records, so that they have external
// linkage. They hold zeros until PluginEntry fills them.
REALclassDefinition RbQTAtomContainerClass;
REALclassDefinition RbComponentInstanceClass;

// The declaration promises an Integer, so success is returned as 1 and failure as 0.
Int QrnEnterMovies() {
    return REALenterMovies() ? 1 : 0;
}

} // namespace reelkit

// C linkage keeps the name unmangled and the visibility attribute exports it, so the host can look
// it up by this exact name.
extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
    // Must come first: the registering calls that follow lead into the host, and its entries are
    // found through this resolver.
    reelkit::ResolveHostEntries(resolver);
    reelkit::RegisterPluginVersion(kPluginInterfaceVersion);
    reelkit::PluginEntry();
}
