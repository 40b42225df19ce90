/*
 * Reads and writes text files in a given encoding while callers work in UTF-8. Input collects in a
 * buffer that Fill() extends from the file; lines are cut from it as bytes and then decoded
 * leniently, with the replacements counted. Output is encoded strictly, and a failed write marks
 * the stream as failed for good. Create and Append write straight to the named file, whereas
 * CreateReplacing writes a temporary file beside it that takes its place only through Commit();
 * closing or destroying such a stream without a commit discards it.
 */
#include "platform/framework/TextStreams.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework/FileDescriptor.h"

namespace fw {

// The result of fclose is lost here, so Commit() and Close() on the output side release the file
// and call fclose themselves.
void detail::FileCloser::operator()(std::FILE *f) const {
    if (f)
        std::fclose(f);
}

namespace {
constexpr std::size_t kChunk = 64 * 1024;
} // namespace

// --- TextInputStream ---------------------------------------------------------

TextInputStream::TextInputStream(detail::FilePtr file, TextEncoding encoding)
    : file_(std::move(file)), encoding_(encoding) {}

TextInputStream::~TextInputStream() = default;

std::unique_ptr<TextInputStream> TextInputStream::Open(const std::filesystem::path &path,
                                                       TextEncoding encoding) {
    std::error_code ec;
    // On Linux, fopen can open a directory for reading and only the reads fail, so directories are
    // refused up front. With the error code nothing is thrown, and fopen decides about a path that
    // cannot be examined.
    if (std::filesystem::is_directory(path, ec))
        return nullptr;
    detail::FilePtr f(std::fopen(path.c_str(), "rbe"));
    if (!f)
        return nullptr;
    return std::unique_ptr<TextInputStream>(new TextInputStream(std::move(f), encoding));
}

std::unique_ptr<TextInputStream> TextInputStream::FromBytes(std::string bytes, TextEncoding encoding) {
    std::unique_ptr<TextInputStream> in(new TextInputStream(nullptr, encoding));
    in->buffer_ = std::move(bytes);
    in->atEnd_ = true; // nothing more to fill from
    return in;
}

// Returns true only when bytes were added. It may move the unread part to the front of the buffer
// and change pos_, so a caller has to recompute any index it holds.
bool TextInputStream::Fill() {
    if (atEnd_ || !file_)
        return false;
    // Consumed bytes are dropped only once they make up half the buffer, so that no more bytes are
    // moved than are dropped: at pos_ 60 of 100, 40 bytes move; at 30 nothing does.
    if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    const std::size_t n = std::fread(buffer_.data() + old, 1, kChunk, file_.get());
    buffer_.resize(old + n);
    // A short read means the end or an error, and both stop further filling. Bytes that came in
    // before an error are still kept and handed out.
    if (n < kChunk) {
        if (std::ferror(file_.get()))
            readFailed_ = true;
        atEnd_ = true;
    }
    return n > 0;
}

// Runs once per stream: it switches encoding_ to UTF-8, which is ASCII compatible, so later reads
// pass it by.
void TextInputStream::LoadWideFile() {
    // Encodings whose bytes 0x0A and 0x0D occur inside characters are decoded
    // whole first; the lines are then cut from the UTF-8 text.
    while (Fill()) {
    }
    const ConversionResult r =
        TextConverter(encoding_, Encodings::UTF8).ConvertLenient(std::string_view(buffer_).substr(pos_));
    // Counted once only, since the replaced text is valid UTF-8 and a later Decode() finds nothing
    // wrong in it.
    decodeErrors_ += r.replacements;
    buffer_ = r.text;
    pos_ = 0;
    encoding_ = Encodings::UTF8;
}

std::string TextInputStream::Decode(std::string_view bytes) {
    const ConversionResult r = TextConverter(encoding_, Encodings::UTF8).ConvertLenient(bytes);
    decodeErrors_ += r.replacements;
    return r.text;
}

// Returns the line without its end, which goes to lastLineEnd_; that stays empty for a last line
// with no end. At the end of the input the result is an empty string, as for a blank line, so ask
// IsEOF() first. For encodings that are not ASCII compatible the bytes are UTF-8, not those of the
// file.
std::string TextInputStream::ReadLineBytes() {
    if (!encoding_.IsASCIICompatible())
        LoadWideFile();
    lastLineEnd_.clear();
    std::size_t scan = pos_;
    while (true) {
        const std::size_t hit = buffer_.find_first_of("\r\n", scan);
        if (hit == std::string::npos) {
            // Kept relative to pos_: with pos_ 60 and size 100 it is 40, and if Fill moves pos_ to
            // 0 the search goes on at 40, without rescanning the line.
            const std::size_t scanned = buffer_.size() - pos_; // Fill may move the buffer's start
            if (!Fill()) {
                std::string line = buffer_.substr(pos_);
                pos_ = buffer_.size();
                return line;
            }
            scan = pos_ + scanned;
            continue;
        }
        // If Fill brings nothing, the CR is the last byte of the input and is taken below as a
        // line end by itself.
        if (buffer_[hit] == '\r' && hit + 1 == buffer_.size() && Fill()) {
            scan = pos_; // decide CR or CRLF once the next byte is in
            continue;
        }
        std::string line = buffer_.substr(pos_, hit - pos_);
        if (buffer_[hit] == '\r' && hit + 1 < buffer_.size() && buffer_[hit + 1] == '\n') {
            lastLineEnd_ = "\r\n";
            pos_ = hit + 2;
        } else {
            lastLineEnd_.assign(1, buffer_[hit]);
            pos_ = hit + 1;
        }
        return line;
    }
}

std::string TextInputStream::ReadLine() {
    // The bytes are read before Decode() looks at encoding_, so a switch to UTF-8 during the read
    // is already in effect.
    return Decode(ReadLineBytes());
}

std::string TextInputStream::ReadAllBytes() {
    if (!encoding_.IsASCIICompatible())
        LoadWideFile();
    while (Fill()) {
    }
    std::string rest = buffer_.substr(pos_);
    pos_ = buffer_.size();
    return rest;
}

std::string TextInputStream::ReadAll() {
    return Decode(ReadAllBytes());
}

// May read from the file to find out. After the only line of "a\n" it returns true, so a closing
// line end does not produce an extra empty line.
bool TextInputStream::IsEOF() {
    if (pos_ < buffer_.size())
        return false;
    while (pos_ >= buffer_.size()) {
        if (!Fill())
            return true;
    }
    return false;
}

void TextInputStream::Close() {
    file_.reset();
    buffer_.clear();
    pos_ = 0;
    atEnd_ = true;
}

// --- TextOutputStream --------------------------------------------------------

TextOutputStream::TextOutputStream(detail::FilePtr file, TextEncoding encoding)
    : file_(std::move(file)), encoding_(encoding) {}

TextOutputStream::~TextOutputStream() {
    if (tempPath_)
        Discard();
}

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const std::filesystem::path &path,
                                                           TextEncoding encoding) {
    // Empties an existing file at once, before anything is written.
    detail::FilePtr f(std::fopen(path.c_str(), "wbe"));
    if (!f)
        return nullptr;
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(std::move(f), encoding));
}

