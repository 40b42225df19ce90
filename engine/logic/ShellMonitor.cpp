/*
 * Turns one chunk of program output into a ShellPoll and, for curl, slices the meter's values out
 * of it by position. Nothing is kept between calls, so a meter line split over two polls is read
 * as two separate messages.
 */
#include "engine/logic/ShellMonitor.h"

#include "platform/framework/Text.h"

namespace engine {

std::string CurlMeter::Caption() const {
    return "Time Left: " + timeLeft + " / Received: " + received + "B";
}

CurlMeter ReadCurlMeter(std::string_view message) {
    CurlMeter m;
    m.percent = fw::ValInt32(message.substr(0, 3));
    const std::string_view last13 = message.size() > 13 ? message.substr(message.size() - 13) : message;
    // Without a blank, find returns npos and min limits the length to all of last13; a leading
    // blank gives an empty time.
    m.timeLeft = fw::Trim(last13.substr(0, std::min(last13.find(' '), last13.size())));
    const std::string_view first20 = message.substr(0, 20);
    const std::size_t blank = first20.rfind(' ');
    m.received = fw::Trim(blank == std::string_view::npos ? first20 : first20.substr(blank + 1));
    return m;
}

ShellPoll ReadShellOutput(std::string chunk, bool isCurl) {
    ShellPoll p;
    const std::size_t cr = chunk.find('\r');
    if (cr != std::string::npos)
        chunk.erase(cr, 1);
    if (chunk.empty())
        return p;
    p.any = true;
    p.message = chunk;
    if (isCurl) {
        const CurlMeter m = ReadCurlMeter(chunk);
        p.barValue = m.percent;
        p.leftTime = m.Caption();
    }
    return p;
}

} // namespace engine
