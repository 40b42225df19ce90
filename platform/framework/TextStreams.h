#pragma once
// Text files read and written line by line in a given encoding. Lines come and go
// as UTF-8; the encoding applies to the bytes in the file only.
#include "platform/framework/TextEncoding.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fw {

namespace detail {
struct FileCloser {
    void operator()(std::FILE *f) const;
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
} // namespace detail

// Reads a text file. Lines may end in CR, LF or CRLF (files from the classic Mac,
// from Windows and from Unix are all read the same way).
class TextInputStream {
public:
    // None when the file cannot be opened for reading.
    static std::unique_ptr<TextInputStream> Open(const std::filesystem::path &path,
                                                 TextEncoding encoding = Encodings::UTF8);
    // Reads bytes already in memory (a document read with ReadRegularFile).
    static std::unique_ptr<TextInputStream> FromBytes(std::string bytes,
                                                      TextEncoding encoding = Encodings::UTF8);

    TextInputStream(const TextInputStream &) = delete;
    TextInputStream &operator=(const TextInputStream &) = delete;
    ~TextInputStream();

    TextEncoding Encoding() const { return encoding_; }
    // Takes effect for the lines read after the call.
    void SetEncoding(TextEncoding encoding) { encoding_ = encoding; }

    // The next line without its line end, decoded to UTF-8; empty at the end of the
    // file. Bytes that are invalid in the encoding become U+FFFD and are counted
    // in DecodeErrors().
    std::string ReadLine();
    // The next line as the bytes in the file, without its line end.
    std::string ReadLineBytes();
    // The line end of the line read last: "\r\n", "\n", "\r", or "" when that line
    // ran to the end of the file.
    const std::string &LastLineEnd() const { return lastLineEnd_; }
    // Everything from the current position to the end, decoded (line ends kept).
    std::string ReadAll();
    // Everything from the current position to the end, as bytes.
    std::string ReadAllBytes();

    // True when nothing is left to read (the framework's EOF; <cstdio> owns that name).
    bool IsEOF();
    // Number of bytes that could not be decoded so far.
    std::size_t DecodeErrors() const { return decodeErrors_; }
    // True when reading the file failed (an I/O error, not the end of the file).
    bool ReadFailed() const { return readFailed_; }

    void Close();

private:
    TextInputStream(detail::FilePtr file, TextEncoding encoding);
    bool Fill();
    std::string Decode(std::string_view bytes);
    void LoadWideFile();

    detail::FilePtr file_;
    TextEncoding encoding_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool atEnd_ = false;
    bool readFailed_ = false;
    std::size_t decodeErrors_ = 0;
    std::string lastLineEnd_;
};

// Writes a text file in a given encoding with a chosen line end.
// A character the encoding cannot hold is never dropped: the call that holds it
// writes nothing, returns false and records the character in LastError().
class TextOutputStream {
public:
    // Creates (or truncates) the file; none when it cannot be created.
    static std::unique_ptr<TextOutputStream> Create(const std::filesystem::path &path,
                                                    TextEncoding encoding = Encodings::UTF8);
    // Opens the file for appending, creating it when missing.
    static std::unique_ptr<TextOutputStream> Append(const std::filesystem::path &path,
                                                    TextEncoding encoding = Encodings::UTF8);
    // Writes to a new temporary file in the same folder as path; Commit() renames it
    // over path. Dropped (or closed) without Commit(), the temporary file is removed
    // and path stays as it was. None when the temporary file cannot be created.
    static std::unique_ptr<TextOutputStream> CreateReplacing(const std::filesystem::path &path,
                                                             TextEncoding encoding = Encodings::UTF8);

    TextOutputStream(const TextOutputStream &) = delete;
    TextOutputStream &operator=(const TextOutputStream &) = delete;
    ~TextOutputStream();

    TextEncoding Encoding() const { return encoding_; }
    void SetEncoding(TextEncoding encoding) { encoding_ = encoding; }
    // The line end WriteLine appends ("\n" unless set).
    const std::string &Delimiter() const { return delimiter_; }
    void SetDelimiter(std::string delimiter) { delimiter_ = std::move(delimiter); }

    // Writes UTF-8 text converted to the encoding.
    bool Write(std::string_view text);
    // Writes the text followed by the delimiter.
    bool WriteLine(std::string_view text);
    // Writes bytes as they are (already in the file's encoding).
    bool WriteBytes(std::string_view bytes);

    // The first failure: the character the encoding could not hold, or an I/O error.
    const ConversionResult &LastError() const { return lastError_; }
    // True when some write failed (a character could not be held or the disk failed).
    bool Failed() const { return failed_; }

    // A stream made by CreateReplacing: flushes, syncs and renames the temporary
    // file over the target. Refused (false, target untouched) when any write failed.
    // Other streams: the same as Close().
    bool Commit();
    // Flushes and closes; false when a write or the flush failed. A stream made by
    // CreateReplacing is discarded by Close() when it was not committed.
    bool Close();

private:
    TextOutputStream(detail::FilePtr file, TextEncoding encoding);
    void Discard();

    detail::FilePtr file_;
    TextEncoding encoding_;
    std::string delimiter_ = "\n";
    bool failed_ = false;
    ConversionResult lastError_;
    std::optional<std::filesystem::path> tempPath_;   // set for CreateReplacing
    std::optional<std::filesystem::path> targetPath_; // set for CreateReplacing
};

} // namespace fw
