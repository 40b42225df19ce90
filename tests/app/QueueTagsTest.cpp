// A queued movie's own tags fill its row and its job.
#include "QueueTestSupport.h"

#include <QMimeData>
#include <QUrl>

namespace apptest {
namespace {

using QueueTagsTest = AppDocumentTest;

// The movies are all delivered in one drop, and row r and job r are then compared with case r, so
// the test also relies on the queue keeping the order of the dropped URLs.
TEST_F(QueueTagsTest, DroppedMoviesShowTheirTagsAndKeepTheTitleFromTheirName) {
    struct Case {
        std::string name;
        Strings metadata;
        // Column 1 shows the title tag, or the file name without its extension when there is none:
        // "trackonly" appears in the cell while mTitle stays empty.
        Strings cells; // columns 1 to 5
        std::string mTitle, trackNumber, trackCount;
    };
    const std::vector<Case> cases = {
        {"tagged.mp4",
         {"title=曲名", "artist=歌手", "album=アルバム", "genre=Pop", "date=2007", "track=3/12"},
         {"曲名", "歌手", "アルバム", "Pop", "2007"},
         "曲名",
         "3",
         "12"},
        {"trackonly.mp4", {"track=5/9"}, {"trackonly", "", "", "", ""}, "", "5", "9"},
        {"plain.mov", {}, {"plain", "", "", "", ""}, "", "", ""},
    };
    QMimeData drop;
    QList<QUrl> urls;
    for (const Case &c : cases)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(movie(c.name, c.metadata).POSIXPath())));
    // A file that is no movie at all keeps the job's own (empty) tags.
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file("notes.mov", "not a movie").POSIXPath())));
    drop.setUrls(urls);

    Globals::MainWinOpen();
    cWin &w = *Globals::MainWin;
    w.DeliverDrop(drop);
    // The extra job is notes.mov, which is queued although it holds no movie. The size must be
    // right before the loop below indexes mFile.
    ASSERT_EQ(w.mFile.size(), cases.size() + 1);
    EXPECT_EQ(column(w, 1).back(), "notes");
    for (std::size_t r = 0; r < cases.size(); ++r) {
        const Case &c = cases[r];
        SCOPED_TRACE(c.name);
        Strings cells;
        for (int col = 1; col <= 5; ++col)
            cells.push_back(w.ConvFileList->Cell(static_cast<int>(r), col));
        EXPECT_EQ(cells, c.cells);
        const CConvSetting &job = *w.mFile[r];
        EXPECT_EQ(w.ConvFileList->Cell(static_cast<int>(r), 7), std::to_string(job.myID));
        EXPECT_EQ(job.InputTitle, fs::path(c.name).stem().string()) << "the title from the name stays";
        EXPECT_EQ(job.mTitle, c.mTitle);
        // Cell 0 is the title, checked through mTitle above, so the comparison starts at the
        // second cell: artist, album, genre and year, in that order.
        EXPECT_EQ(std::vector<std::string>({job.mArtist, job.mAlbum, job.mGenre, job.mYear}),
                  Strings(c.cells.begin() + 1, c.cells.end()));
        EXPECT_EQ(job.mTrackNumber, c.trackNumber);
        EXPECT_EQ(job.mTrackCount, c.trackCount);
    }
}

} // namespace
} // namespace apptest