std::unique_ptr<TextOutputStream> TextOutputStream::Append(const std::filesystem::path &path,
                                                           TextEncoding encoding) {
    detail::FilePtr f(std::fopen(path.c_str(), "abe"));
    if (!f)
        return nullptr;
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(std::move(f), encoding));
}

std::unique_ptr<TextOutputStream> TextOutputStream::CreateReplacing(const std::filesystem::path &path,
                                                                    TextEncoding encoding) {
    static std::atomic<unsigned> counter{0};
    if (path.filename().empty())
        return nullptr;
    // The temporary file goes into the target's own folder, because rename cannot cross file
    // systems.
    const std::filesystem::path folder =
        path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // Keep the mode of the file being replaced; a new file gets the usual mode
    // under the process's umask.
    struct stat st {};
    const bool replacing = ::stat(path.c_str(), &st) == 0;
    if (replacing && S_ISDIR(st.st_mode))
        return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates processes and the counter separates streams within one: for
        // out/list.txt in process 42 the first name is out/.list.txt.42.0.tmp.
        const std::filesystem::path temp =
            folder / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                      std::to_string(counter.fetch_add(1)) + ".tmp");
        // O_EXCL makes an existing file of that name an error, so another file is never
        // overwritten; the next round tries a new number.
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        // The mode given to open is narrowed by the umask, so the old file's mode is set
        // explicitly.
        if (replacing)
            (void)::fchmod(fd.get(), st.st_mode & 07777);
        std::FILE *f = ::fdopen(fd.get(), "wb");
        if (!f) {
            fd.reset();
            ::unlink(temp.c_str());
            return nullptr;
        }
        fd.release(); // closed with the stream
        std::unique_ptr<TextOutputStream> s(new TextOutputStream(detail::FilePtr(f), encoding));
        // A set tempPath_ is what marks the stream as a replacing one for Commit(), Close(),
        // Discard() and the destructor.
        s->tempPath_ = temp;
        s->targetPath_ = path;
        return s;
    }
    return nullptr;
}

