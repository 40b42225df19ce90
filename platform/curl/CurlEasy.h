#pragma once
// One transfer through libcurl's easy interface, set up by options and run by
// Perform on the calling thread. The received data, the progress and the
// verbose text arrive through three virtual events, which a subclass
// implements:
//   Event_Write     each piece of received data; returning anything but its
//                   length aborts the transfer;
//   Event_Progress  totals and amounts so far (0 while unknown), called often
//                   during the transfer and about once a second when it
//                   stalls; returning true aborts the transfer;
//   Event_DebugMessage  the verbose text, when OptionVerbose is on.
// Progress calls are switched on here: libcurl makes none by default.
//
// Only http and https addresses are fetched; certificates are verified as
// libcurl does by default. With SetFailOnError an HTTP status of 400 or more
// ends the transfer with an error instead of delivering the error page.
#include <cstdint>
#include <string>
#include <string_view>

namespace curl {

// Sets up libcurl for the program; call once before the first transfer and
// before any thread starts one (later calls do nothing).
void GlobalInit();

class CurlEasy {
public:
    CurlEasy();
    virtual ~CurlEasy();
    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;

    void SetOptionURL(const std::string &url);
    // The proxy host (an empty host means no proxy at all, also none from the
    // environment) and its port (0: the proxy protocol's default).
    void SetOptionProxy(const std::string &host);
    void SetOptionProxyPort(std::int32_t port);
    // No proxy for any address, whatever http_proxy and the like say.
    void SetNoProxy();
    void SetOptionVerbose(bool on);
    void SetFailOnError(bool on);

    // Runs the transfer; libcurl's result code (0 for success).
    int Perform();
    // After Perform: libcurl's text for the failure ("" after a success) and
    // the HTTP status of the last response (0 when none came).
    std::string ErrorText() const { return error_; }
    long ResponseCode() const;
    // Whether the last failure came from an event that asked to abort.
    bool Aborted() const { return aborted_; }

    static constexpr int kOK = 0;

protected:
    virtual std::size_t Event_Write(std::string_view data);
    virtual bool Event_Progress(double downloadTotal, double downloaded, double uploadTotal, double uploaded);
    virtual void Event_DebugMessage(int infoType, std::string_view text);

private:
    friend struct Callbacks;

    void *handle_ = nullptr;
    std::string error_;
    bool aborted_ = false;
};

} // namespace curl
