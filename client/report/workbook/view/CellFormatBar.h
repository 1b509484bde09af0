#pragma once
// The format buttons of a workbook view: font, size, bold, italic,
// underline, left / centre / right alignment of the selected cells, and the
// page setup of the printed sheets. What they set is the workbook's own
// format, so it goes with the workbook when it is printed or exported.

#include <QWidget>

class QComboBox;
class QPushButton;
class QToolButton;
class TCell;

class TCellFormatBar : public QWidget {
    Q_OBJECT
public:
    // The sizes offered, in points.
    static const QStringList& Sizes();

    explicit TCellFormatBar(TCell* cell, QWidget* parent = nullptr);

    QComboBox* cbFont = nullptr; // the workbook's fonts and the system's
    QComboBox* cbSize = nullptr;
    QToolButton* btnBold = nullptr; // "粗体"
    QToolButton* btnItalic = nullptr; // "斜体"
    QToolButton* btnUnderline = nullptr; // "下划线"
    QToolButton* btnLeft = nullptr; // "左对齐"
    QToolButton* btnCenter = nullptr; // "居中"
    QToolButton* btnRight = nullptr; // "右对齐"
    QPushButton* btnPageSetup = nullptr; // "页面设置"

    // Shows the format of the current cell on the buttons.
    void ShowCurrent();

private:
    template <typename F> void apply(F change);
    void setFont(const QString& family);
    void setSize(const QString& points);
    void toggleStyle(int flag, bool on);
    void setAlign(int flag);
    void pageSetup();

    TCell* m_cell;
    bool m_showing = false;
};
