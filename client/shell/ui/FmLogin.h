#pragma once
#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

#include <functional>

class QLabel;
class QLineEdit;
class TLoginService;

// The login window "系统登录". On a stand-alone installation the user name
// box is hidden and the password of "admin" is checked. Accepted (Tag 1)
// once a user has logged in; CurrentUser of the session then holds him.
class TFmLogin : public QDialog {
    Q_OBJECT
public:
    // Checks users on db (the main connection when not given).
    explicit TFmLogin(QSqlDatabase db = QSqlDatabase(), QWidget* parent = nullptr);
    ~TFmLogin() override;

    int Tag = 0;
    QLineEdit* LEdtUserID = nullptr;
    QLineEdit* LEdtPass = nullptr;
    QLabel* LblLogin = nullptr;
    QLabel* LblExit = nullptr;

    // The login as a click on LblLogin does it.
    void login();
    // The window that makes the user who logged in to the server with a
    // password an administrator set choose his own, before anything else
    // opens: true once he did. Installed by the rights' windows; without
    // it such a user is not let in.
    using TPasswordChanger = std::function<bool(const QSqlDatabase& db, QWidget* owner)>;
    static void SetPasswordChanger(TPasswordChanger changer);
    // The day the daily backup is made for: today unless set (tests fix it).
    QDate BackupDay() const { return m_backupDay.isValid() ? m_backupDay : QDate::currentDate(); }
    void SetBackupDay(const QDate& day) { m_backupDay = day; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offerDailyBackup();
    QSqlDatabase m_db;
    std::unique_ptr<TLoginService> m_service;
    QLabel* m_userLabel = nullptr;
    QLabel* m_hint = nullptr;
    QDate m_backupDay;
};
