// Draws the tag editor (with a movie in its preview) and the device-model
// window on the screen and saves a picture of each, for the documentation
// (see shoot.sh):
//
//   xvfb-run -a -s '-screen 0 1280x900x24' vm-window-shots MOVIE OUT_DIR
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

#include "media/ui/DataWin.h"
#include "media/ui/kisyuWindow.h"
#include "settings/CConvSetting.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vm-window-shots MOVIE OUT_DIR\n");
        return 2;
    }
    const std::string out = argv[2];
    auto job = std::make_shared<CConvSetting>(argv[1], "");
    job->InputTitle = "sample";
    job->mArtist = "アーティスト";
    job->mAlbum = "アルバム";
    job->mGenre = "J-Pop";
    job->mYear = "2007";
    job->mTrackNumber = "3";
    job->mTrackCount = "12";
    job->mVideoType = "kVdV";

    auto data = fw::NewWindow<DataWin>();
    data->cs = job;
    data->SetTitle("sample.mov");
    data->TitleEf->SetText(job->InputTitle);
    data->ArtistEf->SetText(job->mArtist);
    data->AlbumEf->SetText(job->mAlbum);
    data->GenreEf->SetText(job->mGenre);
    data->YearEf->SetText(job->mYear);
    data->TrackNumEf->SetText(job->mTrackNumber);
    data->TotalTrackEf->SetText(job->mTrackCount);
    data->VideoKindPM->SetListIndex(2);
    data->SetUpMovie(fw::FolderItem::FromPath(argv[1]));
    data->Show();
    data->Widget()->move(40, 40);
    auto kisyu = kisyuWindow::Instance();
    kisyu->Show();
    kisyu->Widget()->move(560, 40);

    QTimer::singleShot(3000, [&] {
        data->Widget()->grab().save(QString::fromStdString(out + "/tag-editor.png"));
        kisyu->Widget()->grab().save(QString::fromStdString(out + "/device-model-window.png"));
        data->cs.reset();
        // exit, not quit: quit asks the windows to close, and they may refuse.
        QApplication::exit(0);
    });
    const int status = QApplication::exec();
    // The windows go while the application still stands.
    kisyu.reset();
    kisyuWindow::Release();
    data.reset();
    return status;
}
