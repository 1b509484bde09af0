#include "tests/client/member/EntrySoak.h"

#include "client/admin/DatabaseHousekeeping.h"
#include "client/records/SheetGridModel.h"
#include "client/records/ui/FmSubSet.h"
#include "client/structure/DBField.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"

#include "tests/client/member/BoxCloser.h"
#include "tests/support/RecordFixtures.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

struct TSoakSet {
    const char* business;
    const char* set;
    const char* key;
    const char* keyItem;
};
const TSoakSet kSets[] = {
    {"PartyMember", "A02", "P1", "A0000"},   {"PartyMember", "C06", "P1", "A0000"},
    {"PartyMember", "A14", "P1", "A0000"},   {"PartyMember", "A06", "P1", "A0000"},
    {"PartyOrg", "D30", "001.001", "D0107"}, {"PartyOrg", "D05", "001.001", "D0107"},
};

const char* const kPlausibleTexts[] = {"20200101", "20191231", "19800229", "ABC", "一支部", "张三", "1"};
const char* const kImplausibleTexts[] = {"",         "   ", "20201340", "2020-01-01", "abc'; --", "０９",
                                         "99999999", "-1",  "\t",       "Q9",         "中"};

// Typed key by key; characters beyond ASCII arrive as text, as an input
// method gives them.
void typeText(QWidget* widget, const QString& text)
{
    QPointer<QWidget> guarded(widget);
    for (const QChar c : text) {
        if (!guarded)
            return;
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class TSoak {
public:
    TSoak(const QSqlDatabase& db, quint32 seed) : m_db(db), m_random(seed) { }

    TEntrySoakResult Run(int steps)
    {
        TEntrySoakResult result;
        if (const TIntegrityFindings before = FindIntegrityProblems(m_db); !before.isEmpty()) {
            result.Failure = QStringLiteral("the database fails the integrity check before the soak: ")
                + before.Describe().join(QStringLiteral("; "));
            return result;
        }
        for (result.Steps = 0; result.Steps < steps && m_failure.isEmpty(); ++result.Steps) {
            const qsizetype shown = m_closer.Shown.size();
            const TFmSubSet* before = m_window;
            m_posted = false;
            step();
            QCoreApplication::processEvents(); // refusals shown once their event is handled
            // Saves asked for by a question too (adding, closing, changing
            // sets): the grid has moved on by then, so only a save by 保存
            // has its rows read back.
            if (m_failure.isEmpty() && m_closer.Shown.mid(shown).contains(QStringLiteral("保存成功！")))
                checkAfterSave(m_posted && m_window && m_window == before);
            if (m_owned && !m_window)
                (void)m_owned.release(); // deleted by its own hand
            if (m_failure.isEmpty() && m_opened && !m_owned)
                m_failure = QStringLiteral("the window of %1 is gone").arg(QLatin1String(m_set->set));
        }
        for (const QString& text : std::as_const(m_closer.Shown))
            if (text.contains(QStringLiteral("数据库操作出现错误")))
                ++result.DatabaseErrors;
        m_window.clear();
        m_owned.reset();
        result.Saves = m_saves;
        result.Failure = m_failure;
        if (!m_failure.isEmpty())
            result.Failure += QStringLiteral("\nafter the steps:\n  ") + m_trace.join(QStringLiteral("\n  "));
        return result;
    }

private:
    // What the last steps did, for the failure's report.
    void note(const QString& what)
    {
        m_trace << QStringLiteral("%1 %2").arg(QLatin1String(m_set->set), what);
        if (m_trace.size() > 15)
            m_trace.removeFirst();
    }

    int pick(int n) { return n > 0 ? int(m_random.bounded(n)) : 0; }
    bool chance(int percent) { return pick(100) < percent; }

    void open()
    {
        m_set = &kSets[pick(int(std::size(kSets)))];
        if (m_owned && !m_window)
            (void)m_owned.release();
        m_owned.reset();
        m_owned = std::make_unique<TFmSubSet>();
        m_window = m_owned.get();
        m_window->OpenSet(QLatin1String(m_set->business), QLatin1String(m_set->set), QLatin1String(m_set->key));
        m_window->show();
        m_window->activateWindow();
        QTest::qWaitForWindowActive(m_window);
        m_opened = true;
        note(QStringLiteral("opened"));
    }

    void step()
    {
        if (!m_window || chance(3))
            open();
        QTableView* grid = m_window->Grid();
        auto* cells = grid ? qobject_cast<TSheetGridModel*>(grid->model()) : nullptr;
        if (!cells) {
            m_failure = QStringLiteral("the window of %1 shows no grid").arg(QLatin1String(m_set->set));
            return;
        }
        const int action = pick(100);
        if (action < 8 || cells->rowCount() == 0) {
            note(QStringLiteral("增加"));
            click(m_window->btnInsert);
        } else if (action < 11) {
            const int row = pick(cells->rowCount());
            note(QStringLiteral("删除 row %1").arg(row));
            grid->selectRow(row);
            click(m_window->btnDelete);
        } else if (action < 16) {
            note(QStringLiteral("取消"));
            click(m_window->btnCancel);
        } else if (action < 26) {
            note(QStringLiteral("保存"));
            m_posted = true;
            click(m_window->btnPost);
            if (!m_window)
                m_failure = QStringLiteral("the window of %1 is gone after 保存").arg(QLatin1String(m_set->set));
        } else {
            typeIntoCell(grid, cells);
        }
    }

    void click(QPushButton* button)
    {
        if (button && button->isVisible() && button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton);
    }

    void typeIntoCell(QTableView* grid, TSheetGridModel* cells)
    {
        QList<int> columns;
        for (int c = 0; c < cells->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                columns << c;
        if (columns.isEmpty() || cells->rowCount() == 0)
            return;
        const QModelIndex at = cells->index(pick(cells->rowCount()), columns.at(pick(int(columns.size()))));
        grid->scrollTo(at);
        const QPoint centre = grid->visualRect(at).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
        QWidget* editor = grid->indexWidget(at);
        const QString cell = QStringLiteral("row %1 %2").arg(at.row()).arg(cells->Item(at.column())->Caption);
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(editor)) {
            QPointer<TCustomDBLookUpCombox> guarded(box);
            if (chance(15)) { // the picker, answered with an offered code or cancelled
                m_closer.PickCode = chance(70) ? offeredCode(box) : QString();
                note(cell + QStringLiteral(" picked ") + m_closer.PickCode);
                QTest::mouseDClick(box->lineEdit(), Qt::LeftButton);
                return;
            }
            const QString text = chance(75) ? offeredCode(box) : implausible();
            note(cell + QStringLiteral(" code ") + text.left(20));
            if (!guarded)
                return;
            box->lineEdit()->selectAll();
            typeText(box->lineEdit(), text);
            if (!guarded)
                return;
            QWidget* popup = QApplication::activePopupWidget();
            QTest::keyClick(popup ? popup : box->lineEdit(), chance(80) ? Qt::Key_Return : Qt::Key_Tab);
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            QPointer<QLineEdit> guarded(line);
            line->selectAll();
            const QString text = chance(75) ? plausible() : implausible();
            const bool enter = chance(85);
            note(cell + QStringLiteral(" typed ") + text.left(20) + (enter ? QString() : QStringLiteral(" Esc")));
            typeText(line, text);
            if (guarded)
                QTest::keyClick(line, enter ? Qt::Key_Return : Qt::Key_Escape);
        }
    }

    QString offeredCode(TCustomDBLookUpCombox* box)
    {
        QStringList codes;
        const auto source = box->Source();
        for (int r = 0; source && r < source->RowCount(); ++r) {
            const QString key = source->Key(r);
            if (!key.isEmpty() && box->OfferedRows(key).contains(r))
                codes << key;
        }
        return codes.isEmpty() ? implausible() : codes.at(pick(int(codes.size())));
    }
    QString plausible() { return QString::fromUtf8(kPlausibleTexts[pick(int(std::size(kPlausibleTexts)))]); }
    QString implausible()
    {
        if (chance(10))
            return QString(pick(300) + 40, QLatin1Char('9')); // longer than any field
        return QString::fromUtf8(kImplausibleTexts[pick(int(std::size(kImplausibleTexts)))]);
    }

    // After a save: the integrity check, and the rows read back when the
    // window that saved them still shows them.
    void checkAfterSave(bool readRows)
    {
        ++m_saves;
        const TIntegrityFindings findings = FindIntegrityProblems(m_db);
        if (!findings.isEmpty()) {
            m_failure = QStringLiteral("the integrity check after a save of %1 finds: %2")
                            .arg(QLatin1String(m_set->set), findings.Describe().join(QStringLiteral("; ")));
            return;
        }
        if (readRows)
            readBack();
    }

    // The rows of the set in the database, each as its shown columns' texts,
    // against the grid's rows.
    void readBack()
    {
        QTableView* grid = m_window->Grid();
        auto* cells = qobject_cast<TSheetGridModel*>(grid->model());
        QStringList fields;
        QList<int> columns;
        for (int c = 0; c < cells->columnCount(); ++c) {
            const TDBField* item = cells->Item(c);
            if (item && !item->FieldName.isEmpty() && !grid->isColumnHidden(c)) {
                fields << item->FieldName;
                columns << c;
            }
        }
        if (fields.isEmpty())
            return;
        QStringList shown;
        for (int r = 0; r < cells->rowCount(); ++r) {
            QStringList row;
            for (const int c : columns)
                row << cells->index(r, c).data(Qt::EditRole).toString().trimmed();
            shown << row.join(QLatin1Char('|'));
        }
        QStringList stored;
        QSqlQuery query = ExecSql(
            m_db,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                .arg(fields.join(QStringLiteral(", ")), QLatin1String(m_set->set), QLatin1String(m_set->keyItem)),
            {QLatin1String(m_set->key)});
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < fields.size(); ++i)
                row << query.value(i).toString().trimmed();
            stored << row.join(QLatin1Char('|'));
        }
        shown.sort();
        stored.sort();
        if (shown != stored)
            m_failure = QStringLiteral("the saved rows of %1 (%2) read back as\n  %3\nwhere the grid shows\n  %4")
                            .arg(QLatin1String(m_set->set), fields.join(QLatin1Char('|')),
                                 stored.join(QStringLiteral("\n  ")), shown.join(QStringLiteral("\n  ")));
    }

    QSqlDatabase m_db;
    QRandomGenerator m_random;
    TBoxCloser m_closer;
    const TSoakSet* m_set = &kSets[0];
    std::unique_ptr<TFmSubSet> m_owned;
    QPointer<TFmSubSet> m_window;
    bool m_opened = false;
    int m_saves = 0;
    QString m_failure;
    QStringList m_trace;
    bool m_posted = false; // the step clicked 保存
};

} // namespace

void PrepareEntrySoak(const QSqlDatabase& db)
{
    AddOrganization(db, "001", "", "党委", "611");
    AddOrganization(db, "001.001", "001", "一支部", "631");
    AddPerson(db, "P1", "001.001");
    RepairIntegrity(db, FindIntegrityProblems(db));
}

TEntrySoakResult RunEntrySoak(const QSqlDatabase& db, quint32 seed, int steps)
{
    TSoak soak(db, seed);
    return soak.Run(steps);
}

quint32 EntrySoakSeed()
{
    bool ok = false;
    const quint32 given = qEnvironmentVariable("VARNEL_SOAK_SEED").toUInt(&ok);
    return ok ? given : QRandomGenerator::global()->generate();
}
