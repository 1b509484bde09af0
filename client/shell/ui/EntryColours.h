#pragma once
// How an entry control shows what it asks for: the background of a field
// that must be filled, of a switched-off field, or of an ordinary one (the
// colours of SystemInfo). Every window marks its entries with these, so that
// a required field looks the same wherever it stands.

class QColor;
class QWidget;

// The control's entry background, in every state of the window.
void PaintEntry(QWidget* control, const QColor& colour);
// Required (RequiredColor) or ordinary (NormalColor).
void MarkRequired(QWidget* control, bool required = true);
