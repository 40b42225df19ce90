// ComponentInstanceQRN: one open component (a movie exporter) per object.
#include "reelkit/Classes.h"
#include "reelkit/Conversions.h"
#include "reelkit/Members.h"

namespace reelkit {

void QrnRbComponentInstance_Destructor(REALobject self) {
    if (RbComponentInstanceData *data = ComponentInstanceData(self)) {
        delete data->ci;
        data->ci = nullptr;
    }
}

// The object takes over the opened component through release, and the destructor deletes it. When
// no component matches, ci ends up null and the other members do nothing or return false.
void QrnRbCI_Constructor(REALobject self, REALstring componentType, REALstring componentSubType) {
    RbComponentInstanceData *data = ComponentInstanceData(self);
    if (!data)
        return;
    delete data->ci; // a second constructor call replaces the component
    data->ci =
        qt::OpenDefaultComponent(REALstringToOSType(componentType), REALstringToOSType(componentSubType))
            .release();
}

// Does nothing, and reports nothing, unless both the component and a container are present.
void QrnRbCI_MovieExportSetSettingsFromAtomContainer(REALobject self, REALobject settings) {
    qt::ComponentInstance *ci = ComponentOf(self);
    RbQTAtomContainerData *container = AtomContainerData(settings);
    if (ci && container && container->atomData)
        ci->MovieExportSetSettingsFromAtomContainer(*container->atomData);
}

// Unlike the setter above, this accepts an object whose container is null, since that container is
// only replaced.
void QrnRbCI_MovieExportGetSettingsAsAtomContainer(REALobject self, REALobject settings) {
    qt::ComponentInstance *ci = ComponentOf(self);
    RbQTAtomContainerData *container = AtomContainerData(settings);
    if (!ci || !container)
        return;
    // The container the object held is disposed of before it takes the new one.
    auto *fresh = new qt::QTAtomContainer(ci->MovieExportGetSettingsAsAtomContainer());
    delete container->atomData;
    container->atomData = fresh;
}

// Returns true only when the dialog was cancelled; false also covers the case of no component. A
// null movie is allowed and is passed on with zero times and no track.
bool QrnRbCI_MovieExportDoUserDialog(REALobject self, REALmovie theMovie, Int onlyThisTrack, double startTime,
                                     double duration) {
    qt::ComponentInstance *ci = ComponentOf(self);
    qt::Movie *movie = MovieOf(theMovie);
    if (!ci)
        return false;
    qt::TimeValue start = 0;
    qt::TimeValue span = 0;
    const qt::Track *track = nullptr;
    if (movie) {
        // Times arrive in seconds and are converted to the movie's time units. A negative start
        // counts as 0, and a duration of 0 or less stands for the movie's whole duration.
        start = GetTimeValueFromRealTime(*movie, startTime > 0 ? startTime : 0.0);
        span = duration > 0 ? GetTimeValueFromRealTime(*movie, duration) : movie->GetMovieDuration();
        // A non-zero track names a track by number, as the track members do.
        if (onlyThisTrack != 0)
            track = movie->GetMovieIndTrack(onlyThisTrack);
    }
    bool cancelled = false;
    ci->MovieExportDoUserDialog(movie, track, start, span, cancelled);
    return cancelled;
}

// The zero start and duration select the whole movie from its beginning.
bool QrnRbCI_MovieExportDoUserDialog2(REALobject self, REALmovie theMovie, Int onlyThisTrack) {
    return QrnRbCI_MovieExportDoUserDialog(self, theMovie, onlyThisTrack, 0.0, 0.0);
}

} // namespace reelkit
