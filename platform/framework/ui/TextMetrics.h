#pragma once
// How much room a control's text takes in its font. Windows laid out for a
// smaller system font use these to give a line the height it needs here.
namespace fw {

class Control;
class StaticText;

// The height of one line of text in the control's font, Japanese included
// (its glyphs often come from a taller fallback font); 0 for a control that
// is not drawn.
int LineHeight(const Control &control);

// The height the static text's current text takes at the control's width,
// every line (wrapped when the control is multi-line).
int TextHeight(const StaticText &text);

} // namespace fw
