/*
 * Loads a person-document template from the database, made of the workbook bytes and the positions
 * of its fields, and fills it for one person. The constructor checks the workbook and every field
 * position once. Values resolves each text field from the kept value or from its statement inside
 * a read-only scope. Fill loads a fresh copy of the workbook, places the texts with font-size
 * fallback and sets the photo cells, and Read takes edited texts back for SaveValues. A second
 * group keeps the template's print queue, whose order numbers are given under a row lock on the
 * template.
 */
#include "client/report/roster/PersonDocument.h"

#include "client/person/PersonPhotos.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/report/workbook/CellMeasure.h"
#include "client/report/workbook/Workbook.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QBuffer>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// A pair of a kind key and its caption; DocumentKindCaption searches a table of these.
struct TKindInfo {
    const char* kind;
    const char* caption;
};

// The table is searched in order, and an unknown kind gets an empty caption.
const TKindInfo Kinds[] = {
    {"JieShaoXin", "打印组织关系介绍信"},
    {"ProvePaper", "打印党员证明信"},
    {"DangYuanCard", "打印党员卡片"},
};

// Runs a template statement with the person bound. The statement may only
// read: it runs inside a read-only transaction (or savepoint scope).
QString statementValue(const QSqlDatabase& db, const QString& sql, const QString& personKey)
{
    // Forward-only because only the first column of the first row is read; a statement that
    // returns no row gives an empty string.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DatabaseErrorFrom(q.lastError());
    // The key is bound only when the statement names :A0000 (case-insensitively), so a statement
    // without that parameter runs with nothing bound.
    if (sql.contains(QStringLiteral(":A0000"), Qt::CaseInsensitive))
        q.bindValue(QStringLiteral(":A0000"), personKey);
    if (!q.exec())
        throw DatabaseErrorFrom(q.lastError());
    return q.next() ? q.value(0).toString() : QString();
}

QByteArray pngBytes(const QImage& image)
{
    // Encodes the photo as PNG bytes in memory, which is the form a photo cell is given.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QString DocumentKindCaption(const QString& kind)
{
    for (const TKindInfo& k : Kinds)
        if (kind == QLatin1String(k.kind))
            return QString::fromUtf8(k.caption);
    return QString();
}

const QList<double>& DocumentFallbackSizes()
{
    // The list is static, so the same object is returned on every call. Place tries its sizes in
    // this order, largest first.
    static const QList<double> sizes = {20, 18, 16, 14, 12, 11};
    return sizes;
}

TPersonDocument::TPersonDocument(QSqlDatabase db, const QString& kind, const QString& templateClass) : m_db(db)
{
    // The "? = ''" test makes an empty class select the kind's first template by SORTID, then
    // STDDCLASS. A named class must still be of that TYPE.
    QSqlQuery t = ExecSql(db,
                          QStringLiteral("SELECT STDDCLASS, TITLE, FILE FROM PT_STANDARD WHERE TYPE = ? "
                                         "AND (? = '' OR STDDCLASS = ?) ORDER BY SORTID, STDDCLASS LIMIT 1"),
                          {kind, TextValue(templateClass), TextValue(templateClass)});
    // A missing row and an empty FILE both count as no template.
    if (!t.next() || t.value(2).toByteArray().isEmpty())
        throw EVarnelError(DocumentMessages::NoTemplate);
    m_class = t.value(0).toString();
    m_title = t.value(1).toString();
    m_file = t.value(2).toByteArray();
    // This workbook only checks the bytes and the positions and is not kept; Fill and Blank load
    // m_file again each time.
    TWorkbook check;
    check.LoadFromBuffer(m_file); // a damaged template fails here, with its reason
    // LEFT JOIN keeps positions that have no statement. Their s.SQL is null and becomes an empty
    // Sql, so the field falls back to its kept value.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT p.STDDID, p.POSCOL, p.POSROW, p.SHEET, p.VALUETYPE, p.FONTSIZE, "
                                         "s.SQL, s.NEWNOW FROM PT_STANDARDPOS p LEFT JOIN PT_STANDARDSQL s "
                                         "ON s.STDDCLASS = p.STDDCLASS AND s.STDDID = p.STDDID "
                                         "WHERE p.STDDCLASS = ? ORDER BY p.ORDERNUM, p.STDDID"),
                          {m_class});
    while (q.next()) {
        TDocumentField f;
        f.Id = q.value(0).toString();
        f.Col = q.value(1).toInt();
        f.Row = q.value(2).toInt();
        f.Sheet = q.value(3).toInt();
        // After trimming, a VALUETYPE of "1" marks a photo field, and a NEWNOW of "1" marks a
        // statement recomputed at every print.
        f.IsPhoto = q.value(4).toString().trimmed() == QLatin1String("1");
        f.FontSize = q.value(5).toDouble();
        f.Sql = q.value(6).toString();
        f.NewNow = q.value(7).toString() == QLatin1String("1");
        // A position outside the template is a damaged template.
        if (f.Sheet < 0 || f.Sheet >= check.SheetCount() || !check.Sheet(f.Sheet).isCell(f.Col, f.Row))
            throw EVarnelError(QStringLiteral("打印模板的位置 %1 不在模板内").arg(f.Id));
        m_fields.append(f);
    }
}

