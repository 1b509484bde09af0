/*
 * A dialog that shows one person's document at a time from a list of keys, filled into a workbook
 * shown in a TCell, with paging, saving, printing and PDF or Excel export. ShowPerson fills the
 * workbook and keeps the values read from it in m_shown; IsModified compares a fresh read against
 * them, and SaveCurrent makes the saved values the new baseline, so leaving a person asks about
 * unsaved edits. Export files are named from the document title and the person's name.
 * RunBlankDocument and RunPersonDocument open the dialog modally and report any EVarnelError.
 */
#include "client/report/roster/ui/FmPersonDocument.h"

#include "client/person/PersonPhotos.h"
#include "client/report/roster/PersonDocument.h"
#include "client/report/workbook/SheetPages.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellPrinting.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/ProgramDir.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// A name as part of a file name: without the characters file systems
// refuse, without control characters and outer blanks.
QString fileNamePart(const QString& name)
{
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    QString clean;
    for (const QChar c : name)
        if (!refused.contains(c) && c.category() != QChar::Other_Control)
            clean += c;
    // Trimming comes after removal, so blanks exposed by a removed character go too; a result of
    // dots only, such as "..", or an empty one gives an empty string, which exportPath replaces
    // with the key.
    clean = clean.trimmed();
    // "." and ".." are no names.
    return clean.count(QLatin1Char('.')) == clean.size() ? QString() : clean;
}

} // namespace

TFPT_intro::TFPT_intro(QSqlDatabase db, const QString& kind, const QStringList& personKeys, QWidget* parent)
    : QDialog(parent), m_db(db), m_document(std::make_unique<TPersonDocument>(db, kind)), m_keys(personKeys)
{
    setWindowTitle(DocumentKindCaption(kind));
    resize(900, 650);
    btnPrevious = new QPushButton(QStringLiteral("向后"), this);
    btnNext = new QPushButton(QStringLiteral("下一位"), this);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrintAll = new QPushButton(QStringLiteral("打印全部"), this);
    btnPdf = new QPushButton(QStringLiteral("导出PDF"), this);
    btnExcel = new QPushButton(QStringLiteral("导出Excel"), this);
    labPerson = new QLabel(this);
    Cell = new TCell(this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnPrevious, btnNext, btnSave, btnPrint, btnPrintAll, btnPdf, btnExcel})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(labPerson);
    auto* main = new QVBoxLayout(this);
    main->addLayout(buttons);
    main->addWidget(Cell, 1);

    connect(btnPrevious, &QPushButton::clicked, this, [this] { ShowPerson(m_index - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { ShowPerson(m_index + 1); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveCurrent(); });
    connect(btnPdf, &QPushButton::clicked, this, [this] { ExportPdf(); });
    connect(btnExcel, &QPushButton::clicked, this, [this] { ExportExcel(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        try {
            PrintSheet(this, Cell->Workbook(), Cell->CurrentSheet());
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("打印失败"), e);
        }
    });
    connect(btnPrintAll, &QPushButton::clicked, this, [this] {
        if (m_keys.isEmpty() || !AskConfirm(this, DocumentMessages::AskPrintAll))
            return;
        try {
            // Each person is filled into a workbook of its own and printed from its first sheet,
            // so the shown workbook and its edits are untouched; a false return from PrintSheet
            // ends the run there, and only the first key passes true as the last argument.
            for (const QString& key : m_keys)
                if (!PrintSheet(this, m_document->Fill(key), 0, key == m_keys.first()))
                    return;
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("打印失败"), e);
        }
    });
    if (m_keys.isEmpty())
        showBlank();
    else
        ShowPerson(0);
}

void TFPT_intro::showBlank()
{
    // The index is not set here, so IsModified, SaveCurrent and exportPath see no person, and the
    // buttons that need one are disabled.
    Cell->Workbook() = m_document->Blank();
    Cell->SetCurrentSheet(0);
    labPerson->setText(QStringLiteral("空白"));
    for (QPushButton* b : {btnPrevious, btnNext, btnSave, btnPrintAll})
        b->setEnabled(false);
}

TFPT_intro::~TFPT_intro() = default;

// A read of the workbook is compared with the values read right after the last fill or save; with
// no person shown the result is false.
bool TFPT_intro::IsModified() const { return m_index >= 0 && m_document->Read(Cell->Workbook()) != m_shown; }

