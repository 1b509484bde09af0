#pragma once
// The rows of an information list: the columns come from an SQL builder's
// items, coded items show their code texts, and rows are read lazily.
//
// The list statement is read by a TListReader: the first page at once, the
// rest from a table of numbered rows on the server, counted (on the list's
// keys) and made in the background. Until the count is known the model grows as the view fetches
// more; then it has all its rows. It keeps only a bounded number of row
// pages (least recently used are dropped), so memory stays flat however many
// rows the list has. Cells of the edited set
// can be changed: each change is a save of that set's row through the save
// pipeline (its checks, rules, cross-set updates and log entry).

#include "client/query/CodeTexts.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVector>

#include <list>
#include <memory>
#include <vector>

class TListReader;
class TDBField;
class TSQLBuilder;

struct TListColumn {
    QString Name; // the item name; "LookUp_" + item for a code-text column
    QString Caption;
    TDBField* Item = nullptr;
    int SourceIndex = 0; // position in the statement's select list
    bool IsLookup = false;
    bool Visible = true;
    bool Required = false; // not nullable, or required by statistics
    int DisplayWidth = 0; // in characters
};

class TInformationListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int MinDisplayWidth = 11;

    explicit TInformationListModel(QObject* parent = nullptr);
    ~TInformationListModel() override;

    void SetConnection(QSqlDatabase db);
    QSqlDatabase Connection() const { return m_db; }
    // The columns for the builder's items: one per item; a coded item's value
    // column is hidden and a code-text column shown instead; system-managed
    // stored items are hidden.
    void BuildColumns(const TSQLBuilder& builder);
    // Builds the columns, generates the statement (views as given, none as
    // empty) and opens it. Throws on database errors.
    void Open(TSQLBuilder& builder, bool useViews = true);
    void Close();
    bool IsOpen() const { return m_reader != nullptr; }
    // Whether the number of rows is known; until then rowCount() is the rows
    // read so far and rowsCounted follows.
    bool IsCounted() const;
    // All rows of the list, waiting for the count when needed. Throws when
    // the count failed.
    int TotalRowCount();
    const QString& Statement() const { return m_sql; }

    // Editing: the cells of items of this set, addressed by the key item,
    // which must be one of the builder's columns. The business names the
    // records for the rules and the log; empty takes organizations for the
    // key D0107 and members otherwise.
    void SetEditTarget(const QString& tableName, const QString& keyField, const QString& business = {});
    void SetEditable(bool editable) { m_editable = editable; }
    bool IsEditable() const { return m_editable; }
    bool IsColumnEditable(int column) const;
    // Checks and writes the value (a code for a code-text column); throws a
    // clear message when the value does not fit or the row is gone.
    void WriteValue(int row, int column, const QVariant& value);
    // The check of one value of an item: an empty text or the message.
    static QString CheckValue(const TDBField& item, const QString& value);

    const TListColumn& Column(int visibleColumn) const { return m_columns[size_t(m_visible[visibleColumn])]; }
    int ColumnOf(const QString& name) const; // visible position, or -1
    const std::vector<TListColumn>& AllColumns() const { return m_columns; }
    // The stored value of a column (visible or hidden) by name.
    QVariant RawValue(int row, const QString& name);
    QString DisplayText(int row, int visibleColumn);

    void SetPageSize(int rows) { m_pageSize = qMax(1, rows); }
    int PageSize() const { return m_pageSize; }
    void SetMaxPages(int pages) { m_maxPages = qMax(1, pages); }
    int CachedRowCount() const;
    TCodeTexts& CodeTexts() { return m_codes; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

signals:
    // The list's number of rows is known (and rowCount() says it).
    void rowsCounted(int rows);
    // A change or read refused or failed; the message says why.
    void errorOccurred(const QString& message);

private:
    using TRow = QVector<QVariant>;
    // A page of rows read together, with the texts its visible cells show
    // (row by row), made once as it is read: painting a screen asks for
    // every shown cell's text, and scrolling paints each row.
    struct TPage {
        std::vector<TRow> Rows;
        std::vector<QString> Texts;
    };
    const TPage& page(int r);
    const TRow& row(int r);
    void prefetchCodeTexts(const std::vector<TRow>& rows);
    QString textOf(const TListColumn& column, const QVariant& value);
    QVariant sourceValue(int r, int sourceIndex);
    void applyCount();
    void growTo(qint64 rows);

    QSqlDatabase m_db;
    TCodeTexts m_codes;
    std::vector<TListColumn> m_columns;
    QVector<int> m_visible;
    QString m_sql;
    std::unique_ptr<TListReader> m_reader;
    int m_generation = 0; // which opening a background count belongs to
    int m_rowCount = 0;
    int m_pageSize = 500;
    int m_maxPages = 16;
    QHash<int, TPage> m_pages;
    std::list<int> m_recent; // page numbers, most recent first
    QHash<int, QHash<int, QVariant>> m_edits; // row → source index → value written
    QString m_editTable;
    QString m_editBusiness;
    QString m_keyField;
    bool m_editable = false;
};
