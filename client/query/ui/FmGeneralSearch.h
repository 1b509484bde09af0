#pragma once
// "组合查询": the user composes conditions over the sets of one business
// (set, item, operator, a value typed or picked from the item's code table),
// links them with AND/OR and brackets, runs them over an organization and
// its subtree into the result list of the business, and keeps them as fixed
// queries that can be loaded, deleted, exported and imported.
//
// The caller says where a run goes: the organization chooser and the result
// window belong to the record modules, which hand them in as hooks.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class TDBField;
class TGeneralSearch;
class TSQLBuilder;

struct TGeneralSearchHooks {
    // The organization to search below; empty when the user cancelled.
    std::function<QString(QWidget* owner)> ChooseOrg;
    // Opens the result list of the run's builder (modally).
    std::function<void(QWidget* owner, std::unique_ptr<TSQLBuilder> run)> ShowResult;
};

class TFmGeneralSearch : public TFmBasicForm {
    Q_OBJECT
public:
    TFmGeneralSearch(QSqlDatabase db, TGeneralSearchHooks hooks, QWidget* parent = nullptr);
    ~TFmGeneralSearch() override;

    void SetHistoryMode(bool on) { m_historyMode = on; }
    // A copy of the calling list's builder (columns, main set, sorts).
    void SetSourceBuilder(std::unique_ptr<TSQLBuilder> builder);
    // Fills the choices and the fixed-query list for the kind.
    void Prepare(const QString& kind);
    // Prepare, then shows the window modally.
    void ExecuteSearch(const QString& kind);

    TGeneralSearch* Search() const { return m_search.get(); }

    // Where export and import read and write; tests answer for the user.
    std::function<QString(QWidget*, const QString& folder, const QString& proposed)> ChooseSaveFile;
    std::function<QString(QWidget*, const QString& folder)> ChooseOpenFile;

    QComboBox *CBxTables, *CBxColumns, *CBxOperator;
    QLineEdit* edtValue;
    QWidget* dbComboxValue = nullptr; // the code box of the current coded item
    QListWidget* LBxCondition;
    QPushButton *btnAnd, *btnOr, *btnLBracketAdd, *btnRBracketAdd, *btnLBracketDel, *btnRBracketDel;
    QPushButton *btnAdd, *btnDelete, *btnDeleteAll, *btnUp, *btnDown, *btnSaveCondition;
    QLineEdit* edtConditionName;
    QTableWidget* DBGridCondition;
    QPushButton *btnClose, *btnDeleteCondition, *btnImport, *btnExport, *btnSearch;
    QCheckBox* cBoxFlowIn;

    // The code shown by the code box (empty without one).
    QString CodeValue() const;
    void SetCodeValue(const QString& code);
    // Chooses set, item and operator by name (tests and keyboard users).
    bool ChooseItem(const QString& set, const QString& item);
    bool ChooseOperator(const QString& operatorName);

private:
    // The action handler: the buttons by their tags.
    void act(int tag);
    void fillItems();
    void setUpValueEntry();
    void operatorChanged();
    void refillConditions(int select);
    void runSearch();
    void saveCondition();
    void loadCondition(int row);
    void deleteCondition();
    void exportCondition();
    void importCondition();
    void reopenFixedQueries(const QString& caption = {});
    int currentFixedRow() const;
    TDBField* currentItem() const;

    QSqlDatabase m_db;
    TGeneralSearchHooks m_hooks;
    bool m_historyMode = false;
    QString m_kind;
    std::unique_ptr<TSQLBuilder> m_source;
    std::unique_ptr<TGeneralSearch> m_search;
};
