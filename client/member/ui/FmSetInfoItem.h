#pragma once
// "列表设置": the columns of a business's record list. The sets of the
// business on top, the items of the chosen set on the left, the chosen
// columns on the right in their order. "确定" stores the columns for the
// business (one set of columns serves every user) and keeps them in Result().

#include <QDialog>

#include <memory>

class QComboBox;
class QListWidget;
class QPushButton;
class TListColumnChoice;
class TSQLBuilder;

class TfmSetInfoItem : public QDialog {
    Q_OBJECT
public:
    TfmSetInfoItem(const TSQLBuilder& builder, const QString& businessName, QWidget* parent = nullptr);
    ~TfmSetInfoItem() override;

    // The list's builder with the chosen columns; null until "确定".
    std::unique_ptr<TSQLBuilder> TakeResult();

    QComboBox* cbTables;
    QListWidget *lstItems, *lstChosen;
    QPushButton *btnAdd, *btnRemove, *btnUp, *btnDown, *btnOK, *btnCancel;

private:
    void tableChosen(int index);
    void addItem();
    void removeItem();
    void moveItem(bool up);
    void fillChosen(int current);
    void confirm();

    std::unique_ptr<TSQLBuilder> m_builder;
    std::unique_ptr<TListColumnChoice> m_choice;
    std::unique_ptr<TSQLBuilder> m_result;
    QString m_business;
};
