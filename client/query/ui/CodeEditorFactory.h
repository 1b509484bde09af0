#pragma once
// How the information grid edits a coded item: a factory for the editor
// widget and the two accessors of its code. The code entry box of the
// structure controls plugs in here; without a factory the grid uses its
// plain code list (TCodeListEditor).

#include <QString>

#include <functional>

class QWidget;
class TDBField;

struct TCodeEditorFactory {
    std::function<QWidget*(QWidget* parent, const TDBField& item)> Create;
    std::function<void(QWidget* editor, const QString& code)> SetCode;
    std::function<QString(QWidget* editor)> Code;

    bool IsSet() const { return Create && SetCode && Code; }
};