QHash<QString, QString> TPersonDocument::Values(const QString& personKey) const
{
    // The kept values are read before the read-only scope opens, one query for all fields of this
    // person.
    QHash<QString, QString> stored;
    QSqlQuery s =
        ExecSql(m_db, QStringLiteral("SELECT STDDID, VALUE FROM PT_STANDARDVALUE WHERE STDDCLASS = ? AND A0000 = ?"),
                {m_class, personKey});
    while (s.next())
        stored.insert(s.value(0).toString(), s.value(1).toString());
    QHash<QString, QString> values;
    // SET TRANSACTION has to come before any other statement of a transaction, so it is issued
    // only when this scope began the transaction. When nested, the enclosing transaction's mode
    // applies.
    TTransaction readOnly(m_db);
    if (!readOnly.nested())
        ExecSql(m_db, QStringLiteral("SET TRANSACTION READ ONLY"));
    for (const TDocumentField& f : m_fields) {
        if (f.IsPhoto)
            continue;
        // For each text field, a kept value wins unless NewNow is set. Otherwise the statement
        // runs, and a field with neither gets the kept value or an empty one. For example, a
        // NewNow field with kept value X and a statement gets the statement's result. A NewNow
        // field without a statement still gets X.
        if (!f.NewNow && stored.contains(f.Id))
            values.insert(f.Id, stored.value(f.Id));
        else if (!f.Sql.isEmpty())
            values.insert(f.Id, statementValue(m_db, f.Sql, personKey));
        else
            values.insert(f.Id, stored.value(f.Id));
    }
    // Nothing is written: the scope rolls back.
    return values;
}

TWorkbook TPersonDocument::Fill(const QString& personKey) const
{
    // Each call loads its own copy of the template, so fills for different persons share no cells.
    TWorkbook book;
    book.LoadFromBuffer(m_file);
    Place(book, Values(personKey));
    const TPersonPhotos photos(m_photoFolder);
    for (const TDocumentField& f : m_fields) {
        if (!f.IsPhoto)
            continue;
        // Every photo field gets the same photo. A key rejected by IsPhotoKey, or a null image,
        // writes empty bytes to the cell.
        const QImage photo = IsPhotoKey(personKey) ? photos.Photo(personKey) : QImage();
        book.SetCellImage(f.Col, f.Row, f.Sheet, photo.isNull() ? QByteArray() : pngBytes(photo));
    }
    return book;
}

TWorkbook TPersonDocument::Blank() const
{
    TWorkbook book;
    book.LoadFromBuffer(m_file);
    // An empty hash writes empty text into every text field. Empty text skips the fit check, so
    // each cell keeps the field's size or the template cell's own size.
    Place(book, {});
    for (const TDocumentField& f : m_fields)
        if (f.IsPhoto)
            book.SetCellImage(f.Col, f.Row, f.Sheet, QByteArray());
    return book;
}

void TPersonDocument::Place(TWorkbook& book, const QHash<QString, QString>& values) const
{
    for (const TDocumentField& f : m_fields) {
        if (f.IsPhoto)
            continue;
        const QString text = values.value(f.Id);
        book.SetCellText(f.Col, f.Row, f.Sheet, text);
        // A field size of 0 keeps the template cell's own size.
        double size = f.FontSize > 0 ? f.FontSize : book.CellFontSize(f.Col, f.Row, f.Sheet);
        // A text without blanks (a number, a code) is never broken over
        // lines: it fits only on one line.
        const bool oneWord = !text.contains(QLatin1Char(' '));
        const auto fits = [&](double points) {
            return TextFitsCell(book, f.Sheet, f.Col, f.Row, text, points)
                && (!oneWord || TextFitsCellWidth(book, f.Sheet, f.Col, f.Row, text, points));
        };
        // For example, with a start size of 14 and a text that first fits at 12, the list loop
        // tries 12 (skipping 20, 18, 16 and 14) and chooses it. If even 11 fails, the second loop
        // starts at min(14, 11) - 0.5 = 10.5 and tests fits(11.025), then 10, and so on down to 5.
        if (!text.isEmpty() && !fits(size)) {
            double chosen = 0;
            for (double s : DocumentFallbackSizes())
                if (s < size && fits(s)) {
                    chosen = s;
                    break;
                }
            // A value is never cut: below the listed sizes the text shrinks
            // by half points until it fits with room to spare, as paper
            // devices measure a little differently.
            for (double s = std::min(size, DocumentFallbackSizes().last()) - 0.5;
                 chosen == 0 && s >= DocumentSmallestSize; s -= 0.5)
                if (fits(s * 1.05))
                    chosen = s;
            // std::min keeps the result at or below the starting size. When no size fits, the text
            // is still written whole at DocumentSmallestSize.
            size = chosen > 0 ? std::min(size, chosen) : DocumentSmallestSize;
        }
        book.SetCellFontSize(f.Col, f.Row, f.Sheet, size);
    }
}

