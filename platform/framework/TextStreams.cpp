#include "platform/framework/TextStreams.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

void detail::FileCloser::operator()(std::FILE *f) const {
    if (f)
        std::fclose(f);
}

namespace {
constexpr std::size_t kChunk = 64 * 1024;
} // namespace

// --- TextInputStream ---------------------------------------------------------

TextInputStream::TextInputStream(detail::FilePtr file, TextEncoding encoding)
    : mFile(std::move(file)), mEncoding(encoding) {}

TextInputStream::~TextInputStream() = default;

std::unique_ptr<TextInputStream> TextInputStream::Open(const std::filesystem::path &path,
                                                       TextEncoding encoding) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return nullptr;
    detail::FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return nullptr;
    return std::unique_ptr<TextInputStream>(new TextInputStream(std::move(f), encoding));
}

std::unique_ptr<TextInputStream> TextInputStream::FromBytes(std::string bytes, TextEncoding encoding) {
    std::unique_ptr<TextInputStream> in(new TextInputStream(nullptr, encoding));
    in->mBuffer = std::move(bytes);
    in->mAtEnd = true; // nothing more to fill from
    return in;
}

bool TextInputStream::Fill() {
    if (mAtEnd || !mFile)
        return false;
    if (mPos > 0 && mPos >= mBuffer.size() / 2) {
        mBuffer.erase(0, mPos);
        mPos = 0;
    }
    const std::size_t old = mBuffer.size();
    mBuffer.resize(old + kChunk);
    const std::size_t n = std::fread(mBuffer.data() + old, 1, kChunk, mFile.get());
    mBuffer.resize(old + n);
    if (n < kChunk) {
        if (std::ferror(mFile.get()))
            mReadFailed = true;
        mAtEnd = true;
    }
    return n > 0;
}

void TextInputStream::LoadWideFile() {
    // Encodings whose bytes 0x0A and 0x0D occur inside characters are decoded
    // whole first; the lines are then cut from the UTF-8 text.
    while (Fill()) {
    }
    const ConversionResult r =
        TextConverter(mEncoding, Encodings::UTF8).ConvertLenient(std::string_view(mBuffer).substr(mPos));
    mDecodeErrors += r.replacements;
    mBuffer = r.text;
    mPos = 0;
    mEncoding = Encodings::UTF8;
}

std::string TextInputStream::Decode(std::string_view bytes) {
    const ConversionResult r = TextConverter(mEncoding, Encodings::UTF8).ConvertLenient(bytes);
    mDecodeErrors += r.replacements;
    return r.text;
}

std::string TextInputStream::ReadLineBytes() {
    if (!mEncoding.IsASCIICompatible())
        LoadWideFile();
    mLastLineEnd.clear();
    std::size_t scan = mPos;
    while (true) {
        const std::size_t hit = mBuffer.find_first_of("\r\n", scan);
        if (hit == std::string::npos) {
            const std::size_t scanned = mBuffer.size() - mPos; // Fill may move the buffer's start
            if (!Fill()) {
                std::string line = mBuffer.substr(mPos);
                mPos = mBuffer.size();
                return line;
            }
            scan = mPos + scanned;
            continue;
        }
        if (mBuffer[hit] == '\r' && hit + 1 == mBuffer.size() && Fill()) {
            scan = mPos; // decide CR or CRLF once the next byte is in
            continue;
        }
        std::string line = mBuffer.substr(mPos, hit - mPos);
        if (mBuffer[hit] == '\r' && hit + 1 < mBuffer.size() && mBuffer[hit + 1] == '\n') {
            mLastLineEnd = "\r\n";
            mPos = hit + 2;
        } else {
            mLastLineEnd.assign(1, mBuffer[hit]);
            mPos = hit + 1;
        }
        return line;
    }
}

std::string TextInputStream::ReadLine() {
    return Decode(ReadLineBytes());
}

std::string TextInputStream::ReadAllBytes() {
    if (!mEncoding.IsASCIICompatible())
        LoadWideFile();
    while (Fill()) {
    }
    std::string rest = mBuffer.substr(mPos);
    mPos = mBuffer.size();
    return rest;
}

std::string TextInputStream::ReadAll() {
    return Decode(ReadAllBytes());
}

