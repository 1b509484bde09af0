/*
 * Sets up the receiver's main window with a status-bar label and a tray icon whose menu quits the
 * application; a click on the icon hides the window, and showProgress only sets its caption.
 */
#include "receiver/FrmTryIcon.h"

#include "receiver/ReceiverApp.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>

TFrmTryIcon::TFrmTryIcon(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QString::fromUtf8(kReceiverTitle));
    resize(360, 80);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status);

    m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/varnel.svg")), this);
    m_tray->setToolTip(QString::fromUtf8(kReceiverTitle));
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("退  出"), qApp, &QCoreApplication::quit);
    m_tray->setContextMenu(menu);
    // Only a plain click (Trigger) reacts, and it only hides the window, never shows it.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            hide();
    });
    m_tray->show();
}

void TFrmTryIcon::setServiceStatus(const QString& text) { m_status->setText(text); }

void TFrmTryIcon::showProgress(const QString& text) { setWindowTitle(text); }
