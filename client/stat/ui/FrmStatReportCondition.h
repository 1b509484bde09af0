#pragma once
// "选择条件": one page per information set of the kind with its items;
// picking an item (double click), then an operator (double click), then a
// value (typed and confirmed with Enter, or double-clicked among the item's
// codes; a range takes two) makes one condition.

#include "client/shell/ui/FmBasicForm.h"
#include "client/stat/StatTable.h"

#include <QSqlDatabase>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;

class TFrmStatReportCondition : public TFmBasicForm {
    Q_OBJECT
public:
    TFrmStatReportCondition(QSqlDatabase db, const QString& kind, QWidget* parent = nullptr);

    // What the user chose, after "确定".
    const TCellCondition& Condition() const { return m_condition; }

    // The steps as a user takes them (tests use them too).
    bool ChooseItem(const QString& set, const QString& item);
    bool ChooseSign(const QString& sign);
    // Types the text and presses Enter.
    void EnterValue(const QString& text);
    bool PickCode(const QString& code);
    // "确定": checks and closes; false (and a message) when incomplete.
    bool Confirm();

    QTabWidget* Pages = nullptr;
    QListWidget* lstSigns = nullptr;
    QListWidget* lstCodes = nullptr;
    QLineEdit* edtValue = nullptr;
    QLabel* lblCondition = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void itemChosen(QListWidgetItem* entry);
    void valueEntered(const QString& value);
    void refreshText();

    QSqlDatabase m_db;
    QString m_kind;
    TCellCondition m_condition;
    QStringList m_values; // the values confirmed so far
    bool m_isDate = false;
};
