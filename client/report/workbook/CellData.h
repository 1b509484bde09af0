#pragma once
// One cell of a workbook sheet and the numbers its attributes are set with.
// Report code sets style and alignment as sums of these flags, so the values
// are part of the workbook's interface and of its file format.

#include <QByteArray>
#include <QRgb>
#include <QString>

#include <array>

namespace CellStyle {
enum : int { Bold = 2, Italic = 4, Underline = 8 };
}

namespace CellAlign {
enum : int { Left = 1, Right = 2, Center = 4, Top = 8, Bottom = 16, Middle = 32 };
constexpr int HorizontalMask = Left | Right | Center;
constexpr int VerticalMask = Top | Bottom | Middle;
} // namespace CellAlign

// The sides of a cell's frame, in the order callers number them.
enum TBorderSide : int { SideLeft = 0, SideTop = 1, SideRight = 2, SideBottom = 3 };

// Line styles of a border; the numbers follow the xlsx line styles so the
// export needs no table.
enum TBorderStyle : int {
    BorderNone = 0,
    BorderThin = 1,
    BorderMedium = 2,
    BorderDashed = 3,
    BorderDotted = 4,
    BorderThick = 5,
    BorderDouble = 6,
};
constexpr int BorderStyleLast = BorderDouble;

struct TCellData {
    QString text; // what the cell shows
    double number = 0; // valid when hasNumber
    bool hasNumber = false;
    QString tag; // hidden string for the program, never shown
    int font = -1; // index into the workbook's font table, -1 the default font
    double size = 0; // points, 0 the default size
    int style = 0; // CellStyle flags
    int align = 0; // CellAlign flags, 0 the default (text left, numbers right, middle)
    QRgb textColor = 0; // 0 = not set (black); set colours are opaque
    QRgb backColor = 0; // 0 = not set (no fill)
    std::array<quint8, 4> borders{}; // TBorderStyle per TBorderSide
    QByteArray image; // encoded picture (PNG, JPEG) drawn into the cell, empty for none

    bool isEmpty() const
    {
        return text.isEmpty() && !hasNumber && tag.isEmpty() && font == -1 && size == 0 && style == 0 && align == 0
            && textColor == 0 && backColor == 0 && borders == std::array<quint8, 4>{} && image.isEmpty();
    }
    bool operator==(const TCellData&) const = default;
};
