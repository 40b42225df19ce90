#pragma once
// The component registry and our movie export components.
//
// One registry for the process, kept in this shared library. It lists our
// movie exporters (type "spit", subtypes "3gpp", "mpg4" and "MooV",
// manufacturer kVidmoriManufacturer) and the importers, media handlers and
// codecs that the system's libraries provide, described from libavformat and
// libavcodec (types "eat ", "mhlr", "imco"). Only the exporters can be opened.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/quicktime/AtomContainer.h"
#include "platform/quicktime/ExportSettings.h"
#include "platform/quicktime/FourCharCode.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MoviesError.h"

namespace qt {

inline constexpr OSType MovieExportType = FourCC("spit");
inline constexpr OSType MovieImportType = FourCC("eat ");
inline constexpr OSType GraphicsExporterComponentType = FourCC("grex");
inline constexpr OSType GraphicsImporterComponentType = FourCC("grip");
inline constexpr OSType decompressorComponentType = FourCC("imdc");
inline constexpr OSType compressorComponentType = FourCC("imco");
inline constexpr OSType MediaHandlerType = FourCC("mhlr");
inline constexpr OSType kVidmoriManufacturer = FourCC("Vdmr");

struct ComponentDescription {
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    std::string name; // UTF-8
    std::string info; // UTF-8
};

// The registered components, in registry order: our exporters first.
const std::vector<ComponentDescription> &RegisteredComponents();
// The components of one type (0: all), in registry order.
std::vector<ComponentDescription> FindComponents(OSType type);

// The walk over the registry (the plug-in pack's component information
// object): starts before the first component.
class ComponentIterator {
public:
    bool NextComponent();
    bool NextComponentOfType(OSType type);
    const ComponentDescription &Current() const;

private:
    std::size_t next_ = 0;
    std::size_t current_ = static_cast<std::size_t>(-1);
};

// What a settings dialog is asked: the exporter and its settings, which the
// dialog edits. With askDestination the dialog also lets the user pick the
// exporter and the file to write (the simple conversion).
struct ExportDialogRequest {
    OSType subType = 0;
    std::string exporterName;
    std::string moviePath;
    ExportSettings settings;
    bool askDestination = false;
    std::string destination;
};

// Shows a settings dialog and waits for it; false when the user cancelled.
// Installed by the program's window layer; the runner is called on whatever
// thread the export runs on and must itself bring the dialog to the
// event-loop thread. A runner called on a worker stops waiting, and answers
// false, as soon as the calling thread's stop (ThreadStop.h) is requested.
using ExportDialogRunner = std::function<bool(ExportDialogRequest &)>;
void SetExportDialogRunner(ExportDialogRunner runner);
// True when a runner is installed.
bool HasExportDialogRunner();
// Runs the installed runner; without one there is no dialog and the answer
// is a cancel.
bool RunExportDialog(ExportDialogRequest &request);

// An open movie exporter.
class ComponentInstance {
public:
    explicit ComponentInstance(const ComponentDescription &description);

    const ComponentDescription &Description() const { return description_; }

    // The settings as a new container of our atoms.
    QTAtomContainer MovieExportGetSettingsAsAtomContainer() const;
    // Takes settings from a container; a container without our atoms gives
    // the defaults (and a warning line, see TakeMoviesWarnings).
    void MovieExportSetSettingsFromAtomContainer(const QTAtomContainer &settings);
    // Shows the settings dialog for the span (movie time) of theMovie;
    // cancelled is set when the user cancelled.
    OSErr MovieExportDoUserDialog(const Movie *theMovie, const Track *onlyThisTrack, TimeValue start,
                                  TimeValue duration, bool &cancelled);
    // Exports theMovie into the file at outputPath with the current settings
    // (MovieExport.h); codec substitutions leave warning lines. The calling
    // thread's stop (ThreadStop.h) ends it between two packets with
    // userCanceledErr and no output.
    OSErr MovieExportToFile(const Movie &theMovie, const std::string &outputPath);

    const ExportSettings &Settings() const { return settings_; }
    void SetSettings(const ExportSettings &settings) { settings_ = settings; }

private:
    ComponentDescription description_;
    ExportSettings settings_;
};

// The toolbox's start-up, which a plug-in host's "REALenterMovies" entry
// runs: true when the toolbox can do all its work (its FFmpeg module loads).
bool EnterMovies();

// Opens the first registered component of type and subType that can be
// opened (our exporters); null with badComponentType when none.
std::unique_ptr<ComponentInstance> OpenDefaultComponent(OSType type, OSType subType);

} // namespace qt