bool TFPT_intro::ShowPerson(int index)
{
    // An index outside the list, such as -1 from Previous on the first person, returns false and
    // changes nothing.
    if (index < 0 || index >= m_keys.size())
        return false;
    // With unsaved edits the user is asked; declining drops the edits and moves on, agreeing moves
    // on only when the save succeeds.
    if (IsModified() && AskConfirm(this, DocumentMessages::AskSave) && !SaveCurrent())
        return false;
    try {
        Cell->Workbook() = m_document->Fill(m_keys.at(index));
        Cell->SetCurrentSheet(0);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("人员信息读取失败"), e);
        return false;
    }
    // Index and baseline change only after a successful fill, so a failed read leaves the window
    // on the previous person.
    m_index = index;
    m_shown = m_document->Read(Cell->Workbook());
    labPerson->setText(QStringLiteral("%1/%2").arg(index + 1).arg(m_keys.size()));
    // E.g. index 0 of 3 keys shows 1/3, with Previous off and Next on.
    btnPrevious->setEnabled(index > 0);
    btnNext->setEnabled(index + 1 < m_keys.size());
    return true;
}

bool TFPT_intro::SaveCurrent()
{
    if (m_index < 0)
        return false;
    const QHash<QString, QString> values = m_document->Read(Cell->Workbook());
    try {
        m_document->SaveValues(m_keys.at(m_index), values);
    } catch (const EVarnelError& e) {
        ShowFailure(this, DocumentMessages::SaveFailed, e);
        return false;
    }
    // The saved values become the baseline, so IsModified is false until the next edit; after a
    // failure the edits still count as unsaved.
    m_shown = values;
    ShowInfo(this, DocumentMessages::Saved);
    return true;
}

QString TFPT_intro::exportPath(const QString& suffix) const
{
    // Without a chosen folder the files go to the program's 信息输出/名册 folder, created when missing.
    const QString folder = m_exportFolder.isEmpty() ? ProgramPath(QStringLiteral("信息输出/名册")) : m_exportFolder;
    QDir().mkpath(folder);
    // Only a well-formed key becomes part of a file name.
    const QString personKey = m_index >= 0 ? m_keys.at(m_index) : QString();
    // A blank document has no person.
    const QString key = m_index < 0 ? QStringLiteral("空白")
        : IsPhotoKey(personKey)     ? personKey
                                    : QString::number(m_index + 1);
    // The file is named by the person; the key is added only when another
    // person of the window has the same name (or the name is empty).
    QString name;
    // shared turns true at the first other person with the same stored name whose trimmed key is
    // also in this window; e.g. two people named 张三 give <title>_张三_<key>, a lone 张三 gives
    // <title>_张三.
    bool shared = false;
    try {
        const QString stored =
            QueryValue(m_db, QStringLiteral("SELECT A0101 FROM A01 WHERE A0000 = ?"), {personKey}).toString();
        name = fileNamePart(stored);
        if (!name.isEmpty()) {
            QSqlQuery same = ExecSql(m_db, QStringLiteral("SELECT A0000 FROM A01 WHERE A0101 = ? AND A0000 <> ?"),
                                     {stored, personKey});
            while (!shared && same.next())
                shared = m_keys.contains(same.value(0).toString().trimmed());
        }
    } catch (const EVarnelError&) {
        name.clear(); // the key names the file
    }
    QString base = m_document->Title() + QLatin1Char('_');
    if (name.isEmpty())
        base += key;
    else
        base += shared ? name + QLatin1Char('_') + key : name;
    return QDir(folder).filePath(base + suffix);
}

// Returns the written path, or an empty string after showing the failure; ExportExcel below does
// the same.
QString TFPT_intro::ExportPdf()
{
    const QString path = exportPath(QStringLiteral(".pdf"));
    try {
        ExportSheetPdf(Cell->Workbook(), Cell->CurrentSheet(), path);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("导出失败"), e);
        return QString();
    }
    ShowInfo(this, QStringLiteral("导出成功"));
    return path;
}

QString TFPT_intro::ExportExcel()
{
    const QString path = exportPath(QStringLiteral(".xlsx"));
    try {
        Cell->Workbook().ExportExcelFile(path);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("导出失败"), e);
        return QString();
    }
    ShowInfo(this, DocumentMessages::Exported);
    return path;
}

void RunBlankDocument(QWidget* parent, QSqlDatabase db, const QString& kind)
{
    try {
        // An EVarnelError raised while building the window or during exec is shown with its own
        // message as the text.
        TFPT_intro window(db, kind, {}, parent);
        window.exec();
    } catch (const EVarnelError& e) {
        ShowFailure(parent, e.message(), e);
    }
}

void RunPersonDocument(QWidget* parent, QSqlDatabase db, const QString& kind, const QStringList& personKeys)
{
    // An empty key list opens nothing; the constructor has already shown the first person when
    // QueuePersons gets the keys.
    if (personKeys.isEmpty())
        return;
    try {
        TFPT_intro window(db, kind, personKeys, parent);
        window.Document().QueuePersons(personKeys);
        window.exec();
    } catch (const EVarnelError& e) {
        ShowFailure(parent, e.message(), e);
    }
}
