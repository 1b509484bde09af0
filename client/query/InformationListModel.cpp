/*
 * Table model that reads an information list's statement page by page through a TListReader. Open
 * builds the columns from the builder and starts the reader with the list and count statements.
 * The row count begins at what the reader already has and then grows through fetchMore or through
 * the background count. That count is posted to the model's thread and ignored if a later Open or
 * Close has raised m_generation. Pages of rows, with the texts of their visible cells, are cached
 * in m_pages under the recency list m_recent, bounded by m_maxPages. WriteValue saves single cells
 * through the save pipeline and keeps the written values in m_edits, which override the cached
 * rows until Close.
 */
#include "client/query/InformationListModel.h"

#include "client/check/ItemChecks.h"
#include "client/query/ListCount.h"
#include "client/query/ListReader.h"
#include "client/query/SQLBuilder.h"
#include "client/records/RecordSet.h"
#include "client/records/SavePipeline.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QPointer>

TInformationListModel::TInformationListModel(QObject* parent) : QAbstractTableModel(parent) { }

TInformationListModel::~TInformationListModel() = default;

void TInformationListModel::SetConnection(QSqlDatabase db)
{
    // Closing first stops the reader from going on with the old connection; the code texts follow
    // the new one too.
    Close();
    m_db = std::move(db);
    m_codes.SetConnection(m_db);
}

// Names are compared without case and the first column wins, so a repeated item is skipped. Fields
// without an item are skipped, so SourceIndex values can have gaps.
void TInformationListModel::BuildColumns(const TSQLBuilder& builder)
{
    beginResetModel();
    // The pages' texts are those of the columns before.
    m_pages.clear();
    m_recent.clear();
    m_columns.clear();
    m_visible.clear();
    const auto has = [this](const QString& name) {
        return std::any_of(m_columns.begin(), m_columns.end(),
                           [&](const TListColumn& c) { return c.Name.compare(name, Qt::CaseInsensitive) == 0; });
    };
    for (int i = 0; i < builder.FieldCount(); ++i) {
        const TSQLField* field = builder.GetField(i);
        TDBField* item = field->Item;
        if (!item || has(item->FieldName))
            continue;
        TListColumn data;
        data.Name = item->FieldName;
        data.Caption = item->Caption;
        data.Item = item;
        data.SourceIndex = i;
        data.Required = !item->IsNullable || item->IsStatRequired;
        // At least MinDisplayWidth characters: a caption of 4 characters gives 11.
        data.DisplayWidth = qMax(int(item->Caption.size()), MinDisplayWidth);
        const bool coded = item->Lookup && !item->Lookup->FromTable.isEmpty();
        // System-managed stored items are hidden, but computed ones are shown. A coded item's
        // value column is hidden in favour of its code-text column.
        data.Visible = !(item->IsSystemManaged && !item->IsComputed()) && !coded;
        m_columns.push_back(data);
        // The code-text column copies the value column, so both share Item and SourceIndex. A
        // system-managed coded item gets no code-text column and so shows nothing.
        if (coded && !item->IsSystemManaged && !has(QStringLiteral("LookUp_") + item->FieldName)) {
            TListColumn lookup = data;
            lookup.Name = QStringLiteral("LookUp_") + item->FieldName;
            lookup.IsLookup = true;
            lookup.Visible = true;
            m_columns.push_back(lookup);
        }
    }
    // m_visible maps visible positions to indexes in m_columns: [code (hidden), LookUp_code, name]
    // gives {1, 2}.
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[size_t(i)].Visible)
            m_visible << i;
    endResetModel();
}

void TInformationListModel::Open(TSQLBuilder& builder, bool useViews)
{
    Close();
    // A list read anew names organizations and persons as they are now.
    m_codes.DropRecordSets();
    BuildColumns(builder);
    const QString countSql = ListCountStatement(builder, useViews, true);
    const QString sql = builder.BuildSQL(false, useViews, true);
    // The generation is fixed before the reader exists, so only a count from this opening is
    // applied.
    const int generation = ++m_generation;
    // The count arrives on the reader's thread; the model takes it on its own.
    QPointer<TInformationListModel> self(this);
    // This runs on the reader's thread and only posts. The queued call applies the count only if
    // the model still exists, has not been reopened or closed, and still has a reader.
    auto counted = [self, generation] {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                if (self && self->m_generation == generation && self->m_reader)
                    self->applyCount();
            },
            Qt::QueuedConnection);
    };
    // The reader is made before the reset begins, so a database error thrown here leaves the model
    // closed and its reset calls balanced.
    auto reader = std::make_unique<TListReader>(PgParamsOf(m_db), sql, m_pageSize, counted, countSql);
    beginResetModel();
    m_reader = std::move(reader);
    m_sql = sql;
    // The rows the reader knows now: the first page read, or the full count if it is already
    // there.
    m_rowCount = int(m_reader->RowCount());
    endResetModel();
    // When the count is known at opening, listeners hear of it right away.
    if (m_reader->IsCounted())
        emit rowsCounted(m_rowCount);
}

