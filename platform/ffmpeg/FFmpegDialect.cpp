/*
 * Rewrites argument lists made for an old ffmpeg into ones the current program accepts, and reads
 * the text ffmpeg prints back. TranslateArguments makes one pass that copies, renames or drops
 * options while gathering padding, cropping and deinterlacing, then turns those into a single
 * filter chain. The readers of output keep no state between calls: they take the time from a
 * progress report, recognise progress lines and the overwrite question, and map error wording to a
 * small set of numbers.
 */
#include "platform/ffmpeg/FFmpegDialect.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/framework/Text.h"

namespace ffmpegdialect {
namespace {

// Accepts digits with at most one dot, starting with a digit: "512" and "1.5" pass, while ".5",
// "-5" and "512k" do not. A second dot fails the digit test.
bool isBareNumber(const std::string &s) {
    if (s.empty())
        return false;
    bool dot = false;
    for (char c : s) {
        if (c == '.' && !dot)
            dot = true;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return std::isdigit(static_cast<unsigned char>(s.front())) != 0;
}

// The old tag options and the metadata keys the mp4 muxers write for them.
const std::map<std::string, std::string> &tagOptions() {
    static const std::map<std::string, std::string> table = {
        {"-title", "title"}, {"-author", "artist"},   {"-album", "album"},         {"-year", "date"},
        {"-track", "track"}, {"-comment", "comment"}, {"-copyright", "copyright"}, {"-genre", "genre"},
    };
    return table;
}

// Old codec names that the system's ffmpeg knows under another name or not at all.
const std::map<std::string, std::string> &codecNames() {
    // Keys must be lower case, because the lookup lowercases the name it is given.
    static const std::map<std::string, std::string> table = {
        {"libfaac", "aac"},    {"faac", "aac"},     {"libvo_aacenc", "aac"},
        {"libamr_nb", "aac"},  {"amr_nb", "aac"},   {"libopencore_amrnb", "aac"},
        {"libamr_wb", "aac"},  {"amr_wb", "aac"},   {"libvo_amrwbenc", "aac"},
        {"h264", "libx264"},   {"x264", "libx264"}, {"xvid", "mpeg4"},
        {"mp3", "libmp3lame"},
    };
    return table;
}

// Removed options that take a value and have no current form: dropped with their value.
bool isDroppedWithValue(const std::string &opt) {
    // The value has to go together with its option; left behind, it would be read as an output
    // file name.
    static const char *names[] = {"-vpre",         "-apre",       "-fpre",       "-spre",   "-flags2",
                                  "-me_method",    "-directpred", "-partitions", "-wpredp", "-cmp",
                                  "-subq",         "-me_range",   "-i_qfactor",  "-qcomp",  "-qdiff",
                                  "-sc_threshold", "-b_strategy", "-keyint_min"};
    return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return opt == n; });
}

// Pixels to add to or cut from each edge. All zero means no filter, whatever the colour.
struct PadCrop {
    long top = 0, bottom = 0, left = 0, right = 0;
    std::string color = "black";
    bool any() const { return top || bottom || left || right; }
};

} // namespace

