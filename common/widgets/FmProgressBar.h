#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;
class QFrame;

// The progress window of long operations: borderless, 401 x 93, centred on
// the main window (or the screen), a blue gauge and a caption line. In busy
// mode a 50-pixel block slides over the gauge every 300 ms, one seventh of
// the gauge's width at a time, and the gauge's own text is hidden.
class TFmProgressBar : public QDialog {
    Q_OBJECT
public:
    explicit TFmProgressBar(QWidget* parent = nullptr);

    void setBusyMode(bool busy); // choose before showing
    bool busyMode() const { return m_busy; }

    void setRange(int minimum, int maximum);
    void setProgress(int value);
    void addProgress(int step);
    int progress() const;
    void setInfo(const QString& text);
    QString info() const;

    // Shows the window and lets pending window events through, since the
    // long operations run on the main thread.
    void showAndProcess();
    static void processPendingEvents();

    // Position of the busy block, relative to the gauge's left edge.
    int busyBlockX() const;
    void advanceBusyBlock(); // one timer step

    QProgressBar* Gauge1 = nullptr;
    QLabel* LabInfo = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_busy = false;
    QTimer* m_timer = nullptr;
    QFrame* m_busyBlock = nullptr;
};