// True means that stdio took the bytes, perhaps only into its buffer; a later failure shows in the
// result of Commit() or Close().
bool TextOutputStream::WriteBytes(std::string_view bytes) {
    if (!file_) {
        failed_ = true;
        return false;
    }
    if (bytes.empty())
        return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        if (!failed_) {
            lastError_ = ConversionResult();
            lastError_.error = ConversionError::Unsupported;
        }
        failed_ = true;
        return false;
    }
    return true;
}

bool TextOutputStream::Write(std::string_view text) {
    // Valid UTF-8 needs no conversion. Invalid text goes on to the converter, which fails and
    // supplies the position of the bad byte.
    if (encoding_ == Encodings::UTF8 && IsValidUTF8(text))
        return WriteBytes(text);
    ConversionResult r = TextConverter(Encodings::UTF8, encoding_).Convert(text);
    if (!r.ok()) {
        if (!failed_)
            lastError_ = r;
        failed_ = true;
        return false;
    }
    return WriteBytes(r.text);
}

bool TextOutputStream::WriteLine(std::string_view text) {
    // The delimiter is encoded together with the text, so it takes the target's form, and a line
    // that cannot be encoded leaves no lone delimiter behind.
    std::string line(text);
    line += delimiter_;
    return Write(line);
}

void TextOutputStream::Discard() {
    file_.reset();
    if (tempPath_) {
        // With the error code a failed removal does not throw, which matters as the destructor
        // calls this.
        std::error_code ec;
        std::filesystem::remove(*tempPath_, ec);
        tempPath_.reset();
    }
}

bool TextOutputStream::Commit() {
    if (!tempPath_)
        return Close();
    if (!file_ || failed_) {
        Discard();
        return false;
    }
    // The order matters: fflush hands the buffer to the system, fsync can then put it on disk, and
    // rename comes last so that the target never names a half-written file.
    bool ok = std::fflush(file_.get()) == 0;
    ok = ok && ::fsync(::fileno(file_.get())) == 0;
    std::FILE *f = file_.release();
    // fclose stands first so that it runs even after an earlier failure.
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
        ok = ::rename(tempPath_->c_str(), targetPath_->c_str()) == 0;
    if (!ok) {
        failed_ = true;
        Discard();
        return false;
    }
    // The temporary file is now the target, so the destructor must no longer remove it.
    tempPath_.reset();
    return true;
}

// For a replacing stream this means giving up: the temporary file goes and the target stays as it
// was. Otherwise the result covers all earlier writes too, and a repeated call gives the same
// answer.
bool TextOutputStream::Close() {
    if (tempPath_) {
        Discard();
        return false;
    }
    if (!file_)
        return !failed_;
    std::FILE *f = file_.release();
    const bool ok = std::fclose(f) == 0;
    if (!ok)
        failed_ = true;
    return ok && !failed_;
}

} // namespace fw