// A closed model counts as counted, so no fetching is offered.
bool TInformationListModel::IsCounted() const { return !m_reader || m_reader->IsCounted(); }

// Only grows: going from 500 to 1200 inserts rows 500 to 1199. A smaller or equal count changes
// nothing.
void TInformationListModel::growTo(qint64 rows)
{
    if (rows <= m_rowCount)
        return;
    beginInsertRows({}, m_rowCount, int(rows) - 1);
    m_rowCount = int(rows);
    endInsertRows();
}

void TInformationListModel::applyCount()
{
    try {
        // WaitForCount can throw; the message is emitted and rowsCounted is not.
        growTo(m_reader->WaitForCount());
    } catch (const EVarnelError& e) {
        emit errorOccurred(e.message());
        return;
    }
    emit rowsCounted(m_rowCount);
}

int TInformationListModel::TotalRowCount()
{
    if (!m_reader)
        return 0;
    // Blocks until the count is known. It also re-syncs when the reader's count differs from the
    // model's, for example when the queued count has not yet been delivered.
    if (!m_reader->IsCounted() || m_reader->RowCount() != m_rowCount) {
        growTo(m_reader->WaitForCount());
        emit rowsCounted(m_rowCount);
    }
    return m_rowCount;
}

bool TInformationListModel::canFetchMore(const QModelIndex& parent) const
{
    // Only a flat model that is still uncounted offers more rows; once counted, all rows are in
    // rowCount.
    return !parent.isValid() && m_reader && !m_reader->IsCounted();
}

void TInformationListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        // Reading the page after the last row known brings it in.
        row(m_rowCount);
    } catch (const EVarnelError& e) {
        emit errorOccurred(e.message());
        return;
    }
    // The count grows to what the reader knows after the read, not simply by a page.
    growTo(m_reader->RowCount());
}

void TInformationListModel::Close()
{
    beginResetModel();
    m_pages.clear();
    m_recent.clear();
    m_edits.clear();
    m_rowCount = 0;
    m_sql.clear();
    // Raising the generation makes any count still queued from the old reader be ignored. Columns
    // are kept until the next BuildColumns.
    ++m_generation;
    m_reader.reset();
    endResetModel();
}

void TInformationListModel::SetEditTarget(const QString& tableName, const QString& keyField, const QString& business)
{
    // Names are uppercased; with an empty business, a key of "d0107" gives "PartyOrg".
    m_editTable = tableName.toUpper();
    m_keyField = keyField.toUpper();
    m_editBusiness = !business.isEmpty()       ? business
        : m_keyField == QLatin1String("D0107") ? QStringLiteral("PartyOrg")
                                               : QStringLiteral("PartyMember");
}

