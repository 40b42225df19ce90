/*
 * Runs one blocking HTTP transfer on a libcurl easy handle and turns libcurl's C callbacks into
 * virtual calls on the owning object. The constructor registers the static callbacks with this as
 * their user pointer, so the object must stay at its address. The setters change that same handle,
 * and Perform then runs it, after resetting the error text and the abort flag that the callbacks
 * may set. When no handle could be made, the setters do nothing and Perform reports
 * CURLE_FAILED_INIT.
 */
#include "platform/curl/CurlEasy.h"

#include <cstdio>
#include <curl/curl.h>

#include <mutex>

namespace curl {

void GlobalInit() {
    // Every constructor comes through here, also from several threads at once; call_once lets one
    // of them do the setup while the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {
// The header keeps the handle as void * so that its users need not include curl.h.
CURL *easy(void *h) {
    return static_cast<CURL *>(h);
}
} // namespace

// libcurl's callbacks, with the exact types it calls them with.
struct Callbacks {
    static std::size_t write(char *data, std::size_t size, std::size_t count, void *self) {
        auto *me = static_cast<CurlEasy *>(self);
        const std::size_t length = size * count;
        std::size_t taken = 0;
        // An exception must not unwind through libcurl's C code, so it counts as nothing taken,
        // which aborts the transfer for any non-empty piece.
        try {
            taken = me->Event_Write(std::string_view(data, length));
        } catch (...) {
            taken = 0;
        }
        if (taken != length)
            me->aborted_ = true;
        return taken;
    }
    static int progress(void *self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow) {
        auto *me = static_cast<CurlEasy *>(self);
        // A handler that throws ends the transfer just as one that returns true.
        bool abort = true;
        try {
            abort = me->Event_Progress(static_cast<double>(dlTotal), static_cast<double>(dlNow),
                                       static_cast<double>(ulTotal), static_cast<double>(ulNow));
        } catch (...) {
            abort = true;
        }
        if (abort)
            me->aborted_ = true;
        return abort ? 1 : 0;
    }
    static int debug(CURL *, curl_infotype type, char *data, std::size_t size, void *self) {
        // No exception may cross libcurl: a failing handler is reported and
        // the transfer goes on (debug lines change nothing of it).
        try {
            static_cast<CurlEasy *>(self)->Event_DebugMessage(static_cast<int>(type),
                                                              std::string_view(data, size));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "curl debug handler failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "curl debug handler failed\n");
        }
        return 0;
    }
};

CurlEasy::CurlEasy() {
    GlobalInit();
    handle_ = curl_easy_init();
    if (!handle_)
        return;
    CURL *h = easy(handle_);
    // Keeps libcurl from using signals for its timeouts, which do not go well with threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Callbacks::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Callbacks::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Callbacks::debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
}

CurlEasy::~CurlEasy() {
    if (handle_)
        curl_easy_cleanup(easy(handle_));
}

void CurlEasy::SetOptionURL(const std::string &url) {
    // libcurl copies the string, so url need not outlive the call.
    if (handle_)
        curl_easy_setopt(easy(handle_), CURLOPT_URL, url.c_str());
}

void CurlEasy::SetOptionProxy(const std::string &host) {
    if (!handle_)
        return;
    curl_easy_setopt(easy(handle_), CURLOPT_PROXY, host.c_str());
    // A proxy given here applies to every address, whatever no_proxy says.
    if (!host.empty())
        curl_easy_setopt(easy(handle_), CURLOPT_NOPROXY, "");
}

void CurlEasy::SetOptionProxyPort(std::int32_t port) {
    if (handle_)
        curl_easy_setopt(easy(handle_), CURLOPT_PROXYPORT, static_cast<long>(port));
}

void CurlEasy::SetNoProxy() {
    if (!handle_)
        return;
    // A later SetOptionProxy with a host undoes this, since it writes both options again.
    curl_easy_setopt(easy(handle_), CURLOPT_PROXY, "");
    curl_easy_setopt(easy(handle_), CURLOPT_NOPROXY, "*");
}

void CurlEasy::SetOptionVerbose(bool on) {
    if (handle_)
        curl_easy_setopt(easy(handle_), CURLOPT_VERBOSE, on ? 1L : 0L);
}

void CurlEasy::SetFailOnError(bool on) {
    if (handle_)
        curl_easy_setopt(easy(handle_), CURLOPT_FAILONERROR, on ? 1L : 0L);
}

int CurlEasy::Perform() {
    aborted_ = false;
    error_.clear();
    if (!handle_) {
        error_ = curl_easy_strerror(CURLE_FAILED_INIT);
        return CURLE_FAILED_INIT;
    }
    // The buffer lives only in this call, so libcurl is told to forget it below; otherwise later
    // use of the handle could write to a dead stack frame.
    char buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy(handle_), CURLOPT_ERRORBUFFER, buffer);
    const CURLcode result = curl_easy_perform(easy(handle_));
    curl_easy_setopt(easy(handle_), CURLOPT_ERRORBUFFER, nullptr);
    // libcurl may leave the buffer empty for some failures; the general text for the code is used
    // then.
    if (result != CURLE_OK)
        error_ = buffer[0] ? std::string(buffer) : std::string(curl_easy_strerror(result));
    return static_cast<int>(result);
}

long CurlEasy::ResponseCode() const {
    long code = 0;
    if (handle_)
        curl_easy_getinfo(easy(handle_), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// The default events accept all data, never abort and drop the verbose text, so a subclass
// overrides only what it needs.
std::size_t CurlEasy::Event_Write(std::string_view data) {
    return data.size();
}
bool CurlEasy::Event_Progress(double, double, double, double) {
    return false;
}
void CurlEasy::Event_DebugMessage(int, std::string_view) {}

} // namespace curl
