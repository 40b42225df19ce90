/*
 * Builds a modal question from a MessageDialog, runs it and turns the way it ended into a Pressed
 * value. The room on the screen is measured first, because the explanation's height follows from
 * the width left for text. The grid is then filled from top to bottom, and only the listing's row
 * stretches. The click handler records the button and closes the dialog; the code after exec reads
 * that record and not the dialog's result code.
 */
#include "platform/framework/ui/ListingQuestion.h"

#include "platform/framework/ui/QtText.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QtMath>

#include <algorithm>

namespace fw {

namespace {

constexpr int kWidestDialog = 900;
// Room left around the dialog on its screen for the window frame and a panel.
constexpr int kScreenMargin = 64;
// The listing box shows this many lines when it has them, and keeps room for
// at least the fewest when the screen is short.
constexpr int kListingLines = 16;
constexpr int kFewestListingLines = 4;

// A dialog whose Escape and close box answer only when it has a cancel button.
class ListingDialog : public QDialog {
public:
    ListingDialog(QWidget *parent, bool cancellable) : QDialog(parent), cancellable_(cancellable) {}
    // QDialog sends both Escape and the close box through reject, so ignoring the call keeps the
    // dialog open. The buttons end the dialog with done and do not pass through here.
    void reject() override {
        if (cancellable_)
            QDialog::reject();
    }

private:
    bool cancellable_;
};

// The listing box asks for the height of its lines (up to kListingLines).
class ListingBox : public QPlainTextEdit {
public:
    // Must be set before the dialog is asked for its size hint, since the layout takes the box's
    // height from it.
    int preferredHeight = 0;
    QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), preferredHeight}; }
};

