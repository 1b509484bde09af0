#pragma once
// The analysis-template package dialog. Export ("下发分析表模板"): a check
// list of the analysis templates, "下  发" once one is checked, then the
// package file. Receive ("接收分析表模板"): the package file first, then its
// templates listed, all checked and fixed, and "接  收" replaces them in the
// database in one transaction. On receiving, who signed the package
// (fingerprint and trust state) is shown above the list; a package whose
// signature does not verify, or an unsigned one where the installation
// demands signatures, is refused before anything is shown.

#include <QDialog>
#include <QSqlDatabase>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class TAnalysisPackage;

class TFFetchOut : public QDialog {
    Q_OBJECT
public:
    enum class TMode { Export, Receive };
    TFFetchOut(QSqlDatabase db, TMode mode, QWidget* parent = nullptr);
    ~TFFetchOut() override;

    // Export: shows the list modally. Receive: asks for the package, reads
    // it (a refused package is explained and nothing is shown), then shows
    // the list modally. Returns the dialog's result.
    int Run();

    QListWidget* lstTemplates() const { return m_list; }
    QLabel* lblSigner() const { return m_signer; }
    QPushButton* btnOk() const { return m_ok; }
    QPushButton* btnCancel() const { return m_cancel; }

private:
    void fillExportList();
    void updateOk();
    void exportChecked();
    void receive();

    QSqlDatabase m_db;
    TMode m_mode;
    QLabel* m_signer;
    QListWidget* m_list;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    std::unique_ptr<TAnalysisPackage> m_package;
};
