#pragma once
// The code box: enters a code by showing the code's text. Typing finds a
// code by the code itself, its text or the pinyin initials of its text; the
// drop-down lists code and text; the edit button and a double click open
// the code picker (or the owner's OnCodeButton). Codes the entry's rule
// refuses (grouping codes of a leaf-only item) are not offered, and a typed
// one is refused with the rule's message. Usable on its own as an editor:
// set the item or table, get or set the code, and follow CodeCommitted.

#include "client/structure/CodeChoiceRule.h"
#include "client/structure/CodeMatcher.h"
#include "client/structure/LookupSource.h"
#include "client/structure/LookupSourceInfo.h"

#include <QComboBox>

#include <functional>
#include <memory>
#include <optional>

class QCompleter;
class QTreeView;
class TCustomDBField;
class TCodeMatchModel;

class TCustomDBLookUpCombox : public QComboBox {
    Q_OBJECT
public:
    explicit TCustomDBLookUpCombox(QWidget* parent = nullptr);
    ~TCustomDBLookUpCombox() override;

    // Remembers the item being edited (its name and caption go into the
    // rule) and clears the list and key fields.
    void SetCodeItem(TCustomDBField* item);
    TCustomDBField* CodeItem() const { return m_item; }
    // Lists the table's lookup source (filtered when a filter is set) with
    // the usual columns of its kind.
    void SetCodeTable(const QString& table);
    QString CodeTable() const { return m_table; }
    // A condition for the list and the picker (cleared with none).
    void SetFilter(std::optional<TLookupFilter> filter);
    // Lists a source the caller already holds.
    void SetSource(std::shared_ptr<TLookupSource> source);
    std::shared_ptr<TLookupSource> Source() const { return m_source; }
    // The drop-down shows the key field ("代码", 100 wide) and the shown
    // field ("名称", 200 wide); the hidden field and every other column are
    // not shown. listFields names the fields the list holds, shown first.
    void SetCodeColumns(const QString& listFields, const QString& keyField, const QString& hiddenField,
                        const QString& shownField);
    void SetChoiceRule(const TCodeChoiceRule& rule);
    const TCodeChoiceRule& ChoiceRule() const { return m_rule; }

    QString Code() const { return m_code; }
    // Shows the code without checking or signalling (a stored value).
    void SetCode(const QString& code);
    // Commits a code as the user's choice: refused codes show the rule's
    // message and leave the box as it was. True when committed. Refusals
    // are shown once the event at hand is handled (ShowInfoQueued): the box
    // may be a cell editor that its grid closes when the message takes the
    // focus.
    bool CommitCode(const QString& code);
    // Commits what the text names in full (a code, a text or initials); an
    // empty text clears the code. A text that names nothing in full (a part
    // of a code or text) is refused with a message and changes nothing.
    bool CommitText(const QString& typed);
    // Takes what the entry holds: the entry highlighted in the list of what
    // was typed, else a changed text (as CommitText). True when the code
    // stands (taken, or nothing changed); a refusal keeps the code.
    bool CommitEntry();
    // The rows the typed text would offer (for the completion list).
    QList<int> OfferedRows(const QString& typed) const;

    // The edit button and double click call this when set; otherwise the
    // code picker opens.
    std::function<void(TCustomDBLookUpCombox*)> OnCodeButton;
    void CodeButton();
    // While the picker (or the owner's chooser) is open the box keeps its
    // place: a grid does not close it when the picker takes the focus.
    bool IsChoosing() const { return m_choosing > 0; }

signals:
    void CodeCommitted(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void reloadSource();
    void applyColumns();
    void applyColumnsTo(QTreeView* view); // the key and shown columns of a list of the source
    QCompleter* matchList();
    void showCode();
    bool offered(int row) const;
    // The source row of an index of the completer's list, or -1.
    int sourceRowOf(const QModelIndex& index) const;
    // Opens the list of what was typed, sized to its entries, none highlighted.
    void showMatches();
    // Whether the text is the current code's as shown.
    bool textShowsCode() const;
    QString itemName() const;
    QString itemCaption() const;
    // The owner of a refusal's message box.
    QWidget* messageOwner();

    TCustomDBField* m_item = nullptr;
    QString m_table;
    std::optional<TLookupFilter> m_filter;
    std::shared_ptr<TLookupSource> m_source;
    TCodeColumns m_columns;
    TCodeChoiceRule m_rule;
    QString m_code;
    QTreeView* m_view;
    TCodeMatchModel* m_matches;
    QCompleter* m_completer = nullptr;
    bool m_showing = false;
    int m_choosing = 0;
    int m_picked = -1; // the source row taken from the list with Enter, until committed
};
