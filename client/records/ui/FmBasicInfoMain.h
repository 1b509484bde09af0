#pragma once
// The record list window that every kind of record uses: the list of a
// stored query on top, the information sheet of the current row below it.
// Flavours say how the list is opened and refreshed; the base keeps the
// builders, the current row, column sorting, the export and the deletion of
// a whole record.

#include "client/records/SavePipeline.h"
#include "client/shell/ui/FmBasicForm.h"

#include <memory>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class TFastTreeView;
class QTableView;
class TInformationList;
class TRecordSet;
class TfmInforAggregateSheet;
class TSQLBuilder;
class TSQLCondition;

class TFmBasicInfoMain : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmBasicInfoMain(QWidget* parent = nullptr);
    ~TFmBasicInfoMain() override;

    virtual void SetSQLBuilder(std::unique_ptr<TSQLBuilder> builder);
    // Rebuilds and reopens the list.
    virtual void RefreshList() = 0;
    // The manager's fixed condition on SQLBuilder (none in the base).
    virtual void AddBaseCondition() { }
    // Sets up and opens the list; false when there is nothing to show.
    virtual bool PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName) = 0;
    // PrepareList, then shows the window modally.
    void OpenList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName);

    // Deletes one record with all its information after the question;
    // true when deleted.
    virtual bool DeleteWholeRecord(const QString& key);

    TInformationList* List() const { return InformationList; }
    TfmInforAggregateSheet* Sheet() const { return fmInforAggregateSheet; }
    // All rows of the list (waits for the count of a large list).
    int ListCount() const;
    // The rows read so far: all of them once counted; enough to tell an empty
    // list or address a row the user sees.
    int RowsRead() const;
    // The count for a label: "1500+" while a large list is still counted.
    QString ListCountText() const;
    const QString& Key() const { return m_currentKey; }
    const QString& Name() const { return m_currentName; }
    // Writes every row of the list to the file; the format follows the
    // extension (xlsx, rtf, txt, csv, htm), which is appended when missing.
    QString ExportListTo(const QString& path);
    // "另存为": asks for the file and writes the list.
    void SaveAs();
    // "另存为" as a menu entry, where users look for it: the managers put it
    // into their "系统" menu (AddSaveAsToSystemMenu) and the list's pop-up menu.
    QAction* SaveAsAction();

protected:
    // Where "另存为" writes: the file name and the chosen filter's position
    // in ExportFilters(); empty when cancelled. Tests answer for the user.
    virtual QString ChooseExportFile(int* filterIndex);
    // The sheet's events on the rows of its pages, in the order it calls them.
    virtual bool SubSetBeforeInsert(TRecordSet& record);
    virtual void SubSetAfterInsert(TRecordSet& record);
    virtual QString SubSetBeforePost(TRecordSet& record);
    virtual void SubSetAfterPost(TRecordSet& record);
    virtual bool SubSetBeforeDelete(TRecordSet& record);
    virtual void SubSetAfterDelete(TRecordSet& record);
    virtual void SubSetPostError(TRecordSet& record, TSaveResult result);
    virtual void SubSetGridDblClick(QTableView* grid);
    virtual void SheetControlsCreated();
    // An edit of the sheet was left: a person's name writes its initials.
    void SheetEditLeft(const QString& item);
    // The sheet for the window's business: key item, hooks, pages.
    void SetUpSheet(const QString& keyItem);
    // Reloads the sheet's page for the current row: when the row's record
    // is another than the sheet shows, or after RereadSheet.
    void LoadSheet();
    // The next LoadSheet reads the sheet's page again even for the record it
    // shows: the records were changed outside the sheet (a batch change, a
    // refresh of the list).
    void RereadSheet() { m_rereadSheet = true; }

    void reject() override;
    // Escape in a manager asks before the whole window closes: it is often
    // meant for a list or an editor that has just closed.
    void keyPressEvent(QKeyEvent* event) override;
    // The list's current row changed.
    virtual void CurrentRowChanged(int row);
    // Opens the builder (with useViews) in the list and stands on the first row.
    void OpenBuilder(TSQLBuilder& builder);
    // The row whose item holds the value (trimmed texts compared), or -1.
    int FindRow(const QString& item, const QString& value);
    void SelectRow(int row);
    QString RowText(int row, const QString& item);
    // Sorting by a clicked column title: ascending, then descending.
    void SortByColumn(int column);
    // Makes sure the list carries the item (key and name items).
    void RequireListItem(const QString& set, const QString& item);

    // The frame of a manager window: a menu bar, a top row with the name
    // search field (labelled nameCaption) and its button "开始查询", the
    // organization tree to the left of the list and its sheet, and a status
    // bar with one panel per caption (an empty caption is a value panel).
    // Further buttons go to the end of the top row (AddButton).
    struct TManagerFrame {
        QMenuBar* Menu = nullptr;
        QHBoxLayout* Top = nullptr;
        QLineEdit* Name = nullptr;
        QPushButton* Search = nullptr;
        TFastTreeView* Tree = nullptr;
        QList<QLabel*> Panels;
    };
    TManagerFrame BuildManagerFrame(const QString& nameCaption, const QStringList& panelCaptions);
    // Puts "另存为" into the menu bar's "系统" menu, before its closing entries
    // (a menu of its own when the user's rights left no "系统" menu).
    void AddSaveAsToSystemMenu(QMenuBar* menuBar);
    // The frame of a result list: the list and its sheet, a button bar
    // (buttons added with AddButton stand at its right end) and a status bar
    // with "记录数" and the count.
    struct TResultFrame {
        QWidget* Panel = nullptr;
        QHBoxLayout* Buttons = nullptr;
        QStatusBar* Status = nullptr;
        QLabel* Count = nullptr;
    };
    TResultFrame BuildResultFrame();
    // A button of the window at the end of a row of buttons.
    QPushButton* AddButton(QHBoxLayout* row, const char* name, const QString& caption);

    // The manager's builder (what the list may show) and the builder the
    // list was last opened with (with its sorting).
    TSQLBuilder* SQLBuilder() const { return m_sqlBuilder.get(); }
    TSQLBuilder* ListBuilder() const { return m_listBuilder.get(); }
    void SetListBuilder(std::unique_ptr<TSQLBuilder> builder);
    const QString& BusinessName() const { return m_businessName; }
    void SetBusinessName(const QString& name) { m_businessName = name; }
    const QString& CurrentKey() const { return m_currentKey; }
    const QString& CurrentName() const { return m_currentName; }
    // The record the list stands on, as the flavour read it.
    void SetCurrent(const QString& key, const QString& name)
    {
        m_currentKey = key;
        m_currentName = name;
    }
    QSplitter* Splitter() const { return m_splitter; }

private:
    std::unique_ptr<TSQLBuilder> m_sqlBuilder;
    std::unique_ptr<TSQLBuilder> m_listBuilder;
    QString m_sortField;
    QString m_businessName;
    QString m_currentKey;
    QString m_currentName;
    QSplitter* m_splitter = nullptr;
    QAction* m_saveAs = nullptr;
    bool m_askBeforeEscape = false; // a manager's frame
    bool m_rereadSheet = false;
    bool m_returningToSheet = false; // the list goes back to the sheet's record
    TInformationList* InformationList = nullptr;
    TfmInforAggregateSheet* fmInforAggregateSheet = nullptr; // the sets of the current row
};

// A condition of the builder on an item of the model, its value a bound-safe literal.
std::shared_ptr<TSQLCondition> ItemCondition(const QString& set, const QString& item, int op, const QString& value,
                                             int link = 0, const QString& lb = {}, const QString& rb = {});
