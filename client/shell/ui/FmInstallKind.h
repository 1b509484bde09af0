#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// The first start of an installation without statistics.ini: stand-alone
// (a local database made on this machine) or a client of a database server.
// For a network installation it asks the server, port, database, account
// and password, tests the connection and writes the settings; a failure is
// shown and the dialog stays as the user left it. Accepted once the
// settings are written; Cancel leaves nothing written.
class TfmInstallKind : public QDialog {
    Q_OBJECT
public:
    explicit TfmInstallKind(QWidget* parent = nullptr);

    QRadioButton* rbSingle = nullptr;
    QRadioButton* rbNetwork = nullptr;
    QLineEdit* edtServer = nullptr;
    QLineEdit* edtPort = nullptr;
    QLineEdit* edtDatabase = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void accept() override;
    void kindChanged();

    QWidget* m_serverFields = nullptr;
};
