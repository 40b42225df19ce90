/*
 * Holds one job while the user edits its tags, then gives it back or starts it. Install registers
 * the handler through which a job arrives; StartShow copies it into the controls and blocks in the
 * modal loop. From there SetData copies the controls into the job, and SetToConvertList returns it
 * to the main window's list and closes. The shared state is cs, the job still in the window's
 * care, and closing_, which tells the close event that the job has already been dealt with. The
 * preview runs beside this, driven by the player's load callback and Timer1.
 */
#include "media/ui/DataWin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/Globals.h"
#include "app/TagEditorLink.h"
#include "app/cWin.h"
#include "media/VideoKind.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/KeyDown.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/MClipmori.h"

namespace {

// The input file as the queue names it; none when the path names nothing.
OrlanLapper::Item inputItem(const CConvSetting &job) {
    return fw::FolderItem::FromPath(job.InputFile);
}

} // namespace

// Built on the first call and shared afterwards. The chosen row's text is copied as it stands into
// GenreEf and from there into the job, so changing a spelling here changes the tag that is stored.
// The row's position is not kept anywhere.
const std::vector<std::string> &DataWin::Genres() {
    static const std::vector<std::string> genres = {"Acapella",
                                                    "Acid",
                                                    "Acid Jazz",
                                                    "Acid Punk",
                                                    "Acoustic",
                                                    "Alternative",
                                                    "AlternRock",
                                                    "Ambient",
                                                    "Anime",
                                                    "Avantagarde",
                                                    "Ballad",
                                                    "Bass",
                                                    "Beat",
                                                    "Bedob",
                                                    "Big band",
                                                    "Black Metal",
                                                    "Bluegrass",
                                                    "Blues",
                                                    "Booty Bass",
                                                    "BritPop",
                                                    "Cabaret",
                                                    "Celtic",
                                                    "Chamber Music",
                                                    "Chanson",
                                                    "Chiristian Gangsta Rap",
                                                    "Chorus",
                                                    "Christian Rap",
                                                    "Christian Rock",
                                                    "Classic Rock",
                                                    "Classical",
                                                    "Club",
                                                    "Club-House",
                                                    "Comedy",
                                                    "Contemporary Christian",
                                                    "Country",
                                                    "Crossover",
                                                    "Cult",
                                                    "Dance",
                                                    "Dance Hall",
                                                    "Darkwave",
                                                    "Death Metal",
                                                    "Disco",
                                                    "Dram & Bass",
                                                    "Dream",
                                                    "Drum Solo",
                                                    "Duet",
                                                    "Easy Listening",
                                                    "Electronic",
                                                    "Ethnic",
                                                    "Eurodance",
                                                    "Euro-House",
                                                    "Euro-tecno",
                                                    "Fast-Fusion",
                                                    "Folk",
                                                    "Folk/Rock",
                                                    "Folklore",
                                                    "Freestyle",
                                                    "Funk",
                                                    "Fusion",
                                                    "Game",
                                                    "Gangsta",
                                                    "Goa",
                                                    "Gospel",
                                                    "Gothic",
                                                    "Gothic Rock",
                                                    "Grunge",
                                                    "Hard Rock",
                                                    "Hardcore",
                                                    "Heavy Metal",
                                                    "Hip-Hop",
                                                    "House",
                                                    "Humour",
                                                    "Indie",
                                                    "Industrial",
                                                    "Instrumental",
                                                    "Instrumental Pop",
                                                    "Instrumental Rock",
                                                    "Jazz",
                                                    "JPop",
                                                    "Jungle",
                                                    "Juzz+Funk",
                                                    "Latin",
                                                    "Lo-Fi",
                                                    "Meditative",
                                                    "Merengue",
                                                    "Metal",
                                                    "Musical",
                                                    "National Folk",
                                                    "Native American",
                                                    "Negerpunk",
                                                    "New Age",
                                                    "New Wave",
                                                    "Noise",
                                                    "Oldies",
                                                    "Opera",
                                                    "Other",
                                                    "Polka",
                                                    "Polsk Punk",
                                                    "Pop",
                                                    "Pop/Funk",
                                                    "Pop-Folk",
                                                    "Porn Groove",
                                                    "Power Ballad",
                                                    "Pranks",
                                                    "Primus",
                                                    "Progressive Rock",
                                                    "Psychadelic",
                                                    "Psychadelic Rock",
                                                    "Punk",
                                                    "Punk Rock",
                                                    "R&B",
                                                    "Rap",
                                                    "Rave",
                                                    "Reggae",
                                                    "Retro",
                                                    "Revival",
                                                    "Rhytmic Soul",
                                                    "Rock",
                                                    "Rock & Roll",
                                                    "Salsa",
                                                    "Samba",
                                                    "Satire",
                                                    "Showtunes",
                                                    "Ska",
                                                    "Slow Jam",
                                                    "Slow Rock",
                                                    "Sonata",
                                                    "Soul",
                                                    "Sound Clip",
                                                    "Soundtrack",
                                                    "Southern Rock",
                                                    "Space",
                                                    "SpeechChanson",
                                                    "Swing",
                                                    "Symphonic Rock",
                                                    "Symphony",
                                                    "Synthpop",
                                                    "Tango",
                                                    "Techno",
                                                    "Techno-Industrial",
                                                    "Terror",
                                                    "Thrash Metal",
                                                    "Top 40",
                                                    "Trailer",
                                                    "Trance",
                                                    "Tribal",
                                                    "Trip-Hop",
                                                    "Vocal"};
    return genres;
}

