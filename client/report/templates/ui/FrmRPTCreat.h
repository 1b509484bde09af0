#pragma once
// The direct-statistics editor ("子表编辑"): one item tree with the row items,
// the column items and the table conditions, measures dragged or added from
// the measure tree, the table drawn as one block after every change, and
// "保存".

#include "client/report/templates/DirectStatDesign.h"

#include <QDialog>
#include <QSqlDatabase>

class QAction;
class QLabel;
class TCell;
class TDrawItemTree;
class TMeasureTree;

class TFRPTCreat : public QDialog {
    Q_OBJECT
public:
    TFRPTCreat(QSqlDatabase db, const QString& rptId, const QString& name, const QString& kindLabel,
               QWidget* parent = nullptr);

    const TDirectStatDesign& Design() const { return m_design; }
    bool IsModified() const { return m_modified; }

private:
    void changed();
    void redraw();
    void updateButtons();
    void addMeasure();
    void toggleNoVisible();
    void toggleNoMeasure();
    bool save();
    void reject() override;

    QSqlDatabase m_db;
    TDirectStatDesign m_design;
    bool m_modified = false;
    TCell* m_grid;
    TDrawItemTree* m_tree;
    TMeasureTree* m_measures;
    QPushButton *m_add, *m_delete, *m_up, *m_down, *m_noVisible, *m_noMeasure, *m_addMeasure;
};
