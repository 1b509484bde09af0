#include "client/query/ui/CodeBoxEditor.h"

#include "client/structure/DBField.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"

TCodeEditorFactory CodeBoxEditorFactory()
{
    TCodeEditorFactory f;
    f.Create = [](QWidget* parent, const TDBField& item) -> QWidget* {
        auto* box = new TCustomDBLookUpCombox(parent);
        const QString table = item.Lookup ? item.Lookup->FromTable : QString();
        box->SetChoiceRule(CodeChoiceRuleFor(table, item.FieldName, item.Caption));
        box->SetCodeTable(table);
        return box;
    };
    f.SetCode = [](QWidget* editor, const QString& code) {
        static_cast<TCustomDBLookUpCombox*>(editor)->SetCode(code);
    };
    f.Code = [](QWidget* editor) {
        auto* box = static_cast<TCustomDBLookUpCombox*>(editor);
        // The grid reads the editor before the box sees its focus leave, so
        // what was typed is committed here (a refused text keeps the code).
        if (box->isEditable())
            box->CommitEntry();
        return box->Code();
    };
    return f;
}
