/*
 * Builds a fixed-size frameless dialog holding a QProgressBar and a caption label, plus a blue
 * QFrame inside the gauge that a 300 ms timer moves in busy mode. setProgress, setInfo and
 * showAndProcess each run processPendingEvents, so the dialog repaints while the caller keeps the
 * main thread busy; user input stays queued. showEvent centres the dialog and starts the timer
 * only if busy mode was set before showing, and hiding or closing stops it.
 */
#include "common/widgets/FmProgressBar.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

TFmProgressBar::TFmProgressBar(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setFixedSize(401, 93);
    setObjectName(QStringLiteral("FmProgressBar"));
    setStyleSheet(QStringLiteral("#FmProgressBar { border: 1px solid #808080; background: #f0f0f0; }"));

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(16, 20, 369, 22);
    Gauge1->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #808080; background: white; text-align: center; }"
                       "QProgressBar::chunk { background: #0000ff; }"));
    LabInfo = new QLabel(this);
    LabInfo->setObjectName(QStringLiteral("LabInfo"));
    LabInfo->setGeometry(16, 52, 369, 24);

    m_busyBlock = new QFrame(Gauge1);
    m_busyBlock->setStyleSheet(QStringLiteral("background: #0000ff;"));
    // As a child of the gauge, the block's coordinates are relative to the gauge and it is clipped
    // to it.
    m_busyBlock->setGeometry(0, 0, 50, Gauge1->height());
    m_busyBlock->hide();

    m_timer = new QTimer(this);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &TFmProgressBar::advanceBusyBlock);
}

void TFmProgressBar::setBusyMode(bool busy)
{
    m_busy = busy;
    Gauge1->setTextVisible(!busy);
    m_busyBlock->setVisible(busy);
    m_busyBlock->move(0, 0);
}

void TFmProgressBar::setRange(int minimum, int maximum) { Gauge1->setRange(minimum, maximum); }
void TFmProgressBar::setProgress(int value)
{
    // The value is clamped to the range: with range 0..100, addProgress(30) at 90 shows 100.
    Gauge1->setValue(qBound(Gauge1->minimum(), value, Gauge1->maximum()));
    processPendingEvents();
}
void TFmProgressBar::addProgress(int step) { setProgress(Gauge1->value() + step); }
int TFmProgressBar::progress() const { return Gauge1->value(); }
void TFmProgressBar::setInfo(const QString& text)
{
    LabInfo->setText(text);
    processPendingEvents();
}
QString TFmProgressBar::info() const { return LabInfo->text(); }

void TFmProgressBar::showAndProcess()
{
    show();
    raise();
    processPendingEvents();
}

// ExcludeUserInputEvents keeps clicks and keys queued rather than delivered during the operation.
void TFmProgressBar::processPendingEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

int TFmProgressBar::busyBlockX() const { return m_busyBlock->x(); }

void TFmProgressBar::advanceBusyBlock()
{
    // With the 369-pixel gauge the step is 52, giving positions 0, 52, …, 312; the next, 364, plus
    // the 50-pixel width exceeds 369, so the block wraps to 0.
    const int step = Gauge1->width() / 7;
    int next = m_busyBlock->x() + step;
    if (next + m_busyBlock->width() > Gauge1->width())
        next = 0;
    m_busyBlock->move(next, 0);
}

void TFmProgressBar::showEvent(QShowEvent* event)
{
    // Centres on the frame of the parent's top-level window, or else on the screen's available
    // area, or else on a 1024 x 768 area.
    QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area =
        anchor ? anchor->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768));
    move(area.center() - QPoint(width() / 2, height() / 2));
    if (m_busy)
        m_timer->start();
    QDialog::showEvent(event);
}

void TFmProgressBar::closeEvent(QCloseEvent* event)
{
    m_timer->stop();
    QDialog::closeEvent(event);
}

void TFmProgressBar::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QDialog::hideEvent(event);
}
