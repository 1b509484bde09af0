#pragma once
// The code dialog: a new code of a code table (under a chosen parent or at
// the top), or a change of one code. The checks and the storing are the
// code table editor's; this window shows their messages.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TCodeTableEditor;
struct TCodeRow;

class TfrmOpenCodeItem : public QDialog {
    Q_OBJECT
public:
    // A new code; with a parent code the parent is fixed.
    TfrmOpenCodeItem(TCodeTableEditor* editor, const QString& tableCaption, const QString& parentCode,
                     QWidget* parent = nullptr);
    // Changing a code.
    TfrmOpenCodeItem(TCodeTableEditor* editor, const QString& tableCaption, const TCodeRow& code,
                     QWidget* parent = nullptr);

    // Checks and stores; true when stored (the dialog then accepts).
    bool Save();
    QString SavedCode() const { return m_saved; }

    QLineEdit* edtTable;
    QComboBox* cbxParent;
    QLineEdit* edtCode;
    QLineEdit* edtName;
    QLineEdit* edtAbbr;
    QLineEdit* edtSortNo;
    QCheckBox* chkInUse;
    QCheckBox* chkLeaf;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const QString& tableCaption);
    void selectParent(const QString& code);

    TCodeTableEditor* m_editor;
    bool m_isNew;
    QString m_saved;
};