bool TextInputStream::IsEOF() {
    if (mPos < mBuffer.size())
        return false;
    while (mPos >= mBuffer.size()) {
        if (!Fill())
            return true;
    }
    return false;
}

void TextInputStream::Close() {
    mFile.reset();
    mBuffer.clear();
    mPos = 0;
    mAtEnd = true;
}

// --- TextOutputStream --------------------------------------------------------

TextOutputStream::TextOutputStream(detail::FilePtr file, TextEncoding encoding)
    : mFile(std::move(file)), mEncoding(encoding) {}

TextOutputStream::~TextOutputStream() {
    if (mTempPath)
        Discard();
}

std::unique_ptr<TextOutputStream> TextOutputStream::Create(const std::filesystem::path &path,
                                                           TextEncoding encoding) {
    detail::FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return nullptr;
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(std::move(f), encoding));
}

std::unique_ptr<TextOutputStream> TextOutputStream::Append(const std::filesystem::path &path,
                                                           TextEncoding encoding) {
    detail::FilePtr f(std::fopen(path.c_str(), "ab"));
    if (!f)
        return nullptr;
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(std::move(f), encoding));
}

std::unique_ptr<TextOutputStream> TextOutputStream::CreateReplacing(const std::filesystem::path &path,
                                                                    TextEncoding encoding) {
    static std::atomic<unsigned> counter{0};
    if (path.filename().empty())
        return nullptr;
    const std::filesystem::path folder =
        path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // Keep the mode of the file being replaced; a new file gets the usual mode
    // under the process's umask.
    struct stat st {};
    const bool replacing = ::stat(path.c_str(), &st) == 0;
    if (replacing && S_ISDIR(st.st_mode))
        return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temp =
            folder / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                      std::to_string(counter.fetch_add(1)) + ".tmp");
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        if (replacing)
            (void)::fchmod(fd, st.st_mode & 07777);
        std::FILE *f = ::fdopen(fd, "wb");
        if (!f) {
            ::close(fd);
            ::unlink(temp.c_str());
            return nullptr;
        }
        std::unique_ptr<TextOutputStream> s(new TextOutputStream(detail::FilePtr(f), encoding));
        s->mTempPath = temp;
        s->mTargetPath = path;
        return s;
    }
    return nullptr;
}

bool TextOutputStream::WriteBytes(std::string_view bytes) {
    if (!mFile) {
        mFailed = true;
        return false;
    }
    if (bytes.empty())
        return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), mFile.get()) != bytes.size()) {
        if (!mFailed) {
            mLastError = ConversionResult();
            mLastError.error = ConversionError::Unsupported;
        }
        mFailed = true;
        return false;
    }
    return true;
}

bool TextOutputStream::Write(std::string_view text) {
    if (mEncoding == Encodings::UTF8 && IsValidUTF8(text))
        return WriteBytes(text);
    ConversionResult r = TextConverter(Encodings::UTF8, mEncoding).Convert(text);
    if (!r.ok()) {
        if (!mFailed)
            mLastError = r;
        mFailed = true;
        return false;
    }
    return WriteBytes(r.text);
}

bool TextOutputStream::WriteLine(std::string_view text) {
    std::string line(text);
    line += mDelimiter;
    return Write(line);
}

void TextOutputStream::Discard() {
    mFile.reset();
    if (mTempPath) {
        std::error_code ec;
        std::filesystem::remove(*mTempPath, ec);
        mTempPath.reset();
    }
}

bool TextOutputStream::Commit() {
    if (!mTempPath)
        return Close();
    if (!mFile || mFailed) {
        Discard();
        return false;
    }
    bool ok = std::fflush(mFile.get()) == 0;
    ok = ok && ::fsync(::fileno(mFile.get())) == 0;
    std::FILE *f = mFile.release();
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
        ok = ::rename(mTempPath->c_str(), mTargetPath->c_str()) == 0;
    if (!ok) {
        mFailed = true;
        Discard();
        return false;
    }
    mTempPath.reset();
    return true;
}

bool TextOutputStream::Close() {
    if (mTempPath) {
        Discard();
        return false;
    }
    if (!mFile)
        return !mFailed;
    std::FILE *f = mFile.release();
    const bool ok = std::fclose(f) == 0;
    if (!ok)
        mFailed = true;
    return ok && !mFailed;
}

} // namespace fw
