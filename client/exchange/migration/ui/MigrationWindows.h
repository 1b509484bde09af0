/*
 * Declares the three migration dialogs. Each keeps its own copy of the database handle it was
 * constructed with, exposes its widgets as public pointers, and keeps its action slot private.
 */
#pragma once
// The windows of the older-edition import ("接收《Varnel》信息") and of
// information-set distribution ("信息集下发", "信息集接收").

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TOpenStructure;

class Tfrm2005Import : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm2005Import(QSqlDatabase db, QWidget* parent = nullptr);

    QLineEdit* edtHost;
    QLineEdit* edtPort;
    QLineEdit* edtDatabase;
    QLineEdit* edtUser;
    QLineEdit* edtPassword;
    QLineEdit* edtCode;
    QLabel* lblLog;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    // Connected to btnOk; it runs the whole import inside the click.
    void run();
    QSqlDatabase m_db;
};

class TfrmSendArchitect : public QDialog {
    Q_OBJECT
public:
    TfrmSendArchitect(QSqlDatabase db, TOpenStructure& structure, QWidget* parent = nullptr);

    QTreeWidget* tvSets;
    QLineEdit* edtPath;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void send();
    QSqlDatabase m_db;
    // This is held by reference, so the structure passed in must outlive the dialog.
    TOpenStructure& m_structure;
};

class TfrmReceiveArchitect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReceiveArchitect(QSqlDatabase db, QWidget* parent = nullptr);

    QLineEdit* edtPath;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void receive();
    QSqlDatabase m_db;
};
