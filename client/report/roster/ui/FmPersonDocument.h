#pragma once
// The person document window: the document of one person at a time, filled
// from its template, with moving between the persons, saving edited field
// values, printing the current or all persons, PDF and xlsx export.
#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

#include <memory>

class QLabel;
class QPushButton;
class TCell;
class TPersonDocument;

class TFPT_intro : public QDialog {
    Q_OBJECT
public:
    // Throws EVarnelError when the kind has no template. Without persons
    // the window shows the template's blank form.
    TFPT_intro(QSqlDatabase db, const QString& kind, const QStringList& personKeys, QWidget* parent = nullptr);
    ~TFPT_intro() override;

    TPersonDocument& Document() { return *m_document; }
    int CurrentIndex() const { return m_index; }
    // Shows the person at the index; asks first when edited values would be
    // lost. False when the user kept the current person.
    bool ShowPerson(int index);
    bool SaveCurrent();
    bool IsModified() const;
    // Export folder ("信息输出/名册" under the program folder unless set).
    // The files are named by the template's title and the person's name
    // ("党员卡片_张三.pdf"); the person's key follows the name only when
    // another person of the window bears the same name.
    void SetExportFolder(const QString& folder) { m_exportFolder = folder; }
    QString ExportPdf(); // the written file, empty on failure
    QString ExportExcel();

    QPushButton* btnPrevious = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnPrintAll = nullptr;
    QPushButton* btnPdf = nullptr;
    QPushButton* btnExcel = nullptr;
    QLabel* labPerson = nullptr;
    TCell* Cell = nullptr;

private:
    void showBlank();
    QString exportPath(const QString& suffix) const;

    QSqlDatabase m_db;
    std::unique_ptr<TPersonDocument> m_document;
    QStringList m_keys;
    int m_index = -1;
    QHash<QString, QString> m_shown;
    QString m_exportFolder;
};

// Queues the persons for the kind's document template and opens the
// document window on them; tells the user when it cannot.
void RunPersonDocument(QWidget* parent, QSqlDatabase db, const QString& kind, const QStringList& personKeys);
// Opens the document window on the kind's blank form (nothing queued).
void RunBlankDocument(QWidget* parent, QSqlDatabase db, const QString& kind);
