#pragma once
// The MP4/3GPP atom rewriter: copies an input movie into an output file for a
// given player, leaving out the atoms its profile names, inserting metadata,
// PSP and profile atoms, rebuilding edit lists and the fragment index, and
// correcting every stored file offset that moved.
//
//   RADEVuzavur inFile outFile [iniFile [Title [-author A] [-album B] [-year Y] [-track N[/C]] [-genre G]]]
//
// The tag options after the title (the conversion engine's tag options, each
// with its value) go into the iTunes list when the profile builds one.
//
// DoRADEVuzavur returns the job error number: 0 done; 1 a command line it
// cannot use, a missing input or an unreadable profile; -1 an input that
// cannot be opened or used (not a movie, truncated, offsets that no longer
// fit) or an output that cannot be written; -2 a PSP profile atom without an
// audio or a video track (the output is written all the same).
//
// The input is streamed: memory grows with the movie record, not with the
// media data. The output is written to a temporary file beside it and renamed
// into place, so a failure never replaces a good file and an output path equal
// to the input path is safe.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/framework/BinaryStream.h"
#include "platform/framework/FileRangeCopier.h"
#include "platform/framework/MemoryBlock.h"
#include "tools/AtomReader.h"
#include "tools/RewriterRecords.h"
#include "tools/ToolCommandLine.h"

// The music tags of a run: artist, album, year, track number (with the count
// of tracks after a "/") and genre as given.
struct RewriterTags {
    std::string artist, album, year, track, genre;
};

class CRADEVuzavur : public tools::ToolObject {
public:
    explicit CRADEVuzavur(const std::string &line);
    explicit CRADEVuzavur(std::vector<std::string> args);

    std::int32_t DoRADEVuzavur();
    std::int32_t Run() override { return DoRADEVuzavur(); }

    static constexpr const char *kVersion = "0.21";
    // Web addresses the tool writes (settings).
    static constexpr const char *kKlavenetURL = "https://klavenet.example/console-tools/";
    // "Clipmori", a blank and the package makers' site as host and path.
    static constexpr const char *kEncoderText = "Clipmori clipmori.example/";
    // "Clipmori", a blank and the package's page in full.
    static constexpr const char *kSoftwareText = "Clipmori https://clipmori.example/package/";
    // The 12 bytes after "USMT" or "PROF" in the PSP atoms' extended type.
    static const std::string kPspIdentifier;

    // Atom payloads larger than this are not read into memory.
    static constexpr std::uint64_t kMaxPayloadRead = 64ull << 20;
    // Containers nested deeper than this are copied as leaves.
    static constexpr int kMaxDepth = 32;

    // Timestamp text of a creation time in seconds since 1904-01-01 00:00:
    // "YYYY/MM/DD 'hh:mm:ss".
    static std::string TimestampText(std::uint32_t seconds1904);
    // The metadata user-data atoms (type and payload, without size).
    static std::string ITunesUserDataItem(const std::string &title, const RewriterTags &tags = {});
    static std::string TextUserDataItem(const std::string &title, const std::string &timestampText);
    // The PSP title atom and the PSP track atom (type and payload, without size).
    static std::string PspTitleItem(const std::string &title, const std::string &timestampText);
    static std::string PspTrackItem();

protected:
    // Phases of one run, in order.
    bool ReadArguments();
    bool ReadProfile();
    void MakeTimestamps();
    void ReadProfileLists();
    void AddMetadataItem();
    void LogTrackSummary();
    void AddPspItems();
    std::int32_t WriteOutput(fw::BinaryStream &input);

    // Offset fix-up.
    void AddDriftPos(std::string_view payload, std::int32_t offset, std::int64_t payloadStart,
                     bool wide = false);
    void AddDriftTable(std::int64_t pos, std::uint64_t count, std::uint64_t stride, bool wide);
    // at: input position; delta > 0: bytes inserted there; delta < 0: an atom
    // of -delta bytes dropped from there on.
    void DriftPos(std::int64_t at, std::int64_t delta);
    // Applies the reports to the records (drifts, dead records).
    void SettleDrift();
    void RADEVuzavur_Drift(fw::BinaryStream &output);

    // Fragment index.
    void Build_mfra(fw::BinaryStream &output, std::int32_t mode);
    std::string FragmentIndex(std::int32_t mode) const;