int TInformationListModel::ColumnOf(const QString& name) const
{
    // Searches only visible columns and returns the visible position, not an index into m_columns.
    for (int i = 0; i < m_visible.size(); ++i)
        if (m_columns[size_t(m_visible[i])].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const TInformationListModel::TPage& TInformationListModel::page(int r)
{
    // Page number: with a page size of 500, row 1234 falls in page 2, which holds rows 1000 to
    // 1499.
    const int number = r / m_pageSize;
    // The page painted last is asked for again and again, cell by cell.
    if (!m_recent.empty() && m_recent.front() == number)
        return *m_pages.constFind(number);
    auto it = m_pages.find(number);
    if (it == m_pages.end()) {
        if (!m_reader)
            throw EVarnelError(QStringLiteral("列表没有打开。"));
        TPage read;
        // Reads the page at offset number × page size.
        read.Rows = m_reader->Fetch(qint64(number) * m_pageSize, m_pageSize);
        // Code texts are fetched for the whole page before texts are made, so each textOf below
        // finds its text already fetched.
        prefetchCodeTexts(read.Rows);
        // Texts are row by row, one entry per visible column in m_visible's order.
        read.Texts.reserve(read.Rows.size() * size_t(m_visible.size()));
        for (const TRow& values : read.Rows)
            for (const int column : std::as_const(m_visible)) {
                const TListColumn& c = m_columns[size_t(column)];
                read.Texts.push_back(textOf(c, values.value(c.SourceIndex)));
            }
        // The least recently used pages go before the new one is added, so no more than m_maxPages
        // stay cached.
        while (int(m_recent.size()) >= m_maxPages) {
            m_pages.remove(m_recent.back());
            m_recent.pop_back();
        }
        // References into m_pages may not survive an insertion, so what page or row returns holds
        // only until the next page is read.
        it = m_pages.insert(number, std::move(read));
    } else {
        // A cache hit moves its page to the front of the recency list.
        m_recent.remove(number);
    }
    m_recent.push_front(number);
    return *it;
}

const TInformationListModel::TRow& TInformationListModel::row(int r)
{
    const std::vector<TRow>& rows = page(r).Rows;
    static const TRow empty;
    // Positions past a short last page, or past the list, give a shared empty row whose value() is
    // an invalid QVariant.
    const size_t at = size_t(r % m_pageSize);
    return at < rows.size() ? rows[at] : empty;
}

void TInformationListModel::prefetchCodeTexts(const std::vector<TRow>& rows)
{
    // One statement per coded column and page, not one per cell painted.
    for (const TListColumn& c : m_columns) {
        if (!c.IsLookup || !c.Item || !c.Item->Lookup)
            continue;
        QSet<QString> codes;
        // The QSet collapses repeated codes, so each distinct code of the page is asked for once.
        for (const TRow& r : rows)
            codes.insert(r.value(c.SourceIndex).toString());
        m_codes.Prefetch(*c.Item->Lookup, codes);
    }
}

QVariant TInformationListModel::sourceValue(int r, int sourceIndex)
{
    const auto edited = m_edits.constFind(r);
    // A value written through WriteValue wins over the row as read.
    if (edited != m_edits.constEnd() && edited->contains(sourceIndex))
        return edited->value(sourceIndex);
    return row(r).value(sourceIndex);
}

QVariant TInformationListModel::RawValue(int r, const QString& name)
{
    // Matches value columns, hidden ones included; an unknown name gives an invalid QVariant.
    for (const TListColumn& c : m_columns)
        if (!c.IsLookup && c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return sourceValue(r, c.SourceIndex);
    return {};
}

QString TInformationListModel::textOf(const TListColumn& column, const QVariant& value)
{
    if (column.IsLookup)
        return m_codes.Text(*column.Item->Lookup, value.toString());
    return value.toString();
}

QString TInformationListModel::DisplayText(int r, int visibleColumn)
{
    const TListColumn& c = Column(visibleColumn);
    // An edited row's text is made fresh from the written value; other rows use the page's cached
    // texts.
    if (!m_edits.isEmpty() && m_edits.contains(r))
        return textOf(c, sourceValue(r, c.SourceIndex));
    const TPage& texts = page(r);
    // Index into the page's texts: with a page size of 500, 3 visible columns, row 1001 and column
    // 2, it is 1 × 3 + 2 = 5.
    const size_t at = size_t(r % m_pageSize) * size_t(m_visible.size()) + size_t(visibleColumn);
    return at < texts.Texts.size() ? texts.Texts[at] : QString();
}

int TInformationListModel::CachedRowCount() const
{
    int n = 0;
    for (const TPage& read : m_pages)
        n += int(read.Rows.size());
    return n;
}

int TInformationListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowCount; }

int TInformationListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant TInformationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !IsOpen())
        return {};
    // The const_cast is needed because reading a cell can read a page into the cache. An error
    // becomes errorOccurred and an empty value.
    auto* self = const_cast<TInformationListModel*>(this);
    try {
        if (role == Qt::DisplayRole)
            return self->DisplayText(index.row(), index.column());
        // The edit role gives the stored value, which for a code-text column is the code, since
        // both columns share SourceIndex.
        if (role == Qt::EditRole)
            return self->sourceValue(index.row(), Column(index.column()).SourceIndex);
    } catch (const EVarnelError& e) {
        emit self->errorOccurred(e.message());
    }
    return {};
}

