#pragma once
// The item tree both sub-table editors show: top nodes ("主栏", "宾栏", ...)
// over lists of drawn items, with adding, deleting, moving, renaming and
// dragging items, and dropping measures from a measure tree. The tree edits
// the lists it is given; the owner redraws on Changed().
//
// Drags carry the item's identity or the measure's id in a mime type of their
// own, so a drop is decided from the data alone.

#include "client/report/templates/Measures.h"
#include "client/report/templates/SubTableLayout.h"

#include <QTreeWidget>

#include <vector>

class QMimeData;

// The measure tree the editors drag from.
class TMeasureTree : public QTreeWidget {
    Q_OBJECT
public:
    static const QString MimeType;
    explicit TMeasureTree(QWidget* parent = nullptr);
    void SetMeasures(std::vector<TMeasureRow> rows);
    const std::vector<TMeasureRow>& Measures() const { return m_rows; }
    // nullptr for the top node or a node that is no measure.
    const TMeasureRow* MeasureOf(const QTreeWidgetItem* node) const;
    const TMeasureRow* MeasureById(const QString& id) const;
    // 1 for the top node, 2 for its children, ...
    static int Depth(const QTreeWidgetItem* node);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

private:
    std::vector<TMeasureRow> m_rows;
};

class TDrawItemTree : public QTreeWidget {
    Q_OBJECT
public:
    static const QString MimeType;
    struct TTop {
        QString caption;
        QList<TDrawItem>* items;
    };

    explicit TDrawItemTree(QWidget* parent = nullptr);
    // The top nodes in order; the first is the row-item list ("主栏").
    void SetTops(const QList<TTop>& tops);
    // A roster adds siblings after the selected item, places dragged items
    // before their target, and takes nothing under the first top node.
    void SetRoster(bool roster) { m_roster = roster; }
    bool IsRoster() const { return m_roster; }
    void SetMeasureTree(TMeasureTree* measures) { m_measures = measures; }

    // Refills the nodes from the lists, keeping the selected item.
    void Rebuild();
    // The list holding the selected node and its index there (-1 for a top
    // node, whose own list is returned); level 0 for a top node. nullptr
    // without a selection.
    QList<TDrawItem>* SelectedList(int& index, int& level, int& top) const;
    TDrawItem* SelectedItem() const;
    void SelectItem(const QString& conId);
    QTreeWidgetItem* NodeOf(const QString& conId) const;

    // Each returns whether the lists changed; refusals are shown.
    bool AddItem();
    bool DeleteItem();
    bool MoveItem(int step);
    bool AddMeasure(const TMeasureRow& measure);
    // A dragged item onto a node (nullptr: no node).
    bool DropItem(const QString& conId, QTreeWidgetItem* target);
    // A dragged measure onto a node.
    bool DropMeasure(const QString& measureId, QTreeWidgetItem* target);

signals:
    void Changed();

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void renamed(QTreeWidgetItem* node, int column);
    // The list and index of an item node; the top list and -1 for a top node.
    QList<TDrawItem>* listOf(const QTreeWidgetItem* node, int& index, int& level, int& top) const;
    bool captionTaken(const QString& caption) const;
    void changed(const QString& select);

    QList<TTop> m_tops;
    bool m_roster = false;
    bool m_rebuilding = false;
    TMeasureTree* m_measures = nullptr;
};

namespace DrawItems {
// The item with the identity, or nullptr.
TDrawItem* Find(QList<TDrawItem>& items, const QString& conId);
bool Contains(const TDrawItem& item, const QString& conId);
} // namespace DrawItems
