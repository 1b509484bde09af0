#pragma once
// The structure manager: loads the metadata into a structure model and
// writes every change of it back, creating and altering the real tables.
// Each change runs in one transaction and touches the model only after the
// commit, so a failure leaves database and model as they were; failures are
// exceptions with the server's message.

#include <QList>
#include <QString>

#include <memory>

class TOpenStructure;
class TBusiness;
class TDBTable;
class TDBField;
class TCustomStructure;
class TCustomDBTable;
class TCustomDBField;

class IStructureManager {
public:
    virtual ~IStructureManager() = default;

    virtual std::unique_ptr<TOpenStructure> LoadStructure() = 0;
    // The custom structures of all businesses over the given model.
    virtual std::unique_ptr<TCustomStructure> LoadCustomStructure(TOpenStructure* structure) = 0;

    // A new information set in the business: its table with the key column
    // (D0107 for business "D", A0000 otherwise; multi-record sets also get the
    // hidden ROW_ID), its metadata, its key item and the link from D01 or A01.
    virtual TDBTable* AddTable(TBusiness* business, std::unique_ptr<TDBTable> table) = 0;
    // Stores caption, remarks, flags and owner of a set of the model.
    virtual TDBTable* UpdateTable(TDBTable* table) = 0;
    virtual TDBField* AddFieldWithColumn(TDBTable* table, std::unique_ptr<TDBField> field) = 0;
    virtual TDBField* AddField(TDBTable* table, std::unique_ptr<TDBField> field, bool createColumn) = 0;
    // Stores the item's metadata and code table; a changed type or size
    // alters the column.
    virtual TDBField* UpdateField(TDBField* field) = 0;
    virtual void DeleteField(TDBField* field) = 0;
    virtual void DeleteCode(const QString& codeTable, const QString& code) = 0;
    virtual void DeleteCustomTable(TCustomDBTable* table) = 0;
    virtual void DeleteCustomField(TCustomDBField* field) = 0;
    // Rewrites the custom set's items; with rewriteRow also its own row.
    virtual void SaveCustomTable(TCustomDBTable* table, bool rewriteRow) = 0;
    // A new code table of the fixed layout in the code group, with the item
    // rows of GB10301.
    virtual TDBTable* AddCodeTable(TBusiness* business, std::unique_ptr<TDBTable> table) = 0;
    virtual void UpdateCodeTable(TDBTable* table) = 0;
    // Drops the set or code table with all its metadata and custom rows.
    virtual void DeleteTable(TDBTable* table) = 0;
    // Sets each custom set's order for its set name in every business.
    virtual void ReorderCustomTables(const QList<TCustomDBTable*>& tables) = 0;
};