// Returns the new vector with a note for most rewrites. The program name is copied untouched, and
// an empty input gives an empty result.
Translation TranslateArguments(const std::vector<std::string> &argv) {
    Translation t;
    if (argv.empty())
        return t;
    t.argv.push_back(argv[0]);

    PadCrop pad, crop;
    bool deinterlace = false;
    std::optional<std::string> size; // -s WxH, needed when padding is inside the frame size
    // Only meaningful once size is set.
    size_t sizeIndex = 0;            // position of the "-s" value in t.argv
    std::optional<size_t> vfIndex;   // position of an existing -vf value

    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string &a = argv[i];
        // An option that needs a value but stands last falls through to the final branch and is
        // copied as it is.
        const bool hasValue = i + 1 < argv.size();
        const std::string next = hasValue ? argv[i + 1] : std::string();

        // "-title" "Foo" becomes "-metadata" "title=Foo". Here and below, the extra ++i steps over
        // the value so that it is not handled as an option of its own.
        if (auto tag = tagOptions().find(a); tag != tagOptions().end() && hasValue) {
            t.argv.push_back("-metadata");
            t.argv.push_back(tag->second + "=" + next);
            t.notes.push_back(a + " -> -metadata " + tag->second + "=");
            ++i;
        } else if ((a == "-b" || a == "-ab" || a == "-b:v" || a == "-b:a") && hasValue) {
            const bool audio = (a == "-ab" || a == "-b:a");
            std::string value = next;
            // Old presets give kilobits per second as a bare number; the current ffmpeg
            // reads a bare number as bits per second. Large numbers already are bits.
            if (isBareNumber(value) && std::atof(value.c_str()) < 10000.0) {
                value += "k";
                t.notes.push_back(a + " " + next + " -> " + (audio ? "-b:a " : "-b:v ") + value);
            }
            t.argv.push_back(audio ? "-b:a" : "-b:v");
            t.argv.push_back(value);
            ++i;
        } else if ((a == "-vcodec" || a == "-acodec" || a == "-c:v" || a == "-c:a") && hasValue) {
            auto it = codecNames().find(fw::Lowercase(next));
            t.argv.push_back(a);
            if (it != codecNames().end()) {
                t.argv.push_back(it->second);
                t.notes.push_back(a + " " + next + " -> " + a + " " + it->second);
            } else {
                // A name missing from the table keeps its own spelling and letter case.
                t.argv.push_back(next);
            }
            ++i;
        } else if (a == "-sameq" || a == "-same_quant") {
            t.argv.push_back("-q:v");
            t.argv.push_back("1");
            t.notes.push_back(a + " -> -q:v 1");
        } else if (a == "-deinterlace") {
            deinterlace = true;
            t.notes.push_back(a + " -> yadif filter");
        } else if ((a == "-padtop" || a == "-padbottom" || a == "-padleft" || a == "-padright" ||
                    a == "-croptop" || a == "-cropbottom" || a == "-cropleft" || a == "-cropright") &&
                   hasValue) {
            // rfind with position 0 is a prefix test. The side is what follows the prefix:
            // "-padtop" cut at 4 gives "top", "-cropleft" cut at 5 gives "left".
            PadCrop &pc = a.rfind("-pad", 0) == 0 ? pad : crop;
            const std::string side = a.substr(a.rfind("-pad", 0) == 0 ? 4 : 5);
            // Text that is not a number gives 0, which means nothing on that edge. When an option
            // is repeated, the last value wins.
            long v = std::atol(next.c_str());
            if (side == "top")
                pc.top = v;
            else if (side == "bottom")
                pc.bottom = v;
            else if (side == "left")
                pc.left = v;
            else
                pc.right = v;
            t.notes.push_back(a + " -> " + (&pc == &pad ? "pad" : "crop") + " filter");
            ++i;
        } else if (a == "-padcolor" && hasValue) {
            // Expects bare hex digits: "ff0000" becomes "0xff0000". A colour alone adds no filter,
            // since any() looks only at the edges.
            pad.color = "0x" + next;
            ++i;
        } else if (isDroppedWithValue(a) && hasValue) {
            t.notes.push_back(a + " " + next + " dropped");
            ++i;
        } else if (a == "-s" && hasValue) {
            t.argv.push_back(a);
            t.argv.push_back(next);
            size = next;
            // Points at the value, with "-s" one place before it; the removal further down relies
            // on that pair.
            sizeIndex = t.argv.size() - 1;
            ++i;
        } else if ((a == "-vf" || a == "-filter:v") && hasValue) {
            t.argv.push_back(a);
            t.argv.push_back(next);
            vfIndex = t.argv.size() - 1;
            ++i;
        } else {
            t.argv.push_back(a);
        }
    }

    // Without filters to add, the arguments copied so far are already the whole result.
    if (!deinterlace && !pad.any() && !crop.any())
        return t;

    // The old ffmpeg cropped, scaled and padded inside the frame size of -s.
    std::vector<std::string> filters;
    // The order matters: yadif must see the original lines, before scaling blends those of the two
    // fields, and cropping must come before padding so that it cuts the picture and not the new
    // border.
    if (deinterlace)
        filters.push_back("yadif");
    // Width, height, then the offset of the kept area: left 8, right 8, top 2 and bottom 4 give
    // "crop=iw-16:ih-6:8:2".
    if (crop.any())
        filters.push_back("crop=iw-" + std::to_string(crop.left + crop.right) + ":ih-" +
                          std::to_string(crop.top + crop.bottom) + ":" + std::to_string(crop.left) + ":" +
                          std::to_string(crop.top));
    if (pad.any()) {
        long w = 0, h = 0;
        // With "640x480" and 60 above and below, the picture is scaled to 640:360 and padded to
        // "pad=640:480:0:60:black". The comparisons keep the scaled size above zero. A size given
        // by name, such as "vga", does not parse and takes the other branch.
        if (size && std::sscanf(size->c_str(), "%ldx%ld", &w, &h) == 2 && w > pad.left + pad.right &&
            h > pad.top + pad.bottom) {
            filters.push_back("scale=" + std::to_string(w - pad.left - pad.right) + ":" +
                              std::to_string(h - pad.top - pad.bottom));
            filters.push_back("pad=" + std::to_string(w) + ":" + std::to_string(h) + ":" +
                              std::to_string(pad.left) + ":" + std::to_string(pad.top) + ":" + pad.color);
            // The filters now give the frame its size; -s would scale the padded frame again.
            t.argv.erase(t.argv.begin() + static_cast<long>(sizeIndex) - 1,
                         t.argv.begin() + static_cast<long>(sizeIndex) + 1);
            // The two removed elements stood before the filter value, so its index moves down:
            // with the size value at 4 and the filter at 6, it is now at 4. A filter that came
            // before -s keeps its index.
            if (vfIndex && *vfIndex > sizeIndex)
                *vfIndex -= 2;
        } else {
            // Without a usable frame size the frame grows instead: 60 above and below give
            // "pad=iw+0:ih+120:0:60:black".
            filters.push_back("pad=iw+" + std::to_string(pad.left + pad.right) + ":ih+" +
                              std::to_string(pad.top + pad.bottom) + ":" + std::to_string(pad.left) + ":" +
                              std::to_string(pad.top) + ":" + pad.color);
        }
    }
    std::string chain;
    for (const auto &f : filters)
        chain += (chain.empty() ? "" : ",") + f;
    if (vfIndex) {
        // The caller's filters run last and so receive the frame already cropped and padded.
        t.argv[*vfIndex] = chain + "," + t.argv[*vfIndex];
    } else {
        // Output options go before the output file, the last argument.
        auto pos = t.argv.size() > 1 ? t.argv.end() - 1 : t.argv.end();
        // The chain goes in first and "-vf" then at the same position, which puts the option ahead
        // of its value. pos is taken again from insert because the first insertion may move the
        // vector's storage.
        pos = t.argv.insert(pos, chain);
        t.argv.insert(pos, "-vf");
    }
    return t;
}

