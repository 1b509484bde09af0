#pragma once
// The measure manager (TFrmMainMeasure) with the tree of measure sets and
// the measures of the chosen set, and its dialogs: a measure set
// (TFrmCategory), a measure with its condition rows (TFrmNewMeasure) and
// the function picker (TFrmAddFunction). Controls carry their names as
// object names.

#include "client/report/templates/Measures.h"
#include "client/shell/ui/FmBasicForm.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFastTreeView;
class TSQLBuilder;

class TFrmCategory : public TFmBasicForm {
    Q_OBJECT
public:
    // save stores name and remarks and returns the text to show; a refusal
    // (ERptRefused) keeps the dialog open.
    using TSave = std::function<QString(const QString& name, const QString& remarks)>;
    TFrmCategory(QWidget* parent, const QString& caption, const QString& name, const QString& remarks, TSave save);

private:
    void confirm();

    TSave m_save;
    QLineEdit* m_name;
    QLineEdit* m_remarks;
};

class TFrmAddFunction : public TFmBasicForm {
    Q_OBJECT
public:
    TFrmAddFunction(QWidget* parent, const TMeasureStore& store);
    // The chosen function with its parameters, as it goes into a condition.
    const QString& FunctionText() const { return m_text; }

private:
    void chosen();
    void confirm();

    std::vector<TFunctionEntry> m_functions;
    QTreeWidget* m_tree;
    QLabel* m_prototype;
    std::vector<QLineEdit*> m_parameters;
    QString m_text;
};

class TFrmNewMeasure : public TFmBasicForm {
    Q_OBJECT
public:
    // A new measure in the set, or the measure with that id.
    TFrmNewMeasure(QWidget* parent, TMeasureStore& store, const QString& setId, const QString& measureId = {});
    ~TFrmNewMeasure() override;
    const QString& MeasureId() const { return m_measureId; }

private:
    void kindChosen();
    void setChosen();
    void addRow();
    void deleteRow();
    void addFunction();
    void validate();
    void confirm();
    void showRows();

    TMeasureStore& m_store;
    QString m_setId;
    QString m_measureId;
    std::unique_ptr<TSQLBuilder> m_builder;
    QLineEdit *m_name, *m_remarks, *m_value, *m_lBracket, *m_rBracket;
    QLabel* m_description;
    QComboBox *m_kind, *m_set, *m_item, *m_operator, *m_link;
    QTableWidget* m_rows;
};

class TFrmMainMeasure : public TFmBasicForm {
    Q_OBJECT
public:
    // Mode 0: the user's measures, editable; mode 1: the fixed measures, read-only.
    TFrmMainMeasure(QWidget* parent, QSqlDatabase db, int mode);

private:
    void loadTree(const QString& select = {});
    void loadMeasures();
    QString currentSetId() const;
    QString currentSetName() const;
    void newSet();
    void editSet();
    void deleteSet();
    void newMeasure();
    void editMeasure();
    void deleteMeasure();

    TMeasureStore m_store;
    int m_mode;
    std::vector<TMeasureRow> m_rows;
    TFastTreeView* m_sets;
    QTreeWidget* m_measures;
};
