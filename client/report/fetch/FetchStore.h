#pragma once
// Analysis templates (RPTALLFETCH, FETCHTYPE "4") with their item trees
// (RPTALLFETCHCOND) and the items' formula elements (RPTALLFETCHCONDELE).
// Every change is one transaction with its log entry; refusals the user can
// act on are ERptRefused with the message to show, and change nothing. Every
// change to a template or its items draws its table again (FetchDraw) in the
// same transaction.

#include "client/report/fetch/FetchFormula.h"
#include "client/report/templates/RptTemplates.h"
#include "client/report/templates/SubTableLayout.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

struct TLogEntry;

struct TFetchTemplate {
    QString classId;
    QString name;
    int sortId = 0;
};

struct TFetchItem {
    QString conId;
    QString parentId; // empty on the first level
    int levelNum = 1;
    int sortId = 0;
    QString caption;
    QString pression; // the formula's text
    bool spanning = false; // NOVISIBLE "1": spans its children ("显示为通栏")
};

struct TFetchPeriod {
    QString name;
    QString begin;
    QString end;
    bool custom = false;
};

// The logical address of the sheet cell (1-based sheet column and row) when
// it lies in one of the blocks; nullopt outside them.
std::optional<QString> BlockCellAddress(const QList<TRptBlock>& blocks, int sheetColumn, int sheetRow);

class TFetchStore {
public:
    explicit TFetchStore(QSqlDatabase db) : m_db(std::move(db)) { }

    std::vector<TFetchTemplate> Templates() const;
    // A new template "新表"n (n from count + 1, raised until unique), last in
    // order.
    TFetchTemplate AddTemplate();
    void RenameTemplate(const QString& classId, const QString& name);
    // The template with its items and their elements.
    void DeleteTemplate(const QString& classId);
    QByteArray Content(const QString& classId) const;
    void SetContent(const QString& classId, const QByteArray& content);

    // The template's items in SORTID order.
    QList<TFetchItem> Items(const QString& classId) const;
    // Appended under parentId (empty: the first level).
    TFetchItem AddItem(const QString& classId, const QString& parentId, const QString& caption);
    void RenameItem(const QString& conId, const QString& caption);
    // The item with its descendants and all their elements.
    void DeleteItem(const QString& conId);
    void SetSpanning(const QString& conId, bool spanning);
    // One place up (-1) or down (+1) among its siblings.
    void MoveItem(const QString& conId, int direction);
    // Moves the item with its descendants under parentId (empty: the first
    // level), last among its new siblings. Refuses a parent inside the item
    // itself and a caption the new siblings already have.
    void MoveItemUnder(const QString& conId, const QString& parentId);

    QList<TFetchElement> Elements(const QString& conId) const;
    // Normalizes and replaces the item's elements; PRESSION becomes the
    // formula's text. Refuses an element whose address is none.
    void SaveElements(const QString& conId, QList<TFetchElement> elements);

    // The current period first, then the named periods of the organization.
    QList<TFetchPeriod> Periods(const QString& orgCode) const;
    // The statistical sub-tables (number ending "00"): (RPTID, NAME).
    std::vector<std::pair<QString, QString>> StatisticalSubTables() const;
    // The address of every logical cell of the sub-table's blocks, row by row.
    QStringList CellAddresses(const QString& rptId) const;

private:
    TFetchItem item(const QString& conId) const;
    QList<TFetchItem> siblings(const TFetchItem& item) const;
    TLogEntry entry(const QString& action, const QString& target) const;
    // Draws the template's table from its items into CONTENT.
    void redraw(const QString& classId);
    QString classOf(const QString& conId) const;

    QSqlDatabase m_db;
};