    // Rewriting copy of the atoms from the input's position over length bytes.
    std::int64_t RADEVuzavur_Execute(fw::BinaryStream &input, fw::BinaryStream &output, std::int64_t length,
                                     const std::string &path);
    void WriteAtom(fw::BinaryStream &output, std::int64_t size, std::string_view type, std::string_view data);
    std::int64_t WriteAtomEx(fw::BinaryStream &output, std::string_view data);

    // Input scan over length bytes from the input's position.
    void RADEVuzavur_ScanFile(fw::BinaryStream &input, std::int64_t length, const std::string &title,
                              const std::string &path);

    // The PSP profile atom from the scan's facts (type and payload, without
    // size); reports a missing track with a log line and result -2.
    std::string PspProfileItem();

    void Log(std::string_view text) const;

    // Arguments (set by the constructors).
    std::vector<std::string> ParamStr;
    std::int32_t ParamCount = -1;
    std::string EXEName;

    // Lists of one run.
    std::vector<AC_TMoofPos> Moof;
    std::vector<std::string> DeleteItem;
    std::vector<AC_TInsertItem> InsertItem;
    std::vector<AC_TDriftItem> DriftItem;
    std::vector<AC_TDriftTable> DriftTable;

    // Running times and counters of the fragment copy.
    std::uint32_t NowDuration = 0;
    std::uint32_t DurationCnt = 0;
    std::uint32_t DurationTmp = 0;
    std::int32_t trafCount = 0;
    std::int32_t trunCount = 0;
    std::int32_t BdefSmplFlg = 0;
    std::int32_t defSmplFlg = 0;
    std::uint32_t BdefDuration = 0;
    std::uint32_t defDuration = 0;

    // Facts of the input scan.
    std::int32_t VideoTrkID = 0;
    std::int32_t AudioTrkID = 0;
    std::int32_t NowTrkID = 0;
    std::int32_t muxab1 = 0, muxab2 = 0, muxvb1 = 0, muxvb2 = 0;
    bool mVideoRateKnown = false, mAudioRateKnown = false; // read from an esds
    std::int32_t audr = 0, audch = 0;
    double vidr = 0.0;
    std::int32_t vidw = 0, vidh = 0;
    std::int32_t VideoTScale = 0;
    std::uint32_t baseOffset = 0;
    // The input position a track fragment's run offsets count from (-1:
    // unknown), and the movie fragment that holds it.
    std::int64_t mFragmentBase = -1;
    std::int64_t mMoofStart = -1;
    std::int32_t mTrafInMoof = 0;
    std::uint32_t moovSize = 0;
    std::uint32_t creationTime = 0;

    // Profile.
    std::string Title;
    bool forceTitle = false;
    RewriterTags mTags;
    std::int32_t mfraMode = 0;
    bool edtsMode = false;
    bool iTunesMode = false;
    std::int32_t mqv = 0;
    bool A5504T = false;
    bool iMotion = false;
    std::int32_t ForceWidth = 0;
    std::int32_t ForceHeight = 0;
    std::string UUIDText;

    // Output offset of the first "dcmd" atom copied, its header length and size.
    std::optional<std::int64_t> dcmdPos;
    std::uint32_t dcmdHeaderLength = 8;
    std::uint64_t dcmdSize = 0;

    // Paths and texts of the run.
    std::string mInFile, mOutFile, mIniFile, mProfilePath;
    std::string mTimestampBytes, mTimestampText;
    std::int32_t mResult = 0;

    // What the scan learnt about the file as a whole.
    bool mSawMoov = false;
    bool mTruncated = false;
    bool mOversized = false;
    bool mSawFragment = false; // a movie fragment anywhere in the input

private:
    struct DriftReport {
        std::int64_t At;
        std::int64_t Delta;
    };
    // Sorted reports with the running sum of their deltas, and dropped
    // ranges [first, second) with the furthest end reached so far.
    struct DriftStep {
        std::int64_t At;
        std::int64_t Sum;
    };

    // How far the input byte at position moves; whether it was dropped.
    std::int64_t driftAt(std::int64_t position) const;
    bool droppedAt(std::int64_t position) const;
    // The value an offset field holds in the output, checked against its
    // range; throws when it does not fit.
    std::uint64_t movedPointer(const AC_TDriftItem &item) const;
    void fixTable(fw::BinaryStream &output, const AC_TDriftTable &table, std::uint64_t outputLength);