// Builds the controls at fixed positions in a window that cannot be resized, and connects their
// events to the methods below. The job is not known yet; StartShow fills in its values later.
DataWin::DataWin() {
    SetTitle("Untitled");
    SetFrame(FrameMovableModal);
    SetWidth(430);
    SetHeight(340);
    SetResizable(false);
    SetCloseButton(false);
    SetMinimizeButton(false);
    SetMaximizeButton(false);

    // The three helpers create a control under its name, place it and return a plain pointer for
    // the matching member. The destructor deletes none of these pointers.
    auto label = [this](const char *name, int l, int t, int w, int h, const char *text) {
        fw::StaticText &st = Add<fw::StaticText>(name);
        st.SetBounds(l, t, w, h);
        st.SetText(text);
        return &st;
    };
    auto field = [this](const char *name, int l, int t, int w, int h) {
        fw::EditField &ef = Add<fw::EditField>(name);
        ef.SetBounds(l, t, w, h);
        return &ef;
    };
    auto button = [this](const char *name, int l, int t, int w, int h, const char *caption) {
        fw::PushButton &b = Add<fw::PushButton>(name);
        b.SetBounds(l, t, w, h);
        b.SetCaption(caption);
        return &b;
    };

    StaticText1 = label("StaticText1", 10, 15, 100, 20, "タイトル:");
    TitleEf = field("TitleEf", 10, 36, 280, 22);
    ArtistEf = field("ArtistEf", 10, 91, 280, 22);
    AlbumEf = field("AlbumEf", 10, 146, 280, 22);
    TrackNumEf = field("TrackNumEf", 305, 36, 40, 22);
    TotalTrackEf = field("TotalTrackEf", 365, 36, 40, 22);
    YearEf = field("YearEf", 305, 91, 80, 22);
    GenreEf = field("GenreEf", 305, 146, 80, 22);
    StaticText2 = label("StaticText2", 10, 70, 100, 20, "アーティスト:");
    StaticText3 = label("StaticText3", 10, 125, 100, 20, "アルバム:");
    StaticText4 = label("StaticText4", 305, 125, 100, 20, "ジャンル:");
    StaticText5 = label("StaticText5", 305, 70, 100, 20, "年:");
    StaticText6 = label("StaticText6", 305, 15, 100, 20, "トラック:");
    StaticText7 = label("StaticText7", 345, 41, 20, 20, "／");
    OKBtn = button("OKBtn", 341, 300, 69, 20, "OK");
    OKBtn->OnAction = [this] { OKBtn_Action(); };
    CancelBtn = button("CancelBtn", 251, 300, 80, 20, "キャンセル");
    CancelBtn->OnAction = [this] { CancelBtn_Action(); };
    PushButton3 = button("PushButton3", 10, 300, 120, 20, "変換スタート");
    PushButton3->OnAction = [this] { PushButton3_Action(); };

    // The two small menus sit just right of the fields they fill: GenreEf ends at 305 + 80 = 385
    // and this menu starts at 390. They act as pickers, so the edit field holds the value and may
    // contain text that is in no list.
    PopupMenu1 = &Add<fw::PopupMenu>("PopupMenu1");
    PopupMenu1->SetBounds(390, 146, 20, 20);
    PopupMenu1->AddRows(Genres());
    PopupMenu1->OnChange = [this] { PopupMenu1_Change(); };
    PopupMenu2 = &Add<fw::PopupMenu>("PopupMenu2");
    PopupMenu2->SetBounds(390, 91, 20, 20);
    // The year rows are made in this event and not here, because they depend on the current date.
    PopupMenu2->OnOpen = [this] { PopupMenu2_Open(); };
    PopupMenu2->OnChange = [this] { PopupMenu2_Change(); };

    VideoKindPM = &Add<fw::PopupMenu>("VideoKindPM");
    VideoKindPM->SetBounds(102, 184, 188, 20);
    // Row numbers are the indexes of VideoKind: row 0 means no kind, rows 1 to 3 follow its table.
    // StartShow and SetData pass the list index straight through, so a row moved here would store
    // another kind than the one shown.
    VideoKindPM->AddRows({"音声のみ/未知のビデオ", "ムービー", "ミュージックビデオ", "テレビ番組"});
    VideoKindPM->SetListIndex(0);
    StaticText8 = label("StaticText8", 10, 188, 91, 20, "ビデオの種類：");

    mp = &Add<MoviePlayer>("mp");
    mp->SetBounds(305, 184, 100, 100);
    posST = label("posST", 199, 265, 100, 20, "0");
    posST->SetTextAlign(fw::StaticText::AlignCenter);
    Timer1 = &Add<fw::TimerControl>("Timer1");
    Timer1->SetPeriod(100);
    // Stays off until layOutPlayer learns that the movie has loaded.
    Timer1->SetMode(fw::Timer::ModeOff);
    Timer1->OnAction = [this] { Timer1_Action(); };
    fw::SetKeyDownHandler(*this, [this](const std::string &key) { return Event_KeyDown(key); });
}

