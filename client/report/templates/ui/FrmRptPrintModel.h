#pragma once
// Printing and exporting the bare templates: check-box trees of the user's
// reports with their sub-tables and of the analysis templates; the preview
// shows one chosen template at a time and prints them all.

#include "client/report/templates/RptTemplates.h"
#include "client/shell/ui/FmBasicForm.h"

class QComboBox;
class TCell;
class TFastTreeView;

// One chosen template: a sub-table (RPTTEMPLATE) or an analysis template
// (RPTFETCH).
struct TRptPrintItem {
    QString Kind;
    QString Id;
    QString Caption;
};

class TFrmRptPrintModel : public TFmBasicForm {
    Q_OBJECT
public:
    // 1 print reports, 2 print analysis templates, 3 export reports, 4 export
    // analysis templates.
    TFrmRptPrintModel(QWidget* parent, QSqlDatabase db, int mode);
    // The checked templates, sub-tables first, each tree in order.
    std::vector<TRptPrintItem> CheckedTemplates() const;

private:
    void fillTrees();
    void print();
    void exportExcel();

    TRptTemplateStore m_store;
    int m_mode;
    TFastTreeView* m_reports;
    TFastTreeView* m_analysis;
};

class TFrmRptModelpreview : public TFmBasicForm {
    Q_OBJECT
public:
    TFrmRptModelpreview(QWidget* parent, TRptTemplateStore& store, std::vector<TRptPrintItem> items);
    TCell* View() const { return m_view; }

private:
    QByteArray contentOf(const TRptPrintItem& item) const;
    void showItem(int index);
    void printAll();

    TRptTemplateStore& m_store;
    std::vector<TRptPrintItem> m_items;
    QComboBox* m_choice;
    TCell* m_view;
};