QVariant TInformationListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_visible.size()) {
        if (role == Qt::DisplayRole)
            return Column(section).Caption;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

bool TInformationListModel::IsColumnEditable(int column) const
{
    if (!m_editable || column < 0 || column >= m_visible.size())
        return false;
    const TDBField* item = Column(column).Item;
    // A code-text column shares its value column's item, so it is editable when that item is.
    return item && !item->IsComputed() && !item->IsSystemManaged && item->Table
        && item->Table->Name.compare(m_editTable, Qt::CaseInsensitive) == 0;
}

Qt::ItemFlags TInformationListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (IsColumnEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QString TInformationListModel::CheckValue(const TDBField& item, const QString& value)
{
    if (const QString refusal = GenericItemRefusal(item, value); !refusal.isEmpty())
        return refusal;
    // Beyond the generic check: what the column could not store.
    const QString caption = QStringLiteral("“") + item.Caption + QStringLiteral(" ”");
    if ((item.FieldType == dbftInt || item.FieldType == dbftDouble) && !value.trimmed().isEmpty()) {
        bool ok = false;
        if (item.FieldType == dbftInt) {
            // Parsed as a long long so values beyond int are caught: "3000000000" parses but is
            // refused.
            const qlonglong n = value.trimmed().toLongLong(&ok);
            if (!ok || n > std::numeric_limits<int>::max())
                return caption + QStringLiteral("格式不正确!");
        } else {
            value.trimmed().toDouble(&ok);
            if (!ok)
                return caption + QStringLiteral("格式不正确!");
        }
    }
    // The length counts the untrimmed text in UTF-16 units.
    if (item.FieldType == dbftString && item.FieldSize > 0 && value.size() > item.FieldSize)
        return caption + QStringLiteral("超过%1个字符!").arg(item.FieldSize);
    return {};
}

void TInformationListModel::WriteValue(int r, int column, const QVariant& value)
{
    if (!IsColumnEditable(column))
        throw EVarnelError(QStringLiteral("该列不能修改!"));
    const TListColumn& c = Column(column);
    const QString text = value.toString();
    const QString problem = CheckValue(*c.Item, text);
    if (!problem.isEmpty())
        throw EConvertError(problem);
    // The key is read from the row, so the key item must be among the builder's columns.
    const QVariant key = RawValue(r, m_keyField);
    if (key.toString().isEmpty())
        throw EVarnelError(QStringLiteral("列表中没有“%1”,不能修改!").arg(m_keyField));
    QVariant stored = text;
    // Empty numeric text is stored as a typed null rather than as an empty string.
    if (c.Item->FieldType == dbftInt)
        stored = text.trimmed().isEmpty() ? QVariant(QMetaType::fromType<int>()) : QVariant(text.trimmed().toInt());
    else if (c.Item->FieldType == dbftDouble)
        stored =
            text.trimmed().isEmpty() ? QVariant(QMetaType::fromType<double>()) : QVariant(text.trimmed().toDouble());
    // The row goes through the one save path. A key that matches more rows
    // than one (a multi-record set), or none, changes nothing.
    TRecordSet record(m_db, CheckedIdentifier(m_editTable), TRecordKey{CheckedIdentifier(m_keyField)});
    record.Open({{m_keyField, key}});
    if (record.RecordCount() != 1)
        throw EDatabaseError(QStringLiteral("其它用户已改变了这条记录的值，请先刷新，再修改！"));
    record.Edit();
    record.SetValue(c.Item->FieldName, stored);
    TSaveRequest request;
    request.Db = m_db;
    request.Record = &record;
    request.Business = m_editBusiness;
    request.SetNames = m_editTable;
    const TSaveOutcome outcome = SaveRecord(request);
    // A failure carrying an exception rethrows it unchanged; any other result that is not Saved
    // throws its message.
    if (outcome.Result == TSaveResult::Failed && outcome.Error)
        std::rethrow_exception(outcome.Error);
    if (outcome.Result != TSaveResult::Saved)
        throw EVarnelError(outcome.Message);
    // Keeping the value avoids rereading the page; the edits last until Close.
    m_edits[r].insert(c.SourceIndex, stored);
    // Both the value and the code-text column of the item show the change.
    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
}

bool TInformationListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    try {
        // Errors become errorOccurred and false, so the view keeps the old value.
        WriteValue(index.row(), index.column(), value);
        return true;
    } catch (const EVarnelError& e) {
        emit errorOccurred(e.message());
        return false;
    }
}
