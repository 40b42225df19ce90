/*
 * Measures text through Qt in the widget's present font, so a font change shows in the next call.
 */
#include "platform/framework/ui/TextMetrics.h"

#include "platform/framework/ui/Controls.h"

#include <QLabel>
#include <QTextLayout>
#include <QTextLine>
#include <QWidget>

#include <cmath>

namespace fw {

int LineHeight(const Control &control) {
    const QWidget *w = control.Widget();
    if (!w)
        return 0;
    // The sample mixes an accent, descenders and Japanese, so fallback fonts count; rounding up
    // keeps a part of a pixel.
    QTextLayout layout(QStringLiteral("Ágjy|漢字かなカナ"), w->font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return static_cast<int>(std::ceil(line.height()));
}

int TextHeight(const StaticText &text) {
    const auto *label = qobject_cast<const QLabel *>(text.Widget());
    if (!label)
        return 0;
    return label->wordWrap() ? label->heightForWidth(text.Width()) : label->sizeHint().height();
}

} // namespace fw
