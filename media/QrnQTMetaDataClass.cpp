/*
 * Answers tag questions about one movie through a chain of lazily filled steps. A getter names one
 * or two keys, GetValue finds the item through FindKey, and Item asks mMetaData, which asks mMovie
 * to open the file. Each step keeps what it obtained, and a null from an early step turns into
 * empty text further on.
 */
#include "media/QrnQTMetaDataClass.h"

#include "media/QrnQTMetaDataModule.h"
#include "media/TagText.h"
#include "platform/framework/Text.h"

QrnQTMetaDataClass::QrnQTMetaDataClass(std::optional<fw::FolderItem> file, MovieOpener opener)
    : mFile(std::move(file)), mOpener(std::move(opener)) {
    // Calling an empty std::function throws, and mMovie would swallow that and treat every file as
    // no movie.
    if (!mOpener)
        mOpener = [](const fw::FolderItem &item) { return qt::MetaDataMovie::Open(item); };
}

std::shared_ptr<qt::MetaDataMovie> QrnQTMetaDataClass::mMovie() {
    if (mFile && !mMmovie && !mOpenTried) {
        // Set before the attempt, so that a throw or a null result also counts as tried.
        mOpenTried = true;
        try {
            mMmovie = mOpener(*mFile);
        } catch (...) {
            mMmovie = nullptr; // a file that cannot be opened is no movie
        }
    }
    return mMmovie;
}

std::shared_ptr<qt::QTMetaData> QrnQTMetaDataClass::mMetaData() {
    // A null container is not remembered as such: the next question asks the movie again, but does
    // not reopen the file.
    if (!mMmetadata) {
        if (const auto movie = mMovie())
            mMmetadata = movie->MetaData();
    }
    return mMmetadata;
}

int QrnQTMetaDataClass::CountItems() {
    const auto metaData = mMetaData();
    return metaData ? metaData->CountItems() : 0;
}

std::shared_ptr<QrnQTMetaDataItemMBS> QrnQTMetaDataClass::Item(int index) {
    if (index < 0 || index > CountItems())
        return nullptr;
    const auto metaData = mMetaData();
    if (!metaData)
        return nullptr;
    // Size 1 means only the null at index 0 is there, so the walk's first item lands at index 1.
    if (mItem.size() <= 1) {
        for (auto item = metaData->FirstItem(); item; item = metaData->NextItem())
            mItem.push_back(std::make_shared<QrnQTMetaDataItemMBS>(item));
    }
    // A container that reports more items than its walk gives has none there.
    if (static_cast<std::size_t>(index) >= mItem.size())
        return nullptr;
    return mItem[static_cast<std::size_t>(index)];
}

std::string QrnQTMetaDataClass::Key(int index) {
    const auto item = Item(index);
    return item ? item->Key() : std::string();
}

std::string QrnQTMetaDataClass::Value(int index) {
    const auto item = Item(index);
    return item ? item->Value() : std::string();
}

int QrnQTMetaDataClass::FindKey(std::string_view key) {
    for (int i = 1; i <= CountItems(); ++i)
        if (fw::TextEquals(Key(i), key))
            return i;
    return 0;
}

std::string QrnQTMetaDataClass::GetValue(std::string_view key1, std::string_view key2) {
    int i = FindKey(key1);
    // The check keeps an empty key2 from matching an item whose key is empty.
    if (i == 0 && !key2.empty())
        i = FindKey(key2);
    return i > 0 ? Value(i) : std::string();
}

std::string QrnQTMetaDataClass::tagText(std::string_view key1, std::string_view key2) {
    // Values of the text types are UTF-8 already; a text stored under a binary
    // type still reaches the job as UTF-8.
    return media::TagTextFromBytes(GetValue(key1, key2), fw::Encodings::MacRoman);
}

std::string QrnQTMetaDataClass::GetDisplayName() {
    // The joined key is a temporary that lives until tagText returns, so passing it as a view is
    // fine.
    return tagText("com.apple.quicktime.displayname", QrnQTMetaDataModule::gCpyr() + "nam");
}

std::string QrnQTMetaDataClass::GetArtist() {
    return tagText("com.apple.quicktime.artist", QrnQTMetaDataModule::gCpyr() + "ART");
}

std::string QrnQTMetaDataClass::GetAlbum() {
    return tagText("com.apple.quicktime.album", QrnQTMetaDataModule::gCpyr() + "alb");
}

std::string QrnQTMetaDataClass::GetGenre() {
    return tagText(QrnQTMetaDataModule::gCpyr() + "gen", "");
}

std::string QrnQTMetaDataClass::GetYear() {
    return tagText(QrnQTMetaDataModule::gCpyr() + "day", "");
}

std::string QrnQTMetaDataClass::trackField(std::size_t offset) {
    const std::string v = GetValue("trkn", "");
    // The track count at offset 4 needs six bytes: 00 00 00 03 00 0C gives "3" and "12", while the
    // first four bytes alone give "3" and empty text.
    if (v.size() < offset + 2)
        return std::string();
    const unsigned number = (static_cast<unsigned>(static_cast<unsigned char>(v[offset])) << 8) |
                            static_cast<unsigned char>(v[offset + 1]);
    return std::to_string(number);
}

std::string QrnQTMetaDataClass::GetTrackNumber() {
    return trackField(2);
}

std::string QrnQTMetaDataClass::GetTotalTrack() {
    return trackField(4);
}
