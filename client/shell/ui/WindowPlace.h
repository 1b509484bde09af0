#pragma once
#include <QObject>

class QWidget;

// How a window is placed the first time it opens for a user.
enum class TWindowPlacement {
    Centred, // at its designed size, over its owner window or else the screen
    Large, // fitted to the screen and maximized: managers and record lists
};

// Places a window when it is first shown: where the user left it when it
// was last closed, otherwise by its placement. When the window is closed,
// its geometry and the positions of its named splitters are remembered
// (TWindowSettings, keyed by the window's class name).
class TWindowPlace : public QObject {
    Q_OBJECT
public:
    TWindowPlace(QWidget* window, TWindowPlacement placement);

    void SetPlacement(TWindowPlacement placement) { m_placement = placement; }
    TWindowPlacement Placement() const { return m_placement; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void remember();
    QString settingsKey() const;

    QWidget* m_window;
    TWindowPlacement m_placement;
    bool m_placed = false;
};