// IconNone would fall to the information pixmap, so the caller tests for it first.
QStyle::StandardPixmap iconPixmap(int icon) {
    switch (icon) {
    case MessageDialog::IconCaution:
        return QStyle::SP_MessageBoxWarning;
    case MessageDialog::IconStop:
        return QStyle::SP_MessageBoxCritical;
    case MessageDialog::IconQuestion:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// The height plain text takes at this width, wrapped at words or anywhere.
int wrappedHeight(const QString &text, const QFont &font, int width) {
    // A separate document does the layout, so the height is known before the box is shown. Font
    // and wrap mode must match those of the box being measured; a fractional height is rounded up
    // so that the last line is not cut.
    QTextDocument doc;
    doc.setDefaultFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setPlainText(text);
    doc.setTextWidth(width);
    return qCeil(doc.size().height());
}

} // namespace

MessageDialog::Pressed ShowListingQuestion(const MessageDialog &d, QWidget *parent) {
    // Returned when the dialog ends without a click, and also for the cancel button, which has no
    // test of its own at the end.
    const MessageDialog::Pressed fallback =
        d.CancelButton.Visible ? MessageDialog::Pressed::Cancel : MessageDialog::Pressed::Action;
    ListingDialog dialog(parent, d.CancelButton.Visible);
    dialog.setWindowTitle(d.Title.empty() ? QCoreApplication::applicationName() : qstr(d.Title));
    dialog.setSizeGripEnabled(true);

    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With 1280 pixels available this gives min(900, 1216) = 900, with 800 it gives 736.
    const int width = std::min(kWidestDialog, available.width() - kScreenMargin);
    const int maxHeight = available.height() - kScreenMargin;
    QStyle *style = dialog.style();

    auto *grid = new QGridLayout(&dialog);
    // A layout can report a negative spacing when the style has no single value, which would widen
    // the text column below.
    const int spacing = grid->horizontalSpacing() > 0 ? grid->horizontalSpacing() : 6;
    // Serves only to measure the explanation. A width of 900, a spacing of 6 and an icon of 48
    // give 888 - 54 = 834.
    int textColumn = width - 2 * spacing;
    if (d.Icon != MessageDialog::IconNone) {
        const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
        auto *icon = new QLabel;
        icon->setPixmap(style->standardIcon(iconPixmap(d.Icon), nullptr, &dialog).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        // The icon spans the three text rows. Without an icon column 0 stays empty there and the
        // texts keep column 1.
        grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
        textColumn -= size + spacing;
    }

    auto *message = new QLabel(qstr(d.Message));
    // QLabel would otherwise guess the format and could show a message containing markup as rich
    // text.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(message, 0, 1);

    if (!d.Explanation.empty()) {
        auto *explanation = new QTextEdit;
        explanation->setReadOnly(true);
        explanation->setAcceptRichText(false);
        explanation->setPlainText(displayLines(d.Explanation));
        explanation->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        explanation->setFrameShape(QFrame::NoFrame);
        explanation->viewport()->setAutoFillBackground(false);
        explanation->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // As tall as its text, up to a third of the room; beyond that it scrolls.
        const int frame = 2 * explanation->frameWidth();
        const int needed =
            wrappedHeight(explanation->toPlainText(), explanation->font(), textColumn - frame) + frame + 2;
        const int lineHeight = explanation->fontMetrics().lineSpacing();
        // With maxHeight 900 and lines of 18 the limit is max(300, 54) = 300: a text needing 120
        // gets 120, one needing 500 gets 300. The three lines are the floor of that limit on a low
        // screen.
        explanation->setFixedHeight(std::min(needed, std::max(maxHeight / 3, 3 * lineHeight)));
        grid->addWidget(explanation, 1, 1);
    }

    auto *listing = new ListingBox;
    listing->setReadOnly(true);
    // Without wrapping one block is one visible line, which the count of blocks below relies on.
    listing->setLineWrapMode(QPlainTextEdit::NoWrap);
    listing->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    listing->setPlainText(displayLines(d.Listing));
    listing->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    {
        const int lineHeight = listing->fontMetrics().lineSpacing();
        // Frame and document margin count twice, for top and bottom. The scroll bar's thickness is
        // added so that a horizontal bar does not take the place of a line.
        const int extra = 2 * listing->frameWidth() + 2 * qCeil(listing->document()->documentMargin()) +
                          style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, listing);
        // 2 lines ask for the height of 4, 10 for 10 and 40 for 16.
        const int lines = std::clamp(listing->blockCount(), kFewestListingLines, kListingLines);
        listing->preferredHeight = lines * lineHeight + extra;
        listing->setMinimumHeight(std::min(kFewestListingLines * lineHeight + extra, maxHeight / 4));
    }
    grid->addWidget(listing, 2, 1);
    grid->setRowStretch(2, 1);

    auto *buttons = new QDialogButtonBox;
    // A button that is not visible leaves its pointer null, and the tests below depend on that.
    QPushButton *action = nullptr, *cancel = nullptr, *alternate = nullptr;
    if (d.ActionButton.Visible)
        action = buttons->addButton(qstr(d.ActionButton.Caption), QDialogButtonBox::AcceptRole);
    if (d.AlternateActionButton.Visible)
        alternate =
            buttons->addButton(qstr(d.AlternateActionButton.Caption), QDialogButtonBox::DestructiveRole);
    if (d.CancelButton.Visible)
        cancel = buttons->addButton(qstr(d.CancelButton.Caption), QDialogButtonBox::RejectRole);
    QAbstractButton *clicked = nullptr;
    // The lambda refers to locals of this function, which is sound because exec returns before
    // they go. It closes the dialog for every button, whatever its role.
    QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton *b) {
        clicked = b;
        dialog.done(b == cancel ? QDialog::Rejected : QDialog::Accepted);
    });
    grid->addWidget(buttons, 3, 0, 1, 2);

    // CancelIsDefault counts only when there is a cancel button; otherwise the action button is
    // taken, which may be null too.
    QPushButton *byDefault = d.CancelIsDefault && cancel ? cancel : action;
    if (byDefault) {
        byDefault->setDefault(true);
        byDefault->setFocus();
    }

    dialog.setMaximumSize(available.size());
    dialog.resize(width, std::min(dialog.sizeHint().height(), maxHeight));
    dialog.exec();
    // The test for a click comes first because a missing button is null as well: without it,
    // Escape in a dialog lacking an alternate button would equal that null and return Alternate.
    if (clicked && clicked == action)
        return MessageDialog::Pressed::Action;
    if (clicked && clicked == alternate)
        return MessageDialog::Pressed::Alternate;
    return fallback;
}

} // namespace fw
