#pragma once
// "批量增加": adds the same work-post row (A98) or democratic-appraisal row
// (C06) to every person of the caller's list, all or nothing. Members
// (kind 1) choose either set; applicants (kind 2) add work posts only.

#include "client/member/BatchAdd.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QHash>

class QComboBox;
class QPushButton;
class QStackedWidget;
class TSQLBuilder;

class TFmBatAdd : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmBatAdd(QWidget* parent = nullptr);
    ~TFmBatAdd() override;

    // Prepares the panels for the kind (1 members, 2 applicants) and the
    // persons of the builder's list; OpenBatchAdd also shows the window
    // modally. False (after saying why) when the persons cannot be read.
    bool PrepareBatchAdd(int kind, const TSQLBuilder& builder);
    int OpenBatchAdd(int kind, const TSQLBuilder& builder);
    void SetClock(const TClock* clock) { m_clock = clock; }

    // The field of an item on its panel (a line edit or a code box).
    QWidget* ItemField(const QString& item) const { return m_fields.value(item.toUpper()); }
    TBatchAddSet CurrentSet() const;
    int PersonCount() const { return int(m_persons.size()); }

    // "保 存": checks the entries, then writes the row for every person.
    // True when the rows were written.
    bool SaveBatch();
    // "撤  销": clears the current panel's fields.
    void ClearPanel();

    QComboBox* cbxSet;
    QPushButton *btnSave, *btnUndo, *btnClose;

private:
    QWidget* buildPanel(TBatchAddSet set);
    QString fieldText(const QString& item) const;

    QStackedWidget* m_panels;
    QHash<QString, QWidget*> m_fields;
    QList<TBatchPerson> m_persons;
    QString m_business = QStringLiteral("PartyMember");
    const TClock* m_clock = nullptr;
};
