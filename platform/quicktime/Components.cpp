/*
 * Keeps the process's one list of component descriptions, made on first use from the exporter
 * table, two media handlers and what the libav module reports, and answers searches and walks over
 * it. Opening goes by the exporter table alone. An opened instance owns its description and
 * settings: the dialog and the atom container replace the settings, and the file export reads
 * them. The dialog runner is the other shared state, guarded by a mutex.
 */
#include "platform/quicktime/Components.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <stop_token>

#include "platform/quicktime/LibavBackend.h"
#include "platform/quicktime/MovieExport.h"
#include "platform/quicktime/ThreadStop.h"

namespace qt {

namespace {

// Our exporters, in the order the component list shows them.
const ComponentDescription kExporters[] = {
    {MovieExportType, FourCC("3gpp"), kVidmoriManufacturer, "3GPP",
     "3GPP movie: MPEG-4, H.264 or H.263 video, AAC audio"},
    {MovieExportType, FourCC("mpg4"), kVidmoriManufacturer, "MPEG-4",
     "MPEG-4 movie: MPEG-4 or H.264 video, AAC audio"},
    {MovieExportType, FourCC("MooV"), kVidmoriManufacturer, "QuickTime Movie",
     "QuickTime movie: MPEG-4, H.264 or H.263 video, AAC audio"},
};

std::vector<ComponentDescription> buildRegistry() {
    std::vector<ComponentDescription> list(std::begin(kExporters), std::end(kExporters));
    const OSType lavf = FourCC("lavf");
    list.push_back({MediaHandlerType, VideoMediaType, lavf, "Video Media Handler", "video tracks"});
    list.push_back({MediaHandlerType, SoundMediaType, lavf, "Sound Media Handler", "sound tracks"});
    // The demuxers and codecs of the system's libraries, when they can be loaded.
    if (const LibavFunctions *libav = Libav()) {
        std::vector<ComponentDescription> more = libav->libraryComponents();
        list.insert(list.end(), more.begin(), more.end());
    }
    return list;
}

std::mutex dialogMutex;
ExportDialogRunner dialogRunner;

} // namespace

// The static is built once, even when threads race for the first call, and never changes
// afterwards, so readers need no lock and indexes into it stay valid. Whether the libraries'
// components are in it is settled at that first call.
const std::vector<ComponentDescription> &RegisteredComponents() {
    static const std::vector<ComponentDescription> registry = buildRegistry();
    return registry;
}

std::vector<ComponentDescription> FindComponents(OSType type) {
    std::vector<ComponentDescription> found;
    for (const ComponentDescription &d : RegisteredComponents())
        if (type == 0 || d.componentType == type)
            found.push_back(d);
    return found;
}

bool ComponentIterator::NextComponent() {
    const auto &list = RegisteredComponents();
    if (next_ >= list.size())
        return false;
    current_ = next_++;
    return true;
}

// Shares next_ with NextComponent, so the two can be mixed. The exporters take indexes 0 to 2, so
// a first search for MediaHandlerType passes them and leaves current_ at 3 and next_ at 4. A
// failed search uses up the list but leaves current_ where it was.
bool ComponentIterator::NextComponentOfType(OSType type) {
    const auto &list = RegisteredComponents();
    while (next_ < list.size()) {
        const std::size_t i = next_++;
        if (list[i].componentType == type) {
            current_ = i;
            return true;
        }
    }
    return false;
}

const ComponentDescription &ComponentIterator::Current() const {
    const auto &list = RegisteredComponents();
    // current_ starts at the largest size_t, so a call before the first successful step ends here
    // too.
    if (current_ >= list.size())
        throw std::out_of_range("no current component");
    return list[current_];
}

void SetExportDialogRunner(ExportDialogRunner runner) {
    std::lock_guard lock(dialogMutex);
    dialogRunner = std::move(runner);
}

bool HasExportDialogRunner() {
    std::lock_guard lock(dialogMutex);
    return static_cast<bool>(dialogRunner);
}

bool RunExportDialog(ExportDialogRequest &request) {
    ExportDialogRunner runner;
    {
        std::lock_guard lock(dialogMutex);
        // Copied under the lock but called outside it, because a runner that itself calls
        // HasExportDialogRunner would otherwise lock the mutex twice.
        runner = dialogRunner;
    }
    return runner ? runner(request) : false;
}

ComponentInstance::ComponentInstance(const ComponentDescription &description)
    : description_(description), settings_(DefaultExportSettings(description.componentSubType)) {}

QTAtomContainer ComponentInstance::MovieExportGetSettingsAsAtomContainer() const {
    return SettingsToAtomContainer(settings_);
}

void ComponentInstance::MovieExportSetSettingsFromAtomContainer(const QTAtomContainer &settings) {
    std::vector<std::string> warnings;
    settings_ = SettingsFromAtomContainer(settings, description_.componentSubType, warnings);
    AddMoviesWarnings(warnings);
}

OSErr ComponentInstance::MovieExportDoUserDialog(const Movie *theMovie, const Track *, TimeValue, TimeValue,
                                                 bool &cancelled) {
    ExportDialogRequest request;
    request.subType = description_.componentSubType;
    request.exporterName = description_.name;
    request.moviePath = theMovie ? theMovie->Path() : std::string();
    request.settings = settings_;
    // The dialog edits a copy, so a cancel leaves settings_ as they were.
    cancelled = !RunExportDialog(request);
    if (!cancelled) {
        settings_ = request.settings;
        settings_.format = description_.componentSubType;
    }
    return noErr;
}

OSErr ComponentInstance::MovieExportToFile(const Movie &theMovie, const std::string &outputPath) {
    std::vector<std::string> warnings;
    // The calling thread's stop ends the export between two packets.
    std::atomic<bool> cancel = false;
    // Declared after cancel, so it is destroyed first, and its destructor waits for a callback
    // running on another thread; the lambda thus never writes to a dead flag. If the stop came
    // earlier, the callback runs right here.
    const std::stop_callback onStop(ThreadStop(), [&cancel] { cancel = true; });
    const OSErr err = ExportMovieToFile(theMovie, outputPath, settings_, warnings, &cancel);
    AddMoviesWarnings(warnings);
    return err;
}

bool EnterMovies() {
    const bool ready = Libav() != nullptr;
    SetMoviesError(ready ? noErr : codecErr);
    return ready;
}

std::unique_ptr<ComponentInstance> OpenDefaultComponent(OSType type, OSType subType) {
    // Components that are only listed, such as the media handlers, are not in this table and so
    // end in badComponentType.
    for (const ComponentDescription &d : kExporters)
        if (d.componentType == type && d.componentSubType == subType) {
            SetMoviesError(noErr);
            return std::make_unique<ComponentInstance>(d);
        }
    SetMoviesError(badComponentType);
    return nullptr;
}

} // namespace qt
