#pragma once
// The framework's texts (UTF-8 std::string) to and from Qt's strings, for the
// controls, menus and dialogs over Qt Widgets.
#include <QByteArray>
#include <QString>

#include <string>

namespace fw {

inline QString qstr(const std::string &s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string ustr(const QString &s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Line ends as a control shows them: CR and CRLF become LF (the text itself
// keeps what was written).
inline QString displayLines(const std::string &s) {
    QString q = qstr(s);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    q.replace(QChar('\r'), QChar('\n'));
    return q;
}

} // namespace fw
