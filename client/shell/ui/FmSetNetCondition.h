#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class QLabel;

// The server-address dialog of network installations. Without an argument
// it edits ServerName in statistics.ini; with the program's first argument A
// it edits the host of the Internet shortcuts A.url in the current folder and
// on the desktop instead.
class TfmSetNetCondition : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetNetCondition(QString shortcutName = {}, QWidget* parent = nullptr);

    // Shows the dialog modally; true to retry the connection. Closing the
    // window by its frame also retries; only Cancel does not.
    bool ExecuteAddressDialog();

    QLineEdit* edtIp = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // Folders searched for A.url (the current folder, then the desktop).
    void setShortcutFolders(const QString& current, const QString& desktop);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    QString m_shortcutName;
    QString m_currentFolder;
    QString m_desktopFolder;
    bool m_retry = true;
};
