#pragma once
// The job tag editor: a modal window in which the user edits the tags and the
// video kind of one waiting job, with a small player to look at its input.
// The main window hands it the job, taken out of its queue, and the number of
// the row it had; OK and Cancel (Escape too) put it back there, "変換スタート"
// hands it to a progress-only run of its own.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/OrlanLapperPaths.h"
#include "media/ui/MoviePlayer.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/PopupMenu.h"
#include "platform/framework/ui/Window.h"

class CConvSetting;

class DataWin : public fw::Window {
public:
    DataWin();
    ~DataWin() override;

    fw::StaticText *StaticText1 = nullptr;
    fw::EditField *TitleEf = nullptr;
    fw::EditField *ArtistEf = nullptr;
    fw::EditField *AlbumEf = nullptr;
    fw::EditField *TrackNumEf = nullptr;
    fw::EditField *TotalTrackEf = nullptr;
    fw::EditField *YearEf = nullptr;
    fw::EditField *GenreEf = nullptr;
    fw::StaticText *StaticText2 = nullptr;
    fw::StaticText *StaticText3 = nullptr;
    fw::StaticText *StaticText4 = nullptr;
    fw::StaticText *StaticText5 = nullptr;
    fw::StaticText *StaticText6 = nullptr;
    fw::StaticText *StaticText7 = nullptr;
    fw::PushButton *OKBtn = nullptr;
    fw::PushButton *CancelBtn = nullptr;
    fw::PushButton *PushButton3 = nullptr;
    fw::PopupMenu *PopupMenu1 = nullptr;
    fw::PopupMenu *PopupMenu2 = nullptr;
    fw::PopupMenu *VideoKindPM = nullptr;
    fw::StaticText *StaticText8 = nullptr;
    MoviePlayer *mp = nullptr;
    fw::StaticText *posST = nullptr;
    fw::TimerControl *Timer1 = nullptr;

    std::shared_ptr<CConvSetting> cs;
    std::int32_t bnn = 0;
    double mPos = 0;

    void OKBtn_Action();
    void CancelBtn_Action();
    void PushButton3_Action();
    void PopupMenu1_Change();
    void PopupMenu2_Open();
    void PopupMenu2_Change();
    void Timer1_Action();

    // Fills the window from the job and shows it modally; returns when it has closed.
    void StartShow(std::shared_ptr<CConvSetting> job, std::int32_t row);
    void SetData();
    void SetToConvertList();
    void SetUpMovie(const OrlanLapper::Item &item);
    static std::string QrnGetTimerString(double seconds);

    // The genre list, in its order.
    static const std::vector<std::string> &Genres();

    // The one instance, made on first use and again after it was closed.
    static std::shared_ptr<DataWin> Instance();
    static void Release();
    // Makes this window the main window's tag editor.
    static void Install();

    // Escape acts as "キャンセル".
    bool Event_KeyDown(const std::string &key);
    bool Event_CancelClose(bool appQuitting) override;
    // The preview stops with the window.
    void Event_Close() override;

private:
    void layOutPlayer(const PreviewBackend::Loaded &loaded);
    bool closing_ = false;
};
