#pragma once
// The unit dialog ("单位信息"): enters a new unit of an organization (mode 1)
// or edits one unit of it by name (mode 2). Saving checks the entry, stores
// the unit with its log entry and reports it; the caller learns whether
// anything was saved.

#include "client/org/UnitInfoStore.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QMap>

class QLineEdit;
class QPushButton;
class TCustomDBLookUpCombox;

class TFactoryInfo : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFactoryInfo(QWidget* parent = nullptr);

    // Prepares the dialog, shows it modally and returns whether a unit was
    // saved. Mode 1: a new unit (the name is not used); mode 2: the unit of
    // that name.
    bool OpenUnitInfo(int mode, const QString& orgCode, const QString& unitName);
    // What OpenUnitInfo does before showing: false (with a message) when the
    // unit to edit does not exist.
    bool PrepareUnit(int mode, const QString& orgCode, const QString& unitName);
    bool Saved() const { return m_saved; }

    QLineEdit* NameEdit() const { return m_name; }
    TCustomDBLookUpCombox* CodeBox(const QString& item) const { return m_codes.value(item); }
    QLineEdit* CountEdit(const QString& item) const { return m_counts.value(item); }

    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnClose;

protected:
    // Enter moves on as Tab does; a code box first takes its entry.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Save();
    void CancelEdit();
    void ShowValues(const QVariantMap& values);
    QVariantMap Values() const;
    void ApplyNature(bool clear);
    void FocusItem(const QString& item);

    int m_mode = 1;
    QString m_orgCode;
    TStoredUnit m_unit;
    bool m_saved = false;
    QLineEdit* m_name;
    QMap<QString, TCustomDBLookUpCombox*> m_codes;
    QMap<QString, QLineEdit*> m_counts;
};
