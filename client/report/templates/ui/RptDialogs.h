#pragma once
// The report designers' dialogs: the list of reports and their sub-tables
// (TFRptEdit), one report (TFrmAddRptModel) and one sub-table (TFAddNewRpt).
// Controls carry their names as object names.

#include "client/report/templates/RptTemplates.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TFrmAddRptModel : public TFmBasicForm {
    Q_OBJECT
public:
    // Adding (number editable, preset "3100") or editing the record's report.
    TFrmAddRptModel(QWidget* parent, TRptTemplateStore& store, bool adding, const TRptModelRecord& record = {});
    const TRptModelRecord& Record() const { return m_record; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* addEdit(const QString& name, const QString& label, int row);
    TRptModelRecord fields() const;
    void numberLeft();
    void makeTimeLeft();
    void confirm();

    TRptTemplateStore& m_store;
    bool m_adding;
    TRptModelRecord m_record;
    QLineEdit *m_number, *m_name, *m_remarks, *m_title1, *m_title2, *m_range, *m_maker1, *m_maker2, *m_makeTime,
        *m_secret;
};

class TFAddNewRpt : public TFmBasicForm {
    Q_OBJECT
public:
    // existing: the full numbers of the report's sub-tables; oldNumber the
    // renamed sub-table's, empty when adding.
    TFAddNewRpt(QWidget* parent, TRptTemplateStore& store, const QString& classId, const QStringList& existing,
                const QString& oldNumber = {}, const QString& name = {}, int dataSource = 0);
    QString SubNumber() const;
    QString SubName() const;
    int DataSource() const;

private:
    void confirm();

    TRptTemplateStore& m_store;
    QString m_classId;
    QStringList m_existing;
    QString m_oldNumber;
    QLineEdit *m_subNumber, *m_name;
    QComboBox* m_kind;
};

class TFRptEdit : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFRptEdit(QWidget* parent, QSqlDatabase db);

private:
    void loadReports();
    void loadSubTables();
    QString currentClassId() const;
    QString currentReportName() const;
    const TRptSubTable* currentSubTable() const;
    void addReport();
    void editReport();
    void deleteReport();
    void addSubTable();
    void renameSubTable();
    void deleteSubTable();
    void openSubTable();

    TRptTemplateStore m_store;
    QTreeWidget* m_reports;
    QTreeWidget* m_subTables;
    std::vector<TRptSubTable> m_entries;
};
