#pragma once
#include <QMainWindow>

class QLabel;
class QSystemTrayIcon;

// The receiver's window: hidden at start, its caption shows the progress of
// the file being received; its notification-area icon offers "退  出".
class TFrmTryIcon : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmTryIcon(QWidget* parent = nullptr);
    void setServiceStatus(const QString& text);

public slots:
    void showProgress(const QString& text);

private:
    QSystemTrayIcon* m_tray;
    QLabel* m_status;
};
