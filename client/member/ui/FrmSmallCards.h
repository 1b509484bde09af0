#pragma once
// The small cards of a member's one-row sets, each a registration card of
// the person's row of its set: the flowing member ("流动党员", C09), the
// member in difficulty ("困难党员", C62) and the stay abroad ("出国出境",
// C12). The card shows its items as labels and fields two pairs a row, the
// labels broken over two lines as the sheet breaks them. A save runs the
// card's own checks, then the record rules of the set through the save
// pipeline; a person without a row of the set gets one on the first save.

#include "client/member/SmallCardChecks.h"
#include "client/records/ui/FmBasicRegCard.h"

#include <QList>

class QLabel;
class TClock;

class TFrmPersonSetCard : public TFmBasicRegCard {
    Q_OBJECT
public:
    enum class TFieldKind { Text, Code, Date };
    struct TField {
        QString Label;
        QString Item;
        TFieldKind Kind = TFieldKind::Text;
    };

    const QString& Set() const { return m_set; }
    const QList<TField>& Fields() const { return m_fields; }
    // The label of the item's field.
    QLabel* FieldLabel(const QString& item) const;
    QWidget* Field(const QString& item) const { return ItemControl(item); }
    void SetClock(const TClock* clock) { m_clock = clock; }
    bool IsEditing() const override;

protected:
    TFrmPersonSetCard(const QString& set, const QString& title, QList<TField> fields, QWidget* parent);
    virtual TSmallCardRefusal CardChecks(const IRecordValues& record, const TClock& clock) const = 0;
    void OpenRecord() override;
    bool SaveRecordNow() override;

private:
    QString m_set;
    QList<TField> m_fields;
    const TClock* m_clock = nullptr;
};

class TfrmComeInPartyMember : public TFrmPersonSetCard {
    Q_OBJECT
public:
    explicit TfrmComeInPartyMember(QWidget* parent = nullptr);

protected:
    TSmallCardRefusal CardChecks(const IRecordValues& record, const TClock& clock) const override;
};

class TfrmDifficultPartyMember : public TFrmPersonSetCard {
    Q_OBJECT
public:
    explicit TfrmDifficultPartyMember(QWidget* parent = nullptr);

protected:
    TSmallCardRefusal CardChecks(const IRecordValues& record, const TClock& clock) const override;
};

class TfrmAbroadCondition : public TFrmPersonSetCard {
    Q_OBJECT
public:
    explicit TfrmAbroadCondition(QWidget* parent = nullptr);

protected:
    TSmallCardRefusal CardChecks(const IRecordValues& record, const TClock& clock) const override;
};
