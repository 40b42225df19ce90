/*
 * Keeps a music library as a folder of copied files plus an SQLite index with one row per track.
 * Adding a track creates the folder and index when needed, copies the file in, reads its
 * properties and inserts a row; tags are then written and tracks looked up by the row's id. Every
 * operation opens its own connection, and opening also brings an older index up to the present
 * columns. The changes to rows and the upgrade run in transactions that roll back unless
 * committed, and a copy whose row could not be stored is deleted again.
 */
#include "platform/musiclibrary/LocalLibrary.h"

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <system_error>

#include "platform/framework/WellKnownFolders.h"
#include "platform/musiclibrary/FileCopy.h"
#include "platform/musiclibrary/TrackProperties.h"

namespace musiclibrary {

namespace {

namespace fs = std::filesystem;

// The tag columns, in the order of TrackData's members.
constexpr std::array<const char *, 8> kTagColumns = {"name", "artist",       "album",       "genre",
                                                     "year", "track_number", "track_count", "video_kind"};

// Pairs with kTagColumns by index, so both overloads and that array must keep the same order, or a
// tag lands in another tag's column. The pointers reach into d and hold only as long as it lives.
std::array<const std::string *, 8> tagValues(const TrackData &d) {
    return {&d.name, &d.artist, &d.album, &d.genre, &d.year, &d.trackNumber, &d.trackCount, &d.videoKind};
}
std::array<std::string *, 8> tagValues(TrackData &d) {
    return {&d.name, &d.artist, &d.album, &d.genre, &d.year, &d.trackNumber, &d.trackCount, &d.videoKind};
}

// Callers declare their statements after the connection, so these are finalized first;
// sqlite3_close_v2 would also put off the closing while a statement is still open.
struct DbClose {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// IF NOT EXISTS leaves an older table untouched, which is why open() adds missing columns
// separately. AUTOINCREMENT keeps the id of a deleted row from being given out again. The defaults
// let an insert name just a few columns.
constexpr const char *kSchema = "CREATE TABLE IF NOT EXISTS tracks ("
                                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " location TEXT NOT NULL,"
                                " name TEXT NOT NULL DEFAULT '', artist TEXT NOT NULL DEFAULT '',"
                                " album TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '',"
                                " year TEXT NOT NULL DEFAULT '', track_number TEXT NOT NULL DEFAULT '',"
                                " track_count TEXT NOT NULL DEFAULT '', video_kind TEXT NOT NULL DEFAULT '',"
                                " date_added INTEGER NOT NULL DEFAULT (strftime('%s','now')),"
                                " length_ms INTEGER NOT NULL DEFAULT 0, bit_rate INTEGER NOT NULL DEFAULT 0,"
                                " sample_rate INTEGER NOT NULL DEFAULT 0)";

// The property columns, in the order of TrackProperties' members. An index
// made before they were kept gains them when it is opened, 0 for its tracks.
constexpr std::array<const char *, 3> kPropertyColumns = {"length_ms", "bit_rate", "sample_rate"};

Stmt prepare(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *raw = nullptr;
    // A failed prepare gives a null Stmt, which callers must test before binding or stepping.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return nullptr;
    return Stmt(raw);
}

bool exec(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One transaction: rolled back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // what is read inside the transaction cannot be changed by another connection before the
    // commit.
    explicit Transaction(sqlite3 *db) : db_(db), open_(exec(db, "BEGIN IMMEDIATE")) {}
    ~Transaction() {
        if (open_)
            exec(db_, "ROLLBACK");
    }
    bool ok() const { return open_; }
    bool Commit() {
        // Cleared first so that the destructor does not roll back a second time. A COMMIT that
        // fails, for example on a busy database, can leave the transaction open, hence the
        // explicit ROLLBACK below.
        open_ = false;
        if (exec(db_, "COMMIT"))
            return true;
        exec(db_, "ROLLBACK");
        return false;
    }

private:
    sqlite3 *db_;
    bool open_;
};

// The property columns the index lacks; none when it has no tracks table.
std::vector<const char *> missingPropertyColumns(sqlite3 *db) {
    std::set<std::string> have;
    if (Stmt info = prepare(db, "PRAGMA table_info(tracks)"))
        while (sqlite3_step(info.get()) == SQLITE_ROW)
            if (const unsigned char *name = sqlite3_column_text(info.get(), 1))
                have.insert(reinterpret_cast<const char *>(name));
    std::vector<const char *> missing;
    for (const char *c : kPropertyColumns)
        if (!have.empty() && !have.count(c))
            missing.push_back(c);
    return missing;
}

// Adds the property columns an older index lacks, in one transaction (looked
// for again inside it, as another process may have added them meanwhile).
bool addPropertyColumns(sqlite3 *db) {
    // Checked without a transaction first, so that opening an up-to-date index takes no write
    // lock.
    if (missingPropertyColumns(db).empty())
        return true;
    Transaction t(db);
    if (!t.ok())
        return false;
    for (const char *c : missingPropertyColumns(db))
        if (!exec(
                db,
                ("ALTER TABLE tracks ADD COLUMN " + std::string(c) + " INTEGER NOT NULL DEFAULT 0").c_str()))
            return false;
    return t.Commit();
}

Db open(const std::string &path, bool create) {
    sqlite3 *raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Owned before rc is looked at, because SQLite usually hands out a handle even when opening
    // fails, and that handle must be closed too.
    Db db(raw);
    if (rc != SQLITE_OK)
        return nullptr;
    // Waits up to 5 seconds for a lock. Set before the schema and column steps, since these can
    // already meet another process's lock.
    sqlite3_busy_timeout(db.get(), 5000);
    if (create && sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    if (!addPropertyColumns(db.get()))
        return nullptr;
    return db;
}

std::string baseName(const std::string &path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    // Cuts the last extension only: "a.tar.gz" gives "a.tar", while ".hidden" and "song" stay
    // whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

LocalLibrary::LocalLibrary(std::string folder) : folder_(std::move(folder)) {}

std::optional<std::string> LocalLibrary::DefaultFolder() {
    const auto music = fw::SpecialFolder::Music();
    if (!music)
        return std::nullopt;
    return music->Child(kFolderName).POSIXPath();
}

std::string LocalLibrary::IndexPath() const {
    return (fs::path(folder_) / kIndexName).string();
}

// Returns the new track's id, above 0; -1 when the library's folder or index cannot be used, or 0
// when this file could not be added. The failure text is set only when a pointer is given.
std::int32_t LocalLibrary::Add(const std::string &path, std::string *failure) {
    const auto fail = [&](std::int32_t result, const std::string &why) {
        if (failure)
            *failure = why;
        return result;
    };
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // Decides instead of the error code from creating the folder, so a folder that already exists
    // is fine.
    if (!fs::is_directory(folder_, ec))
        return fail(-1, "ライブラリのフォルダ\"" + folder_ + "\"を作れません");
    // Opened before the copy is made, so that an unusable index leaves no file behind.
    Db db = open(IndexPath(), true);
    if (!db)
        return fail(-1, "ライブラリの目録\"" + IndexPath() + "\"を開けません");
    const std::optional<std::string> copy = CopyIntoFolder(path, folder_);
    if (!copy)
        return fail(0, "\"" + path + "\"をライブラリのフォルダ\"" + folder_ + "\"にコピーできません");
    // Read before the transaction begins, so the write lock is not held while the file is
    // examined.
    const TrackProperties properties = ReadTrackProperties(path);
    std::int32_t id = 0;
    {
        Transaction t(db.get());
        Stmt insert =
            prepare(db.get(), "INSERT INTO tracks (location, name, length_ms, bit_rate, sample_rate)"
                              " VALUES (?1, ?2, ?3, ?4, ?5)");
        if (t.ok() && insert) {
            sqlite3_bind_text(insert.get(), 1, copy->c_str(), -1, SQLITE_TRANSIENT);
            // The name comes from the source, not the copy: a "Song.m4a" stored as "Song 2.m4a" is
            // still named "Song". SQLITE_TRANSIENT makes SQLite copy the text, which is needed
            // because this temporary string is gone after the statement.
            sqlite3_bind_text(insert.get(), 2, baseName(path).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert.get(), 3, properties.lengthMs);
            sqlite3_bind_int64(insert.get(), 4, properties.bitRateKbps);
            sqlite3_bind_int64(insert.get(), 5, properties.sampleRate);
            const sqlite3_int64 row =
                sqlite3_step(insert.get()) == SQLITE_DONE ? sqlite3_last_insert_rowid(db.get()) : 0;
            // Ids stay within 32 bits; past that the library takes no more tracks.
            if (row > 0 && row <= std::numeric_limits<std::int32_t>::max() && t.Commit())
                id = static_cast<std::int32_t>(row);
        }
    }
    // id is set only after a successful commit, and the block above has already rolled back
    // otherwise, so no row refers to the copy removed here.
    if (id == 0) {
        ::unlink(copy->c_str());
        return fail(0, "ライブラリの目録\"" + IndexPath() + "\"に書き込めません");
    }
    return id;
}

// Changes only the tags that are not empty; an empty one leaves the stored value as it is, so a
// tag cannot be cleared this way. False when no track has the id.
bool LocalLibrary::Write(std::int32_t id, const TrackData &data) {
    Db db = open(IndexPath(), false);
    if (!db || id <= 0)
        return false;
    // The no-op assignment lets each tag be appended with a leading comma and keeps the statement
    // valid when all are empty. With name and album set it becomes "UPDATE tracks SET id = id,
    // name = ?1, album = ?2 WHERE id = ?3".
    std::string sql = "UPDATE tracks SET id = id";
    const auto values = tagValues(data);
    std::vector<const std::string *> bound;
    for (std::size_t i = 0; i < kTagColumns.size(); ++i) {
        if (values[i]->empty())
            continue;
        bound.push_back(values[i]);
        sql += std::string(", ") + kTagColumns[i] + " = ?" + std::to_string(bound.size());
    }
    sql += " WHERE id = ?" + std::to_string(bound.size() + 1);
    Transaction t(db.get());
    Stmt update = prepare(db.get(), sql);
    if (!t.ok() || !update)
        return false;
    for (std::size_t i = 0; i < bound.size(); ++i)
        sqlite3_bind_text(update.get(), static_cast<int>(i + 1), bound[i]->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(update.get(), static_cast<int>(bound.size() + 1), id);
    // An unknown id matches no row and still steps to SQLITE_DONE, so the change count is what
    // reveals it.
    if (sqlite3_step(update.get()) != SQLITE_DONE || sqlite3_changes(db.get()) != 1)
        return false;
    return t.Commit();
}

std::optional<LocalLibrary::Track> LocalLibrary::Find(std::int32_t id) const {
    Db db = open(IndexPath(), false);
    if (!db)
        return std::nullopt;
    std::string sql = "SELECT location";
    for (const char *c : kTagColumns)
        sql += std::string(", ") + c;
    for (const char *c : kPropertyColumns)
        sql += std::string(", ") + c;
    sql += " FROM tracks WHERE id = ?1";
    Stmt select = prepare(db.get(), sql);
    if (!select)
        return std::nullopt;
    sqlite3_bind_int(select.get(), 1, id);
    if (sqlite3_step(select.get()) != SQLITE_ROW)
        return std::nullopt;
    auto text = [&](int column) {
        const unsigned char *t = sqlite3_column_text(select.get(), column);
        return t ? std::string(reinterpret_cast<const char *>(t)) : std::string();
    };
    Track track;
    track.id = id;
    track.location = text(0);
    const auto values = tagValues(track.data);
    for (std::size_t i = 0; i < values.size(); ++i)
        *values[i] = text(static_cast<int>(i + 1));
    // Follows the order of the SELECT: column 0 is the location, 1 to 8 the tags, so the
    // properties start at 8 + 1 = 9 and end at 11.
    const int first = static_cast<int>(values.size() + 1);
    track.properties.lengthMs = sqlite3_column_int64(select.get(), first);
    track.properties.bitRateKbps = sqlite3_column_int64(select.get(), first + 1);
    track.properties.sampleRate = sqlite3_column_int64(select.get(), first + 2);
    return track;
}

} // namespace musiclibrary
