#pragma once
// The plain editor of a coded item: a drop-down of the usable codes of the
// item's code table, each shown as code and text, with an empty entry first.

#include <QComboBox>
#include <QSqlDatabase>

class TDBField;

class TCodeListEditor : public QComboBox {
    Q_OBJECT
public:
    TCodeListEditor(const QSqlDatabase& db, const TDBField& item, QWidget* parent = nullptr);

    QString Code() const { return currentData().toString(); }
    // An unknown code is added so that the value is kept as it was.
    void SetCode(const QString& code);
};
