#pragma once
// Taking over the database of the older edition: every old table that the
// mapping tables (imp_tableinfo, imp_fieldinfo, imp_codemappinginfo, or their
// _LM forms for the regional variant) name is copied row by row into an empty
// current database, values translated and organization codes moved into the
// code space of the target organization. The old database is reached over a
// second connection of its own and only read.

#include "common/database/PgParams.h"
#include "common/errors/VarnelError.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace OlderImportMessages {
inline const QString CodeTooShort = QStringLiteral("党组织全编码不能小于3位！");
inline const QString NoParent = QStringLiteral("数据库中不存在此党组织编码的上级编码！请确认上级党组织已经导入成功！");
inline const QString BadCodeForm = QStringLiteral("党组织全编码必须按三位一节进行编码，中间用'.'分开。如'001.001.001'");
inline const QString NotEmpty = QStringLiteral("请先进行‘初始化’操作！");
inline const QString SourceFailed = QStringLiteral("Varnel的数据库连接错误，请检查Varnel是否已经运行！");
inline const QString NoRoot = QStringLiteral("Varnel数据库中没有根单位，请检查是否为空库！");
inline const QString NoMappings = QStringLiteral("当前数据库中没有数据转换对照表的内容（%1），无法导入！");
inline const QString SourceIncomplete = QStringLiteral("Varnel数据库不完整，无法导入，未做任何修改：\n%1");
inline const QString NotASelect = QStringLiteral("%1：对照语句不是单条 SELECT 语句，不予执行");
inline const QString Done = QStringLiteral("数据转换成功！用时");
} // namespace OlderImportMessages

// A refusal before anything was changed, with the text to show.
VARNEL_ERROR_KIND(EOlderImportRefused, EVarnelError)

// One row of imp_fieldinfo.
struct TOlderFieldMapping {
    QString srcTable;
    QString srcField;
    QString desField;
    QString codeTable;
};

// The value rules of the copy: translation through the code mapping, the
// items with rules of their own, dates known not to exist and the re-coding
// of organization codes (an old code loses the old top code R and gains the
// target code T in front).
class TOlderValueRules {
public:
    // codes: code table (any case) -> old value (any case) -> new value.
    void AddCode(const QString& codeTable, const QString& srcValue, const QString& desValue);
    // The items of type date, as "SET.ITEM" in upper case.
    void SetDateItems(QSet<QString> items) { m_dateItems = std::move(items); }
    void SetReCoding(const QString& oldTop, const QString& target, const QString& targetParent);
    void SetInitials(std::function<QString(const QString&)> initials) { m_initials = std::move(initials); }

    // The new value of the mapping's item for an old row (columns keyed in
    // upper case; a missing column reads as empty).
    QString Value(const QString& desTable, const TOlderFieldMapping& mapping, const QHash<QString, QString>& row) const;
    QString Translate(const QString& codeTable, const QString& value) const;
    QString ReCode(const QString& code) const;
    static bool IsReCodedItem(const QString& item);

private:
    QHash<QString, QString> m_codes;
    QSet<QString> m_dateItems;
    QString m_oldTop, m_target, m_targetParent;
    std::function<QString(const QString&)> m_initials;
};

// The checks of the target code and the current database, in their order;
// the message to show, or empty when the import may go on. A system user
// imports into an empty database; any other user below his parent
// organization, where nothing may exist yet at or below the target code.
QString OlderImportRefusal(const QSqlDatabase& db, const QString& targetCode, bool systemUser);

// The elapsed time as the import reports it: "1小时2分3秒", parts that are
// zero left out, "0秒" for less than a second.
QString ElapsedText(qint64 seconds);

struct TOlderImportRequest {
    TPgParams source;
    QString targetCode; // T
    bool systemUser = false;
    QString userLog; // a non-system user's own row follows T
    int fetchCount = 1000; // rows per page and transaction
    // Where the error files go; default: the output folder "信息输出/数据转换".
    QString errorFolder;
};

struct TOlderImportProgress {
    QString text;
    qint64 position = 0;
    qint64 maximum = 0;
};

struct TOlderTableOutcome {
    QString desTable;
    QString caption;
    qint64 count = 0; // rows the old table offered
    qint64 written = 0;
    qint64 skipped = 0; // rows of persons or organizations left out
    qint64 errors = 0; // rows refused by the database
    QString errorFile; // set when rows were refused
    QString failure; // the whole table failed (nothing of it written)
};

struct TOlderImportResult {
    bool regional = false;
    QString oldTop;
    QList<TOlderTableOutcome> tables;
    QStringList reportTables; // copied as they were
    QStringList failures; // table-level failures to show
    QString orgName; // the target organization's name after the copy
    qint64 seconds = 0;
};

// Runs the import. Every refusal (EOlderImportRefused) comes before anything
// is written; afterwards rows that fail are listed in the error files, and a
// table that fails as a whole is listed in failures. progress is called
// between rows and steps.
TOlderImportResult ImportOlderEdition(const QSqlDatabase& db, const TOlderImportRequest& request,
                                      const std::function<void(const TOlderImportProgress&)>& progress = {});