DataWin::~DataWin() = default;

// --- Showing and putting back ---------------------------------------------------------------------

void DataWin::StartShow(std::shared_ptr<CConvSetting> job, std::int32_t row) {
    if (!job)
        return;
    // The window takes over the caller's share of the job. From here on each way out has to return
    // it to the list or hand it to its own run, and then empty cs.
    cs = std::move(job);
    bnn = row;
    const OrlanLapper::Item item = inputItem(*cs);
    if (item)
        SetTitle(item->DisplayName());
    // An empty mTitle falls back to InputTitle, the same rule SetToConvertList uses for the title
    // cell, so the editor and the list show the same title.
    TitleEf->SetText(cs->mTitle.empty() ? cs->InputTitle : cs->mTitle);
    ArtistEf->SetText(cs->mArtist);
    AlbumEf->SetText(cs->mAlbum);
    TrackNumEf->SetText(cs->mTrackNumber);
    TotalTrackEf->SetText(cs->mTrackCount);
    YearEf->SetText(cs->mYear);
    GenreEf->SetText(cs->mGenre);
    // "kVdV" gives 2, which selects "ミュージックビデオ".
    const int kind = VideoKind::IndexForCode(cs->mVideoType);
    VideoKindPM->SetListIndex(kind);
    // A code the table does not know shows as row 0. Clearing it makes the job agree with what the
    // menu shows.
    if (kind == 0)
        cs->mVideoType.clear();
    // Has to come before ShowModal, which returns only once the window has closed. The load result
    // may arrive while the modal loop is running.
    SetUpMovie(item);
    ShowModal();
}

// Copies the controls into the job and leaves the job in the window; the caller decides where it
// goes next. Texts are taken as typed, with no check that track numbers or the year are numeric.
void DataWin::SetData() {
    if (!cs)
        return;
    // Both titles are written. If only mTitle were, emptying the field would bring the old
    // InputTitle back through the fallback in StartShow and SetToConvertList.
    cs->mTitle = TitleEf->Text();
    cs->InputTitle = TitleEf->Text();
    cs->mArtist = ArtistEf->Text();
    cs->mAlbum = AlbumEf->Text();
    cs->mTrackNumber = TrackNumEf->Text();
    cs->mTrackCount = TotalTrackEf->Text();
    cs->mYear = YearEf->Text();
    cs->mGenre = GenreEf->Text();
    const int kind = VideoKindPM->ListIndex();
    // An index outside the four rows, such as -1 for no selection, leaves the job's kind as it
    // was. Row 0 is in range and stores an empty code.
    if (kind >= 0 && kind <= 3)
        cs->mVideoType = VideoKind::CodeForIndex(kind);
}

