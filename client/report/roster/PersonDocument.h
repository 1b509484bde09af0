#pragma once
// Documents for single persons (introduction letters, proof letters, member
// cards): a template workbook whose fields receive the person's values.
// A field's value is, in this order: the value kept for the person (unless
// its statement is recomputed at every print), the result of its statement
// run with the person's key bound as :A0000, or, for a photo field, the
// person's photo. A text that does not fit its cell is written with the next
// smaller of the sizes 20, 18, 16, 14, 12, 11 that fits; when none does, in
// half points smaller down to DocumentSmallestSize, so that the whole value
// shows (an identity number in a narrow cell).
//
// The persons queued for a template are numbered in order; numbers are
// given inside the transaction that queues them, under a lock of the
// template, so two users never give the same number.
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TWorkbook;

namespace DocumentMessages {
inline const QString NoTemplate = QStringLiteral("没有找到打印模板，无法打印");
inline const QString Saved = QStringLiteral("保存成功");
inline const QString SaveFailed = QStringLiteral("保存失败");
inline const QString AskSave = QStringLiteral("此页人员信息已经改变，您是否要保存此修改");
inline const QString AskPrintAll = QStringLiteral("打印全部速度较慢，您需要耐心等待，您是否要打印全部？");
inline const QString Exported = QStringLiteral("Excel文件导出成功！");
} // namespace DocumentMessages

// The document kinds and their captions ("JieShaoXin" -> "打印组织关系介绍信").
QString DocumentKindCaption(const QString& kind);

// The sizes a text that does not fit is tried with, largest first.
const QList<double>& DocumentFallbackSizes();
// The smallest size a text is shrunk to.
inline constexpr double DocumentSmallestSize = 5;

struct TDocumentField {
    QString Id; // STDDID
    int Col = 0;
    int Row = 0;
    int Sheet = 0;
    bool IsPhoto = false;
    double FontSize = 0; // 0: the template cell's own size
    QString Sql; // empty: no statement
    bool NewNow = false;
};

struct TQueuedPerson {
    int OrderNum = 0;
    QString Key;
    QString Name;
};

class TPersonDocument {
public:
    // Loads the first template of the kind (or the named template class).
    // Throws EVarnelError with NoTemplate when there is none.
    TPersonDocument(QSqlDatabase db, const QString& kind, const QString& templateClass = {});
    // The photos folder (TPersonPhotos' default when empty).
    void SetPhotoFolder(const QString& folder) { m_photoFolder = folder; }

    const QString& TemplateClass() const { return m_class; }
    const QString& Title() const { return m_title; }
    const QList<TDocumentField>& Fields() const { return m_fields; }

    // The values of the person's text fields, by field id.
    QHash<QString, QString> Values(const QString& personKey) const;
    // The template filled for the person. Throws EDatabaseError when a
    // statement fails.
    TWorkbook Fill(const QString& personKey) const;
    // The template with every field empty (a form to fill in by hand).
    TWorkbook Blank() const;
    // Writes the texts into the workbook's field cells with the size fallback.
    void Place(TWorkbook& book, const QHash<QString, QString>& values) const;
    // The texts of the field cells as the user left them.
    QHash<QString, QString> Read(const TWorkbook& book) const;

    // Keeps the person's field values (edited texts and the values of
    // statements recomputed at each print) in one transaction with its log
    // entry.
    void SaveValues(const QString& personKey, const QHash<QString, QString>& values) const;

    // Queues the persons (after any earlier entry of each) with the next
    // order numbers, in one transaction with its log entry.
    void QueuePersons(const QStringList& keys) const;
    QList<TQueuedPerson> Queue() const;
    // Numbers the queue 1, 2, ... in its order.
    void RenumberQueue() const;

private:
    QSqlDatabase m_db;
    QString m_class;
    QString m_title;
    QByteArray m_file;
    QString m_photoFolder;
    QList<TDocumentField> m_fields;
};
