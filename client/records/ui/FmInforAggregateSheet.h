#pragma once
// The information aggregation sheet: the lower half of every record list.
// One tab page per information set of a business, showing the rows of that
// set for the record that is current in the list: a card of labelled fields
// for sets with one row per record, a grid for the others. Pages are built
// the first time they are shown. The four buttons work on the active page;
// a save goes through the save pipeline with the sheet's generic item checks
// first. The sheet applies no business checks itself: it calls its host's
// hooks for every event.

#include "client/records/ui/SheetHostHooks.h"

#include <QFrame>
#include <QSqlDatabase>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QPushButton;
class QTabWidget;
class TClock;
class TCustomBusiness;
class TCustomStructure;
class TDBField;

class TfmInforAggregateSheet : public QFrame {
    Q_OBJECT
public:
    explicit TfmInforAggregateSheet(QWidget* parent = nullptr);
    ~TfmInforAggregateSheet() override;

    void SetConnection(QSqlDatabase db) { m_db = std::move(db); }
    void SetStructure(TCustomStructure* structure) { m_structure = structure; }
    // "D0107" for organizations, "A0000" for persons.
    void SetKeyItem(const QString& item) { m_keyItem = item.toUpper(); }
    const QString& KeyItem() const { return m_keyItem; }
    // Only this set's page, for a window of one set (before SetBusiness).
    void RestrictToTable(const QString& table) { m_onlyTable = table.trimmed().toUpper(); }
    // One tab per set of the business, in its order (caption, the set's name
    // as hint), then page 0 is built.
    void SetBusiness(TCustomBusiness* business);
    // The business by name, from the structure set with SetStructure.
    void SetBusiness(const QString& businessName);
    TCustomBusiness* SheetBusiness() const { return m_business; }
    QString BusinessName() const;
    void SetHostHooks(TSheetHostHooks hooks) { m_hooks = std::move(hooks); }
    TSheetHostHooks& HostHooks() { return m_hooks; }
    // The clock of the date checks and the save (the system clock when none).
    void SetClock(const TClock* clock) { m_clock = clock; }

    // Activates the set's page (built when first shown).
    void SetCurrentTable(const QString& table);
    QString CurrentTable() const { return m_currentTable; }
    int PageIndexOf(const QString& table) const;
    int PageCount() const;
    bool IsPageBuilt(const QString& table) const { return m_builtTables.contains(table.toUpper()); }
    const QStringList& BuiltTables() const { return m_builtTables; }

    // Reads the rows of the set (the active page's when none is named) for
    // the record key. Pending edits are asked about first; false when they
    // could not be saved and the page was not read.
    bool LoadPage(const QString& key, const QString& table = {});
    const QString& CurrentKey() const { return m_key; }
    void BuildPage(int pageIndex, const QString& table);
    // Reads the active page's rows again after a change made outside it (a
    // row moved) and shows them at once, standing on the same row.
    void RefreshPage();
    // The page's record set (nullptr before the page is built).
    TRecordSet* PageRecord(int pageIndex) const;
    TRecordSet* CurrentRecord() const { return PageRecord(LastPageIndex()); }

    // The generic item checks of the row in edit on the page of this record
    // set: the first message, the failing field focused; "" when fine.
    QString CheckPage(TRecordSet& record);
    // Saves the page's record through the save pipeline.
    TSaveResult SavePage(int pageIndex);
    // Whether the page may be left: pending edits are offered for saving
    // ("是否保存修改？"); Yes saves and a failed save keeps the page, No
    // discards them.
    bool AskSavePage(int pageIndex);
    // "DBEdit_" + item on a card page, the grid on a grid page; nullptr when
    // the page does not show the item.
    QWidget* FindItemControl(const QString& item, int pageIndex) const;
    // Insert and delete are hidden on pages of single-record sets.
    void ShowRowButtons(const QString& table);
    int LastPageIndex() const { return m_lastPageIndex; }

    // The code chooser of a code field of the active page: refused with a
    // message in the cases the code rules name, else the picker with the
    // field's filter; the chosen code is written into the field.
    void ChooseCode(class TCustomDBLookUpCombox* box, const TDBField& item);

    QTabWidget* PgCtrlTable;
    QPushButton* btnInsert;
    QPushButton* btnDelete;
    QPushButton* btnPost;
    QPushButton* btnCancel;
    QAction* actInsert;
    QAction* actDelete;
    QAction* actPost;
    QAction* actCancel;
    QAction* actEdit;

signals:
    void PgCtrlTableOnChange(const QString& table);
    void FieldOnChange(const QString& item, const QString& value);
    void OnEditExit(const QString& item);
    void OnEditDblClick(const QString& item);
    void OnAfterControlCreate(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPage;
    TPage* page(int index) const;
    TPage* pageOf(const TRecordSet& record) const;
    void pageChanged(int index);
    void buildCard(TPage& p);
    // Places the card's labels and fields in columns as high as the page.
    void layoutCard(TPage& p);
    void buildGrid(TPage& p);
    QWidget* createField(TPage& p, const TDBField& item, QWidget* parent);
    // The button and double click of a code box: the host's, or the chooser.
    void wireCodeButton(class TCustomDBLookUpCombox* box, const TDBField& item);
    void refresh(TPage& p);
    // Gives up the page's edits and reads its rows again from the database.
    void reread(TPage& p);
    void applySwitches(TPage& p, const QString& item, const QString& value, bool byUser);
    bool ensureEditing(TPage& p);
    bool insertRow(TPage& p);
    void codeChanged(TPage& p, const TDBField& item, const QString& code);
    void textEdited(TPage& p, const TDBField& item, const QString& text);
    void applyCodeFilter(TPage& p, class TCustomDBLookUpCombox* box, const TDBField& item);
    void insertClicked();
    void deleteClicked();
    void cancelClicked();
    void editClicked();
    void focusChanged(QWidget* old, QWidget* now);
    bool contains(const QWidget* w) const;
    TSaveRequest request(TPage& p, bool deleting = false);

    QSqlDatabase m_db;
    TCustomStructure* m_structure = nullptr;
    TCustomBusiness* m_business = nullptr;
    TSheetHostHooks m_hooks;
    const TClock* m_clock = nullptr;
    QString m_keyItem;
    QString m_key;
    QString m_currentTable;
    QString m_onlyTable;
    std::vector<std::unique_ptr<TPage>> m_pages; // PageQueries, PageSources
    QStringList m_builtTables;
    int m_lastPageIndex = -1;
    int m_savePageIndex = -1;
    bool m_switching = false;
    bool m_refreshing = false;
    bool m_asking = false;
};