    // How deep the atoms under a container path lie: 0 under "\\", 1 under
    // "\\moov\\".
    static int depthOfPath(const std::string &path);
    void scanLevel(fw::BinaryStream &input, std::int64_t start, std::int64_t length, const std::string &path,
                   int depth);
    void scanLeaf(const std::string &type, std::string &payload, std::int64_t payloadStart);
    void scanSampleDescription(std::string_view payload);
    void scanOffsetTable(const std::string &type, std::string_view prefix, std::int64_t payloadStart,
                         std::uint64_t payloadLength);
    void scanAuxInfoOffsets(std::string &payload, std::int64_t payloadStart, std::uint64_t payloadLength,
                            std::int64_t atomStart, std::int64_t regionStart, bool inTrackFragment);
    // Input positions of the saio and saiz atoms among the children of the
    // region [start, end) that are left out because the auxiliary data their
    // offsets point at lies in a deleted atom.
    std::vector<std::int64_t> auxInfoToDrop(fw::BinaryStream &input, std::int64_t start, std::int64_t end);
    std::int64_t copyRegion(fw::BinaryStream &input, fw::BinaryStream &output, std::int64_t start,
                            std::int64_t length, const std::string &path, int depth);
    // The profile's atoms for path, those that go first (last false) or last
    // in it; at is the input position they are inserted at. Returns their size.
    std::int64_t insertAtoms(fw::BinaryStream &output, const std::string &path, bool last, std::int64_t at);
    // Remembers where fragments and the dcmd atom land in the output.
    void noteAtom(fw::BinaryStream &output, const tools::AtomHeader &header);
    // Copies a container and its children; its size field follows their change.
    std::int64_t copyContainer(fw::BinaryStream &input, fw::BinaryStream &output,
                               const tools::AtomHeader &header, const std::string &path, int depth);
    void copyBytes(fw::BinaryStream &input, fw::BinaryStream &output, std::int64_t from, std::uint64_t count);
    // Writes a "free" atom in front of a large top-level media atom when that
    // keeps its bytes on their input's page alignment; returns its size (0:
    // none). The fix-up moves the offsets by it like any insert.
    std::int64_t alignMedia(fw::BinaryStream &output, const std::string &type, std::int64_t start,
                            std::uint64_t size, int depth);
    std::uint64_t patchLeaf(const std::string &type, std::string &payload);
    void copyTrackRun(std::string_view payload);
    void copyTrackFragmentHeader(std::string &payload);
    void writeHeader(fw::BinaryStream &output, const std::string &type, std::uint64_t size,
                     std::uint32_t headerLength);
    void closeOpenAtom(fw::BinaryStream &output, std::int64_t outPos, std::uint64_t extent);
    bool isContainer(const std::string &type, std::uint64_t size, std::uint32_t headerLength,
                     bool toRegionEnd, int depth) const;
    bool isDeleted(const std::string &type) const;
    std::string editList(std::uint64_t duration) const;

    // A sample auxiliary information offsets atom ("saio") inside a track
    // fragment, as the scan met it: its input position, the start of its
    // parent's content, its information type (when it names one) and the
    // input positions its offsets point at.
    struct AuxInfoOffsets {
        std::int64_t RegionStart = 0;
        std::int64_t AtomStart = 0;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> InfoType;
        std::vector<std::int64_t> Targets;
    };
    std::vector<AuxInfoOffsets> mAuxInfo;
    bool mAuxInfoDropLogged = false;

    std::vector<DriftReport> mReports;
    std::vector<DriftStep> mSteps;
    std::vector<std::pair<std::int64_t, std::int64_t>> mDrops;
    bool mDriftSettled = true;
    fw::MemoryBlock mCopyBuffer;
    // Copies long verbatim ranges input to output in the kernel, when set.
    std::unique_ptr<fw::FileRangeCopier> mRangeCopier;
    // A top-level atom whose size field was 0, as copied: output position and
    // extent; its size is written out when something follows it.
    std::optional<std::int64_t> mOpenAtomOut;
    std::uint64_t mOpenAtomExtent = 0;
};