// Puts the job back into the main window's queue and list, then closes this window. Without a job
// or a main window nothing is inserted, but the window still closes. Cell texts are read from the
// job and not from the edit fields, so edits show up only if SetData ran before.
void DataWin::SetToConvertList() {
    // A local share keeps the main window alive until the row is complete.
    const std::shared_ptr<cWin> main = Globals::MainWin;
    if (cs && main) {
        cs->mVideoType = VideoKind::CodeForIndex(VideoKindPM->ListIndex());
        // The job goes to the end of mFile while its row returns to its old place, so the two
        // orders can differ. Column 7 carries the job's id.
        main->mFile.push_back(cs);
        fw::Listbox &list = *main->ConvFileList;
        // Rows may have left the list while the editor was open: the job goes
        // to the end then, never nowhere.
        const int row = std::clamp(bnn, 0, list.ListCount());
        // With bnn = 5 and three rows left, the clamp gives 3 and the row is added at the end;
        // with bnn = 1 it goes back to row 1.
        list.InsertRow(row);
        const OrlanLapper::Item item = inputItem(*cs);
        // If the path yields no item, the name is cut from the path text, so the row still has a
        // name.
        list.SetCell(row, 0, item ? item->Name() : OrlanLapper::ExtractFileName(cs->InputFile));
        // The order must match columns 1 to 5 of the list: title, artist, album, genre, year.
        // Column 4 takes cells[3], the genre.
        const std::string cells[] = {cs->mTitle.empty() ? cs->InputTitle : cs->mTitle, cs->mArtist,
                                     cs->mAlbum, cs->mGenre, cs->mYear};
        for (int c = 1; c <= 5; ++c) {
            list.SetCell(row, c, cells[c - 1]);
            list.SetCellType(row, c, fw::Listbox::TypeEditable);
        }
        // Shown as text, not as the code. Columns 6 and 7 are not made editable here, unlike the
        // five tag columns.
        list.SetCell(row, 6, VideoKind::TextForCode(cs->mVideoType));
        list.SetCell(row, 7, std::to_string(cs->myID));
        main->SetRemainCaption();
        // The start button is enabled just when AutoCB is off.
        main->StartBB->SetEnabled(!main->AutoCB->Value());
    }
    // Both are settled before Close, because Event_CancelClose checks them and would otherwise put
    // the job back a second time.
    cs.reset();
    closing_ = true;
    Close();
}

bool DataWin::Event_KeyDown(const std::string &key) {
    if (key != "\x1B")
        return false;
    // Pushes the button instead of calling its method, so Escape takes the same route as a click.
    // The result true marks the key as handled.
    CancelBtn->Push();
    return true;
}

bool DataWin::Event_CancelClose(bool appQuitting) {
    // Closed some other way than by its buttons: the job goes back as with Cancel.
    if (!closing_ && cs)
        SetToConvertList();
    return fw::Window::Event_CancelClose(appQuitting);
}

void DataWin::Event_Close() {
    // The timer stops before the player is unloaded, so that no tick asks for the position of a
    // movie that is gone.
    Timer1->SetMode(fw::Timer::ModeOff);
    mp->Unload();
    fw::Window::Event_Close();
}

// --- Buttons ---------------------------------------------------------------------------------------

void DataWin::OKBtn_Action() {
    // The order matters: SetToConvertList builds the row from the job and then lets go of it,
    // after which SetData would find no job and do nothing.
    SetData();
    SetToConvertList();
}

// Leaves out SetData, so the typed texts are dropped and the row shows the tags the job already
// had.
void DataWin::CancelBtn_Action() {
    SetToConvertList();
}

// Starts the job in its own run instead of returning it to the queue. The edits, the application
// bundle and the OnlyProgress mark are all set before LaunchVidmori is called. On success the
// window gives up its share of the job and closes without adding a row; on failure the job goes
// back to the list with the edits kept.
void DataWin::PushButton3_Action() {
    if (!cs)
        return;
    SetData();
    MClipmori::AppVidmori = fw::SpecialFolder::ApplicationBundle();
    cs->OnlyProgress = true;
    if (!cs->LaunchVidmori(false)) {
        // The hand-over failed: the job stays in the queue.
        cs->OnlyProgress = false;
        fw::Beep();
        SetToConvertList();
        return;
    }
    // As in SetToConvertList, the job is let go and closing_ set before Close; otherwise the close
    // event would queue a job that is already running.
    cs.reset();
    closing_ = true;
    Close();
}

// --- Pick lists ------------------------------------------------------------------------------------

void DataWin::PopupMenu1_Change() {
    // Also ends the call that clearing the selection below may cause; without this test such a
    // call would overwrite the field.
    if (PopupMenu1->ListIndex() < 0)
        return;
    GenreEf->SetText(PopupMenu1->Text());
    // Clears the selection, since the menu only supplies text and the field may be edited
    // afterwards.
    PopupMenu1->SetListIndex(-1);
}

