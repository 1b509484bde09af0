#include "client/query/ui/CodeBoxEditor.h"

#include "client/structure/DBField.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"

TCodeEditorFactory CodeBoxEditorFactory()
{
    TCodeEditorFactory f;
    f.Create = [](QWidget* parent, const TDBField& item) -> QWidget* {
        auto* box = new TCustomDBLookUpCombox(parent);
        const QString table = item.Lookup ? item.Lookup->FromTable : QString();
        TCodeChoiceRule rule;
        rule.AllowAnyCode = table.startsWith(QLatin1Char('D'));
        rule.ItemName = item.FieldName;
        rule.ItemCaption = item.Caption;
        box->SetChoiceRule(rule);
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
            box->CommitText(box->currentText());
        return box->Code();
    };
    return f;
}