QHash<QString, QString> TPersonDocument::Read(const TWorkbook& book) const
{
    QHash<QString, QString> values;
    // Photo fields are left out, so SaveValues never receives an id for them.
    for (const TDocumentField& f : m_fields)
        if (!f.IsPhoto)
            values.insert(f.Id, book.CellText(f.Col, f.Row, f.Sheet));
    return values;
}

void TPersonDocument::SaveValues(const QString& personKey, const QHash<QString, QString>& values) const
{
    // The log note and every upsert belong to this action; if any statement throws, commit is not
    // reached.
    TLoggedAction action(m_db);
    action.note(StatTableChangeEntry(QStringLiteral("PartyMember"), QStringLiteral("修改记录"),
                                     m_title + QLatin1Char(':') + personKey));
    for (const TDocumentField& f : m_fields) {
        // Only ids present in values are written, and an id that is absent keeps its stored value.
        // Each write is an upsert on the class, person and field, so saving again overwrites.
        if (f.IsPhoto || !values.contains(f.Id))
            continue;
        ExecSql(m_db,
                QStringLiteral("INSERT INTO PT_STANDARDVALUE (STDDCLASS, A0000, STDDID, VALUE) VALUES (?, ?, ?, ?) "
                               "ON CONFLICT (STDDCLASS, A0000, STDDID) DO UPDATE SET VALUE = EXCLUDED.VALUE"),
                {m_class, personKey, f.Id, TextValue(values.value(f.Id))});
    }
    action.commit();
}

void TPersonDocument::QueuePersons(const QStringList& keys) const
{
    TLoggedAction action(m_db);
    action.note(StatTableChangeEntry(QStringLiteral("PartyMember"), QStringLiteral("增加记录"),
                                     m_title + QStringLiteral("打印人员%1名").arg(keys.size())));
    // The template's row is the lock that orders the numbering.
    ExecSql(m_db, QStringLiteral("SELECT 1 FROM PT_STANDARD WHERE STDDCLASS = ? FOR UPDATE"), {m_class});
    for (const QString& key : keys) {
        // Deleting a person's earlier entry first moves a re-queued person to the end instead of
        // listing them twice. For example, with A at 1 and B at 2, queuing A again leaves B at 2
        // and gives A 3. A key with no A01 row inserts nothing.
        ExecSql(m_db, QStringLiteral("DELETE FROM PT_STANDARDPSN WHERE STDDCLASS = ? AND A0000 = ?"), {m_class, key});
        ExecSql(m_db,
                QStringLiteral("INSERT INTO PT_STANDARDPSN (STDDCLASS, ORDERNUM, A0000, A0101) "
                               "SELECT ?, (SELECT COALESCE(MAX(ORDERNUM), 0) + 1 FROM PT_STANDARDPSN "
                               "WHERE STDDCLASS = ?), A0000, A0101 FROM A01 WHERE A0000 = ?"),
                {m_class, m_class, key});
    }
    action.commit();
}

QList<TQueuedPerson> TPersonDocument::Queue() const
{
    QList<TQueuedPerson> list;
    // Ordered by ORDERNUM, so the list shows the queue in print order, with any gaps left by
    // earlier deletions.
    QSqlQuery q = ExecSql(
        m_db, QStringLiteral("SELECT ORDERNUM, A0000, A0101 FROM PT_STANDARDPSN WHERE STDDCLASS = ? ORDER BY ORDERNUM"),
        {m_class});
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return list;
}

void TPersonDocument::RenumberQueue() const
{
    TTransaction t(m_db);
    // This takes the same row lock as QueuePersons, so renumbering and numbering never interleave.
    ExecSql(m_db, QStringLiteral("SELECT 1 FROM PT_STANDARD WHERE STDDCLASS = ? FOR UPDATE"), {m_class});
    // row_number over ORDERNUM closes gaps and keeps the order; for example, numbers 2, 5 and 9
    // become 1, 2 and 3.
    ExecSql(m_db,
            QStringLiteral("UPDATE PT_STANDARDPSN p SET ORDERNUM = n.rn FROM (SELECT A0000, row_number() OVER "
                           "(ORDER BY ORDERNUM) AS rn FROM PT_STANDARDPSN WHERE STDDCLASS = ?) n "
                           "WHERE p.STDDCLASS = ? AND p.A0000 = n.A0000"),
            {m_class, m_class});
    t.commit();
}