// Offers ten years around the current one: in 2024 the rows run from 2019 to 2028. Old rows are
// deleted first, so opening again does not add the same years twice.
void DataWin::PopupMenu2_Open() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900.
    const int year = local.tm_year + 1900;
    PopupMenu2->DeleteAllRows();
    for (int y = year - 5; y <= year + 4; ++y)
        PopupMenu2->AddRow(std::to_string(y));
}

void DataWin::PopupMenu2_Change() {
    // The same guard as in PopupMenu1_Change, needed because the selection is cleared below.
    if (PopupMenu2->ListIndex() < 0)
        return;
    YearEf->SetText(PopupMenu2->Text());
    PopupMenu2->SetListIndex(-1);
}

// --- Preview ---------------------------------------------------------------------------------------

void DataWin::SetUpMovie(const OrlanLapper::Item &item) {
    // A missing file or a folder never reaches the player; layOutPlayer gets a default Loaded
    // instead, so the case without a preview is handled in one place.
    if (!item || !item->Exists() || item->Directory()) {
        layOutPlayer({});
        return;
    }
    // The callback holds a plain this and may run after Load has returned. Event_Close unloads the
    // player, and layOutPlayer checks for a closed window before it touches a control.
    mp->Load(item->POSIXPath(), [this](PreviewBackend::Loaded loaded) { layOutPlayer(loaded); });
}

// Fits the preview to what was loaded. A failed load hides the player and the position text and
// leaves the timer off; a picture keeps the square set in the constructor; sound alone gets a long
// flat bar. The timer starts in both successful cases.
void DataWin::layOutPlayer(const PreviewBackend::Loaded &loaded) {
    if (Closed())
        return;
    if (!loaded.ok) {
        mp->SetVisible(false);
        posST->SetVisible(false);
        return;
    }
    if (!loaded.video) {
        // Sound only: the controller bar across the window. (Decided by the
        // picture, not by the number of tracks: a movie without sound is no
        // sound file, and two sound tracks make no picture.)
        mp->SetBounds(20, mp->Top() + 54, Width() - 40, 16);
        // 430 - 100 - 40 puts the position text at left 290; its top stays at 265, below the bar.
        posST->SetLeft(Width() - posST->Width() - 40);
    }
    Timer1->SetMode(fw::Timer::ModeMultiple);
}

// Reads the position on each tick and rewrites the text only when it has changed, so a paused
// movie causes no redrawing. mPos starts at 0, so the label keeps its initial "0" until playback
// moves.
void DataWin::Timer1_Action() {
    const double position = mp->Position();
    if (position != mPos) {
        mPos = position;
        posST->SetText(QrnGetTimerString(mPos));
    }
}

// Formats seconds as text with hundredths, showing hours and minutes only when they are needed.
// 3725.5 splits into 1, 2 and 5 and gives "1:02:05.50"; 65.25 gives "1:05.25"; 7.5 gives "7.50".
// The leading unit is not padded, the ones after it have two digits.
std::string DataWin::QrnGetTimerString(double x) {
    // Adding half a hundredth lets rounding carry into the seconds. 59.996 becomes 60 and shows as
    // "1:00.00"; without it the seconds would stay at 59 while the hundredths rounded to 100.
    const long long s = static_cast<long long>(std::floor(x + 0.005));
    const long long h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    char text[64];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, r);
    else if (m > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld", m, r);
    else
        std::snprintf(text, sizeof text, "%lld", r);
    // Hundredths, two digits; a position just below a whole second shows .00.
    const long hundredths = std::clamp(std::lround((x - static_cast<double>(s)) * 100.0), 0L, 99L);
    // The clamp to 0 through 99 keeps this to a point, two digits and the terminator. For 59.996
    // the difference is slightly negative and rounds to 0.
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%02ld", hundredths);
    return std::string(text) + fraction;
}

// --- The one instance ------------------------------------------------------------------------------

std::shared_ptr<DataWin> DataWin::Instance() {
    return fw::ImplicitInstance<DataWin>();
}

// Drops the slot's share only. A window whose modal loop is running is also held by the handler in
// Install and lives until that returns.
void DataWin::Release() {
    fw::ImplicitInstanceSlot<DataWin>().reset();
}

// Should be called before the main window first asks for the editor. The handler blocks inside
// StartShow until the window has closed, so the caller continues after the job has been returned
// or started.
void DataWin::Install() {
    TagEditorLink::SetHandler([](std::shared_ptr<CConvSetting> job, std::int32_t row) {
        // The window lives on while its modal loop runs, even if the slot is replaced.
        const std::shared_ptr<DataWin> w = DataWin::Instance();
        w->StartShow(std::move(job), row);
    });
}
