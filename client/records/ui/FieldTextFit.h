#pragma once
// A field shows its whole value: a text wider than its entry field is shown
// in a smaller font (down to a floor) rather than scrolled, so that no digit
// of a long number is hidden. The field keeps its own font for texts that
// fit.

class QLineEdit;

// The smallest size a field's text is shrunk to (a font set in pixels).
inline constexpr double kSmallestFieldPoints = 6;
inline constexpr int kSmallestFieldPixels = 8;

// Fits the edit's font to its present text and width. The font the edit has
// at the first call is its own.
void FitFieldText(QLineEdit* edit);

// Fits the font whenever the text changes.
void KeepFieldTextFitted(QLineEdit* edit);
