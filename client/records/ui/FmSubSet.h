#pragma once
// The window of one multi-row set of one record ("子集信息"): the set's rows
// in a grid with the four row buttons ("增  加", "删  除", "保  存", "撤  销")
// and "关  闭". Serves any set of a business: a person's posts, appraisals,
// rewards and titles, an organization's leaders and rewards.
//
// A new row takes the record's key. A save runs the window's derived values,
// then the record rules and the cross-item rules through the save pipeline,
// and says "保存成功！". While the set holds only its blank row, "增  加"
// waits until that row is filled. Deleting asks first; deleting the last row
// writes the set's blank row in the same transaction. Closing with unsaved
// changes asks whether to save them.

#include "client/shell/ui/FmBasicForm.h"

#include <QString>

#include <functional>

class QPushButton;
class QTableView;
class TClock;
class TRecordSet;
class TfmInforAggregateSheet;

class TFmSubSet : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmSubSet(QWidget* parent = nullptr);
    ~TFmSubSet() override;

    // Values a row derives before its checks (a person's completed dates);
    // a message refuses the save. Set before OpenSet.
    void SetBeforePost(std::function<QString(TRecordSet&)> derive) { m_beforePost = std::move(derive); }
    void SetClock(const TClock* clock) { m_clock = clock; }

    // Reads the rows of the set (in the current custom structure of the
    // business) for the record's key. Throws EVarnelError when the business
    // does not show the set.
    void OpenSet(const QString& businessName, const QString& set, const QString& key);

    TfmInforAggregateSheet* Sheet() const { return m_sheet; }
    TRecordSet* Record() const;
    QTableView* Grid() const;
    const QString& Set() const { return m_set; }
    const QString& Key() const { return m_key; }

    QPushButton *btnInsert, *btnDelete, *btnPost, *btnCancel, *btnClose;

protected:
    void reject() override;

private:
    void updateInsert();

    TfmInforAggregateSheet* m_sheet;
    std::function<QString(TRecordSet&)> m_beforePost;
    const TClock* m_clock = nullptr;
    QString m_business;
    QString m_set;
    QString m_key;
    QString m_keyItem;
};

// Opens the sub-set window modally over owner, titled as the caller's button
// or function; a set the business does not show is explained in "提示".
void ShowSubSet(QWidget* owner, const QString& title, const QString& businessName, const QString& set,
                const QString& key, std::function<QString(TRecordSet&)> beforePost = {});
