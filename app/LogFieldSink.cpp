/*
 * Both routes a line can take, the direct call and the posted one, end in appendNow, so the field
 * is touched on the application's thread only.
 */
#include "app/LogFieldSink.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/framework/Timer.h"

void LogFieldSink::AppendLogLine(std::string_view line) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        appendNow(std::string(line));
        return;
    }
    // The post holds a weak reference and its own copy of the text: the view may not outlive this
    // call, and a sink destroyed meanwhile just drops the line.
    std::weak_ptr<LogFieldSink> self = weak_from_this();
    fw::PostToEventLoop([self, text = std::string(line)] {
        if (auto sink = self.lock())
            sink->appendNow(text);
    });
}

void LogFieldSink::appendNow(const std::string &line) {
    if (!field_)
        return;
    field_->AppendText(line + kEndOfLine);
    // Keep the last line in view however long the log grows.
    field_->SetScrollPosition(kScrollToEnd);
}