// Each further field multiplies the total by 60: "01:02:03.5" goes 1, 62, 3723.5, and "1:30" gives
// 90. Reading stops at the first other character, so text after the time does no harm. A negative
// time and text without digits, such as "N/A", both give 0.
double TimeValueSeconds(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '-')
        return 0.0;
    double total = 0.0;
    bool any = false;
    // Up to three fields separated by ":" (hours, minutes, seconds with a fraction).
    for (int field = 0; field < 3; ++field) {
        size_t start = i;
        while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
            ++i;
        if (i == start)
            break;
        any = true;
        // atof needs a terminated string, which a view into a longer report does not provide.
        total = total * 60.0 + std::atof(std::string(text.substr(start, i - start)).c_str());
        if (i < text.size() && text[i] == ':')
            ++i;
        else
            break;
    }
    return any ? total : 0.0;
}

std::optional<double> ProgressSeconds(std::string_view report) {
    // The last "time=" is used, so a buffer holding several reports gives the newest. The position
    // found in the lowercased copy is applied to report itself, which requires both to have the
    // same length.
    const size_t at = fw::Lowercase(report).rfind("time=");
    if (at == std::string::npos)
        return std::nullopt;
    // Skips the five characters of "time=". An unreadable time here gives 0, whereas a report
    // without the key gives none.
    return TimeValueSeconds(report.substr(at + 5));
}

bool IsProgressLine(std::string_view line) {
    // All three keys are required, so a message that mentions just one of them is not taken for
    // progress. The closing report's "Lsize=" matches as well, since it contains "size=".
    return fw::ContainsText(line, "size=") && fw::ContainsText(line, "time=") &&
           fw::ContainsText(line, "bitrate=");
}

// Several wordings share a number, so callers deal with 101 to 106 only, whichever phrase was
// printed.
std::optional<ErrorPhrase> MatchErrorPhrase(std::string_view line) {
    struct Row {
        const char *phrase;
        int number;
        const char *text;
    };
    // The old ffmpeg's six phrases first, in their order, then the current wording.
    static const Row rows[] = {
        {"Unsupported codec", 101, "Unsupported codec"},
        {"incorrect codec", 102, "Incorrect codec"},
        {"Not Supported", 103, "Not Supported"},
        {"unrecognized option", 104, "Unrecognized option"},
        {"Unable", 105, "Unable error"},
        {"Unknown format", 106, "Unknown format"},
        {"Unknown encoder", 101, "Unsupported codec"},
        {"Unknown decoder", 101, "Unsupported codec"},
        {"Automatic encoder selection failed", 101, "Unsupported codec"},
        {"Error selecting an encoder", 101, "Unsupported codec"},
        {"Error while opening encoder", 102, "Incorrect codec"},
        {"incorrect parameters", 102, "Incorrect codec"},
        {"not currently supported in container", 103, "Not Supported"},
        {"is not supported", 103, "Not Supported"},
        {"Option not found", 104, "Unrecognized option"},
        {"is not a suitable output format", 106, "Unknown format"},
        {"Unknown input format", 106, "Unknown format"},
        {"Invalid data found when processing input", 106, "Unknown format"},
    };
    // The first matching row wins, so row order is part of the result: a line holding both
    // "Unable" and "Invalid data found when processing input" gives 105, not 106.
    for (const Row &r : rows)
        if (fw::ContainsText(line, r.phrase))
            return ErrorPhrase{r.number, r.text};
    return std::nullopt;
}

// ffmpeg prints this question without a line end and then waits for an answer, so it has to be
// looked for in the raw output and not only in finished lines.
bool IsOverwritePrompt(std::string_view output) {
    return fw::ContainsText(output, "Overwrite? [y/N]");
}

} // namespace ffmpegdialect
