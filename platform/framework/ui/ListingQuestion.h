#pragma once
// The form of a message dialog that carries a listing: the message, the
// explanation in a box that wraps and scrolls, the listing's lines unwrapped in
// a scrolling box below it, and the buttons. However long the texts, the dialog
// stays within the screen that shows it, so its buttons can always be pressed.
#include "platform/framework/ui/Dialogs.h"

class QWidget;

namespace fw {

MessageDialog::Pressed ShowListingQuestion(const MessageDialog &dialog, QWidget *parent);

} // namespace fw
