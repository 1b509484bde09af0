#pragma once
// What the window hosting an information aggregation sheet does at the
// sheet's events. Every hook may be left empty.

#include "client/records/SavePipeline.h"

#include <QString>

#include <functional>

class QLabel;
class QTableView;
class QWidget;
class TCustomDBLookUpCombox;
class TDBField;
class TRecordSet;

struct TSheetHostHooks {
    // Sub-set hooks of every page's record set. A false return of a Before
    // hook cancels the operation; BeforePost returns a message that refuses
    // the save (shown by the save pipeline), or "" to go on.
    std::function<bool(TRecordSet&)> SubSetBeforeInsert;
    std::function<void(TRecordSet&)> SubSetAfterInsert;
    std::function<QString(TRecordSet&)> SubSetBeforePost;
    std::function<void(TRecordSet&)> SubSetAfterPost;
    std::function<bool(TRecordSet&)> SubSetBeforeDelete;
    std::function<void(TRecordSet&)> SubSetAfterDelete;
    // More writing of a save or delete, inside its transaction (see
    // TSaveRequest::AfterWrite); deleted is true for a delete.
    std::function<void(TRecordSet&, bool deleted)> SubSetWritesWith;
    // A save or delete that was refused or failed; the pipeline has already
    // shown why, and the record is still in edit.
    std::function<void(TRecordSet&, TSaveResult)> SubSetPostError;
    // Explains a failed save in the host's own words (see TSaveRequest).
    std::function<QString(const std::exception&)> ExplainSaveError;

    // A code field was created (the host may set its list and picker up).
    std::function<void(TCustomDBLookUpCombox*, const TDBField&)> CodeFieldSetup;
    // A code field's button or double click: replaces the sheet's own code
    // chooser when set.
    std::function<void(TCustomDBLookUpCombox*, const TDBField&)> CodeFieldButton;
    // Each item label: the label, the item's caption and the business name.
    std::function<void(QLabel*, const QString&, const QString&)> LabelFormatter;
    // All controls of a card page are placed.
    std::function<void()> ControlsCreated;
    // A grid page was created, and a grid row was double-clicked.
    std::function<void(QTableView*)> GridCreated;
    std::function<void(QTableView*)> GridDblClick;
};
