#pragma once
// "接收报表模板": asks for a template package, lists its reports (all
// checked, fixed: every report in the package is received), and on
// "确  定" replaces them in the database in one transaction. Above the list,
// who signed the package (fingerprint and trust state); a package whose
// signature does not verify, or an unsigned one where the installation
// demands signatures, is refused before anything is shown.

#include <QDialog>
#include <QSqlDatabase>

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class TRptTemplatePackage;

class TFrmRptTallyport : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRptTallyport(QSqlDatabase db, QWidget* parent = nullptr);
    ~TFrmRptTallyport() override;

    // Asks for the package and reads it (a refused package is explained and
    // nothing more is shown), then shows the list modally.
    int Run();

private:
    void receive();

    QSqlDatabase m_db;
    QLabel* m_signer;
    QTreeWidget* m_list;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    std::unique_ptr<TRptTemplatePackage> m_package;
};
