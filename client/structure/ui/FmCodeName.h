#pragma once
// The code picker: the codes of a table (or the organizations) as a tree,
// with a find box that takes a code, a text or pinyin initials. A double
// click or Enter chooses a code unless the entry's rule refuses it; the
// refusal is shown below the tree and the picker stays open.

#include "client/structure/CodeChoiceRule.h"
#include "client/structure/LookupSource.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QTreeWidgetItem;
class TFastTreeView;
struct TLookupFilter;

class TFmCodeName : public QDialog {
    Q_OBJECT
public:
    explicit TFmCodeName(QWidget* parent = nullptr);

    // Fills the tree from the source in its order and selects the current code.
    void Load(std::shared_ptr<TLookupSource> source, const TCodeChoiceRule& rule, const QString& currentCode,
              const QString& caption);
    // Chooses the node: "" and the dialog accepts, or the refusal (shown).
    QString Choose(QTreeWidgetItem* node);
    // Selects the node the typed code, text or initials name; false when
    // none, and then no node is selected.
    bool FindTyped(const QString& typed);
    QString ChosenCode() const { return m_chosen; }
    QString Refusal() const;
    // The picker places itself left of this screen position when it opens.
    void SetRightEdge(int x) { m_rightEdge = x; }

    TFastTreeView* Tree() const { return tvCodes; }
    QLineEdit* FindEdit() const { return edtFind; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitWidth();

    TFastTreeView* tvCodes;
    QLineEdit* edtFind;
    QLabel* lblRefusal;
    std::shared_ptr<TLookupSource> m_source;
    TCodeChoiceRule m_rule;
    QString m_chosen;
    QSize m_designedSize{360, 480};
    std::optional<int> m_rightEdge;
};

// Opens the picker modally over the table's lookup source (filtered when a
// filter is given); the chosen code, or nothing when it was closed.
std::optional<QString> PickCode(const QString& currentCode, const QString& table, bool allowAnyCode,
                                const TLookupFilter* filter, const QString& caption, const QString& itemName,
                                QWidget* parent = nullptr);
