/*
 * Declares the functions whose addresses the host is given, grouped by the framework class they
 * extend. The host passes arguments according to each member's declaration, so a signature here
 * and that declaration have to change together. Values cross in framework types: Int is 32 bits
 * wide, times and rates are mostly Doubles, and objects arrive as references that may be nil. The
 * Movie members find their toolbox movie anew from self on each call, so nothing is cached between
 * calls.
 */
#pragma once
// ReelKit's member functions, as the framework calls them: a method takes its
// receiver first (the object, movie, player or folder item), then the
// arguments of its declaration; a property getter takes the receiver and the
// record's param word, a setter those and the new value.
#include <cstdint>

#include "platform/framework/PluginRecords.h"

namespace reelkit {

using Int = std::int32_t;
using Param = std::intptr_t;

// QTAtomContainerQRN
void QrnRbQTAtomContainer_Constructor(REALobject self);
void QrnRbQTAtomContainer_Destructor(REALobject self);
Int QrnRbAc_QTInsertChild(REALobject self, Int parentAtom, Int atomType, Int atomid, Int index, Int dataSize,
                          REALmemoryBlock data);
Int QrnRbAc_QTNextChildAnyType(REALobject self, Int parentAtom, Int currentChild);
Int QrnRbAc_QTGetAtomTypeAndID(REALobject self, Int atom, Int typeOrID);
Int QrnRbAc_QTGetAtomType(REALobject self, Int atom);
Int QrnRbAc_QTGetAtomID(REALobject self, Int atom);
REALmemoryBlock QrnRbAc_QTGetAtomDataPtr(REALobject self, Int atom);

// ComponentInstanceQRN
void QrnRbComponentInstance_Destructor(REALobject self);
void QrnRbCI_Constructor(REALobject self, REALstring componentType, REALstring componentSubType);
void QrnRbCI_MovieExportSetSettingsFromAtomContainer(REALobject self, REALobject settings);
void QrnRbCI_MovieExportGetSettingsAsAtomContainer(REALobject self, REALobject settings);
bool QrnRbCI_MovieExportDoUserDialog(REALobject self, REALmovie theMovie, Int onlyThisTrack, double startTime,
                                     double duration);
bool QrnRbCI_MovieExportDoUserDialog2(REALobject self, REALmovie theMovie, Int onlyThisTrack);

// FolderItem
Int QrnSaveAsMovie(REALfolderItem self, REALmovie m);
Int QrnUpdateResource(REALfolderItem self, REALmovie m);
Int QrnFlattenQrnMovieData(REALfolderItem self, REALmovie m);
Int QrnConvertFileToMovieFile1(REALfolderItem self, REALfolderItem outputFile, REALstring creator,
                               Int scriptTag, Int flags, REALobject userComp);

// MoviePlayer
void playerMovieChenged(REALmoviePlayer self);
void playerEnableEditing(REALmoviePlayer self, bool ed);
Int playerGetVolume(REALmoviePlayer self);
void playerSetVolume(REALmoviePlayer self, Int vol);
void playerStep(REALmoviePlayer self, Int s);
void playerSetSelectionRange(REALmoviePlayer self, double start, double duration);
void playerSetGrowBoxBounds(REALmoviePlayer self);
bool playerGetKeysEnabled(REALmoviePlayer self);
void playerSetKeysEnabled(REALmoviePlayer self, bool keys);
bool playerGetPlaySelection(REALmoviePlayer self);
void playerSetPlaySelection(REALmoviePlayer self, bool play);
void playerMCUndo(REALmoviePlayer self);
void playerMCCut(REALmoviePlayer self, Int flag);
void playerMCCopy(REALmoviePlayer self, Int flag);
void playerMCPaste(REALmoviePlayer self, Int flag);
void playerMCClear(REALmoviePlayer self);
Int playerMCGetControllerInfo(REALmoviePlayer self);
REALpicture playerGetMovieCurrentPicture(REALmoviePlayer self);
void playerMcDoAction(REALmoviePlayer self, Int action, REALmemoryBlock param);
// From here to the end of the group the functions take the record's param word, which makes them
// property accessors. The player functions above lack it and are called as methods, even those
// that read like a getter and setter pair.
double playerGetPosition(REALmoviePlayer self, Param param);
void playerSetPosition(REALmoviePlayer self, Param param, double seconds);
bool playerGetLooping(REALmoviePlayer self, Param param);
void playerSetLooping(REALmoviePlayer self, Param param, bool looping);
bool playerGetPalindrome(REALmoviePlayer self, Param param);
void playerSetPalindrome(REALmoviePlayer self, Param param, bool palindrome);

// Movie
double movieGetMovieCreationTime(REALmovie self);
double movieGetMovieModificationTime(REALmovie self);
void movieGoToBeginningOfMovie(REALmovie self);
void movieGoToEndOfMovie(REALmovie self);
// In seconds: a poster at movie time 900 with a time scale of 600 reads as 1.5.
double movieGetMoviePosterTime(REALmovie self);
void movieSetMoviePosterTime(REALmovie self, double poster);
// Both values are in seconds. A negative start counts as 0, and the duration is cut to what
// remains of the movie after start.
void movieSetMovieSelection(REALmovie self, double start, double duration);
// Rates are Doubles here and 16.16 fixed-point numbers in the toolbox, so 1.0 travels as
// 0x00010000 and finer fractions than 1/65536 are lost on the way.
double movieGetMovieRate(REALmovie self);
void movieSetMovieRate(REALmovie self, double rate);
double movieGetMoviePreferredRate(REALmovie self);
void movieSetMoviePreferredRate(REALmovie self, double rate);
// Takes a corner and a size, while the toolbox box holds four edges: left 10 and widht 320 give a
// right edge of 330.
void movieSetMovieBox(REALmovie self, Int left, Int top, Int widht, Int height);
REALpicture movieGetMoviePict(REALmovie self, double t);
Int moviePutMovieOnScrap(REALmovie self, Int flag);
// Volumes in this group are 8.8 fixed-point numbers carried in an Int: 256 is full volume and 128
// is half. Setters keep just the low 16 bits, so 65536 would arrive as 0.
Int movieGetMoviePreferredVolume(REALmovie self);
void movieSetMoviePreferredVolume(REALmovie self, Int volume);
Int movieGetMovieTrackCount(REALmovie self);
// Track numbers start at 1 and run to movieGetMovieTrackCount. A 0 from a track getter can mean
// either a real zero or no such track, so compare with the count first where the difference
// matters.
Int movieGetTrackVolume(REALmovie self, Int track);
void movieSetTrackVolume(REALmovie self, Int track, Int volume);
double movieGetTrackCreationTime(REALmovie self, Int track);
double movieGetTrackModificationTime(REALmovie self, Int track);
bool movieGetTrackEnabled(REALmovie self, Int track);
void movieSetTrackEnabled(REALmovie self, Int track, bool b);
Int movieGetTrackUsage(REALmovie self, Int track);
void movieSetTrackUsage(REALmovie self, Int track, Int usage);
// In time units, not seconds, as are the track offsets below; divide by the movie's time scale to
// get seconds. Values beyond 32 bits are held at the limit.
Int movieGetTrackDuration(REALmovie self, Int track);
Int movieGetTrackOffset(REALmovie self, Int track);
void movieSetTrackOffset(REALmovie self, Int track, Int offset);
Int movieGetTrackLayer(REALmovie self, Int track);
void movieSetTrackLayer(REALmovie self, Int track, Int layer);
REALstring movieMovieTrackMediaType(REALmovie self, Int track);
double movieGetMediaCreationTime(REALmovie self, Int track);
double movieGetMediaModificationTime(REALmovie self, Int track);
// Changes nothing despite its name: it returns the media's time scale, or 0 if there is no such
// track.
Int movieSetMediaTimeScale(REALmovie self, Int track);
// Whole seconds in a Double, whereas movieDurationGetter keeps the fraction.
double movieGetMediaDuration(REALmovie self, Int track);
// The volume after the track's and the movie's settings are applied, so it can differ from what
// movieMediaGSetVolume stored. Tracks whose media is not sound give 0.
Int movieMediaGetEffectiveVolume(REALmovie self, Int track);
void movieMediaGSetVolume(REALmovie self, Int track, Int volume);
Int movieMediaGetSoundBass(REALmovie self, Int track);
void movieMediaSetSoundBass(REALmovie self, Int track, Int bass);
Int movieMediaGetSoundTreble(REALmovie self, Int track);
void movieMediaSetSoundTreble(REALmovie self, Int track, Int treble);
Int movieMediaGetSoundBalance(REALmovie self, Int track);
void movieMediaSetSoundBalance(REALmovie self, Int track, Int balance);
Int QrnFlattenQrnMovieData2(REALmovie self, Int movieFlattenFlags, REALfolderItem outputFile,
                            REALstring creator, Int scriptTag, Int createMovieFileFlags);
Int QrnConvertMovieToFile1(REALmovie self, REALfolderItem outputFile, REALstring fileType, REALstring creator,
                           Int scriptTag, Int flags, REALobject userComp);
void QrnSetMovieActive(REALmovie self, bool act);
// Position can be read and written, in seconds. Duration and the end test below have getters and
// no setter.
double moviePositionGetter(REALmovie self, Param param);
void moviePositionSetter(REALmovie self, Param param, double seconds);
double movieDurationGetter(REALmovie self, Param param);
bool movieEOFGetter(REALmovie self, Param param);

// The global method
Int QrnEnterMovies();

} // namespace reelkit
