// The fast tree, offscreen: organizations with hierarchical codes (a child's
// code is its parent's code, ".", and three characters) placed in one walk
// when they come in depth-first order and by the recursive passes
// otherwise; nodes found by Id; check marks spreading to children and
// parents.

#include "client/structure/ui/FastTreeView.h"

#include <QtTest>

namespace {
// Builds a node payload from a hierarchical code. Id is the code itself, and ParentId is
// everything before the last dot: "001.001.002" gets "001.001", while a dotless code such as "002"
// gets an empty ParentId and so belongs at the top level. The caption is a fixed word followed by
// the code, which buildsTree checks against column 0. Every item gets the same ExtraText.
std::unique_ptr<TNodeDataItem> org(const QString& code, bool checked = false)
{
    auto item = std::make_unique<TNodeDataItem>();
    item->Id = code;
    const int dot = code.lastIndexOf(QLatin1Char('.'));
    item->ParentId = dot < 0 ? QString() : code.left(dot);
    item->Text = QStringLiteral("组织") + code;
    item->ExtraText = QStringLiteral("631");
    item->Checked = checked;
    return item;
}

QString parentIdOf(TFastTreeView& tree, const QString& code)
{
    QTreeWidgetItem* node = tree.FindNodeById(code);
    if (!node)
        return QStringLiteral("<none>");
    const TNodeDataItem* parent = TFastTreeView::NodeData(node->parent());
    return parent ? parent->Id : QString();
}

// Lists the Ids of a node's direct children in their current display order, so the sort checks
// after AddNode and ResortNode can compare whole lists.
QStringList childIds(QTreeWidgetItem* node)
{
    QStringList ids;
    for (int i = 0; i < node->childCount(); ++i)
        ids << TFastTreeView::NodeData(node->child(i))->Id;
    return ids;
}

// 001 > 001.001 > 001.001.001, 001.001.002; 001 > 001.002; 002 > 002.001
const QStringList kDepthFirst{"001", "001.001", "001.001.001", "001.001.002", "001.002", "002", "002.001"};
} // namespace

// Each slot creates its own TFastTreeView, so no nodes, index entries or check options carry over
// from one test to the next.
class TestFastTreeView : public QObject {
    Q_OBJECT
private slots:
    void buildsTree_data();
    void buildsTree();
    void orphansStayPending();
    void addNodeKeepsIdOrder();
    void checkMarksSpread();
    void userCheckSpreads();
    void deletedNodesLeaveTheIndex();
    void resortNode();
};

// Three arrivals of the same seven codes: the depth-first list; its exact reverse, where every
// child comes before its parent; and a mixed order. All three must end in the same tree.
void TestFastTreeView::buildsTree_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::newRow("depth-first, one walk") << kDepthFirst;
    // The reverse iterators copy the list back to front, so "002.001" arrives first and "001"
    // last.
    QStringList reversed(kDepthFirst.rbegin(), kDepthFirst.rend());
    QTest::newRow("children before parents") << reversed;
    QTest::newRow("mixed") << QStringList{"002.001", "001", "001.002", "001.001.002", "002", "001.001", "001.001.001"};
}

void TestFastTreeView::buildsTree()
{
    QFETCH(QStringList, order);
    TFastTreeView tree;
    // AddItem only hands the items over. BuildTree then places them, and PendingCount reports how
    // many could not be placed.
    for (const QString& code : order)
        tree.AddItem(org(code));
    tree.BuildTree();
    // Zero pending means every code found its parent. The two top-level nodes are "001" and "002".
    QCOMPARE(tree.PendingCount(), 0);
    QCOMPARE(tree.topLevelItemCount(), 2);
    // Each node is checked against the parent its code implies, not against the input order, so
    // the same loop serves all three rows.
    for (const QString& code : kDepthFirst) {
        const int dot = code.lastIndexOf(QLatin1Char('.'));
        QCOMPARE(parentIdOf(tree, code), dot < 0 ? QString() : code.left(dot));
        QCOMPARE(tree.FindNodeById(code)->text(0), QStringLiteral("组织") + code);
    }
    // Only the depth-first row has a fixed expected layout; the other rows are checked for
    // parentage alone.
    if (order == kDepthFirst) {
        // Depth-first input keeps its order in the tree.
        for (int i = 0; i < kDepthFirst.size(); ++i)
            QCOMPARE(tree.NodeIdAt(i), kDepthFirst.at(i));
        // NodeExtraAt(0) reads back the ExtraText that org gives every item.
        QCOMPARE(tree.NodeExtraAt(0), QStringLiteral("631"));
        // Index 7 is one past the last node, and asking for it yields an empty string rather than
        // failing.
        QCOMPARE(tree.NodeIdAt(kDepthFirst.size()), QString());
    }
}

void TestFastTreeView::orphansStayPending()
{
    TFastTreeView tree;
    tree.SetRootParentId(QStringLiteral("001")); // the tree shows what lies below 001
    tree.AddItem(org(QStringLiteral("001.001")));
    tree.AddItem(org(QStringLiteral("001.001.001")));
    tree.AddItem(org(QStringLiteral("003.001"))); // its parent never comes
    tree.AddItem(org(QStringLiteral("001.002")));
    tree.BuildTree();
    QCOMPARE(tree.topLevelItemCount(), 2);
    QCOMPARE(tree.PendingCount(), 1);
    QVERIFY(!tree.FindNodeById(QStringLiteral("003.001")));
    // Selecting an Id that has no node leaves the tree without a current item.
    tree.SelectById(QStringLiteral("003.001")); // nothing visible happens
    QVERIFY(!tree.currentItem());
    // Selecting a nested node makes it current and expands its parent 001.001, so the node is
    // visible.
    tree.SelectById(QStringLiteral("001.001.001"));
    QCOMPARE(tree.currentItem(), tree.FindNodeById(QStringLiteral("001.001.001")));
    QVERIFY(tree.FindNodeById(QStringLiteral("001.001"))->isExpanded());

    // A later build places what has since become placeable.
    tree.AddItem(org(QStringLiteral("001.003")));
    // The second build places 001.003 under the root parent, which makes it a third top-level
    // node; parentIdOf therefore reports an empty parent Id.
    tree.BuildTree();
    QCOMPARE(parentIdOf(tree, QStringLiteral("001.003")), QString());
    QCOMPARE(tree.topLevelItemCount(), 3);
}

// AddNode places a node directly under the given parent, with nullptr meaning the top level, and
// returns it. Children end up in Id order whatever the call order, so arrivals 002, 004, 003, 005,
// 001 read back sorted.
void TestFastTreeView::addNodeKeepsIdOrder()
{
    TFastTreeView tree;
    QTreeWidgetItem* parent = tree.AddNode(org(QStringLiteral("001")), nullptr);
    tree.AddNode(org(QStringLiteral("001.002")), parent);
    tree.AddNode(org(QStringLiteral("001.004")), parent);
    tree.AddNode(org(QStringLiteral("001.003")), parent);
    tree.AddNode(org(QStringLiteral("001.005")), parent);
    tree.AddNode(org(QStringLiteral("001.001")), parent);
    QCOMPARE(childIds(parent), (QStringList{"001.001", "001.002", "001.003", "001.004", "001.005"}));
    // FindNodeById also finds nodes added through AddNode, not only those placed by BuildTree.
    QCOMPARE(tree.FindNodeById(QStringLiteral("001.003"))->parent(), parent);
}

// Only "002" is created checked, and during the build its mark does not reach its child 002.001.
void TestFastTreeView::checkMarksSpread()
{
    TFastTreeView tree;
    tree.CheckedOption()->SetShowCheckBox(true);
    for (const QString& code : kDepthFirst)
        tree.AddItem(org(code, code == QStringLiteral("002")));
    tree.BuildTree();
    auto node = [&](const char* id) { return tree.FindNodeById(QString::fromLatin1(id)); };
    QVERIFY(tree.IsChecked(node("002")));
    QVERIFY(!tree.IsChecked(node("002.001")));

    // Without spreading only the node changes.
    tree.SetChecked(node("001.001.001"), true);
    QVERIFY(!tree.IsChecked(node("001.001")));
    // Unchecking restores a clean state before the spreading options are switched on.
    tree.SetChecked(node("001.001.001"), false);

    // With both options on, checking 001.001.001 marks the whole chain above it (001.001 and 001)
    // but leaves its sibling 001.001.002 alone.
    tree.CheckedOption()->SetAutoCheckedParent(true);
    tree.CheckedOption()->SetAutoCheckedChildren(true);
    tree.SetChecked(node("001.001.001"), true);
    QVERIFY(tree.IsChecked(node("001.001")));
    QVERIFY(tree.IsChecked(node("001")));
    QVERIFY(!tree.IsChecked(node("001.001.002"))); // siblings are left alone
    // Checking 001.002 gives 001 a second checked child, which is why 001 keeps its mark in the
    // next step.
    tree.SetChecked(node("001.002"), true);

    // Unchecking the last checked child unchecks the parent; the
    // grandparent keeps its mark while another child is checked.
    tree.SetChecked(node("001.001.001"), false);
    QVERIFY(!tree.IsChecked(node("001.001")));
    QVERIFY(tree.IsChecked(node("001")));
    tree.SetChecked(node("001.002"), false);
    QVERIFY(!tree.IsChecked(node("001")));

    // A node's mark goes to all its descendants.
    tree.SetChecked(node("001"), true);
    for (const char* id : {"001.001", "001.001.001", "001.001.002", "001.002"})
        QVERIFY2(tree.IsChecked(node(id)), id);
    tree.SetChecked(node("001"), false);
    for (const char* id : {"001", "001.001", "001.001.001", "001.001.002", "001.002"})
        QVERIFY2(!tree.IsChecked(node(id)), id);

    // Without check boxes nothing is checked and nothing changes.
    tree.CheckedOption()->SetShowCheckBox(false);
    // With check boxes hidden, SetChecked changes nothing and IsChecked reports false.
    tree.SetChecked(node("001"), true);
    QVERIFY(!tree.IsChecked(node("001")));
}

// Sets the check state on the item itself, as a click does, instead of calling SetChecked. The
// tree reacts to the item change by spreading the mark up to 001 and down to 001.001.002, and
// emits NodeCheckChanged exactly once.
void TestFastTreeView::userCheckSpreads()
{
    TFastTreeView tree;
    tree.CheckedOption()->SetShowCheckBox(true);
    tree.CheckedOption()->SetAutoCheckedParent(true);
    tree.CheckedOption()->SetAutoCheckedChildren(true);
    for (const QString& code : kDepthFirst)
        tree.AddItem(org(code));
    tree.BuildTree();
    // The spy is created after BuildTree, so check states set during the build are not counted.
    QSignalSpy changed(&tree, &TFastTreeView::NodeCheckChanged);
    // What a click on the check box does.
    tree.FindNodeById(QStringLiteral("001.001"))->setCheckState(0, Qt::Checked);
    QCOMPARE(changed.count(), 1);
    QVERIFY(tree.IsChecked(tree.FindNodeById(QStringLiteral("001"))));
    QVERIFY(tree.IsChecked(tree.FindNodeById(QStringLiteral("001.001.002"))));
    // A caption change is no check change.
    tree.FindNodeById(QStringLiteral("001.001"))->setText(0, QStringLiteral("改名"));
    QCOMPARE(changed.count(), 1);
}

// Deleting a QTreeWidgetItem deletes its children too, so 001.001 and both of its children must
// leave the Id index. Their sibling 001.002 stays, and clear() empties the whole index.
void TestFastTreeView::deletedNodesLeaveTheIndex()
{
    TFastTreeView tree;
    for (const QString& code : kDepthFirst)
        tree.AddItem(org(code));
    tree.BuildTree();
    delete tree.FindNodeById(QStringLiteral("001.001")); // with its two children
    QVERIFY(!tree.FindNodeById(QStringLiteral("001.001")));
    QVERIFY(!tree.FindNodeById(QStringLiteral("001.001.002")));
    QVERIFY(tree.FindNodeById(QStringLiteral("001.002")));
    tree.clear();
    QVERIFY(!tree.FindNodeById(QStringLiteral("001")));
}

// SetNodeData gives an existing node a payload with a new Id, and ResortNode moves the node among
// its siblings by that Id. 001.002 becomes 001.005 and lands between 001.004 and 001.006. The
// index follows the change: the new Id finds the same node pointer, and the old Id finds nothing.
void TestFastTreeView::resortNode()
{
    TFastTreeView tree;
    QTreeWidgetItem* parent = tree.AddNode(org(QStringLiteral("001")), nullptr);
    for (const char* id : {"001.002", "001.004", "001.006"})
        tree.AddNode(org(QString::fromLatin1(id)), parent);
    QTreeWidgetItem* moved = tree.FindNodeById(QStringLiteral("001.002"));
    auto item = org(QStringLiteral("001.005"));
    tree.SetNodeData(moved, std::move(item));
    tree.ResortNode(moved);
    QCOMPARE(childIds(parent), (QStringList{"001.004", "001.005", "001.006"}));
    QCOMPARE(tree.FindNodeById(QStringLiteral("001.005")), moved);
    QVERIFY(!tree.FindNodeById(QStringLiteral("001.002")));
}

QTEST_MAIN(TestFastTreeView)
#include "tst_fast_tree_view.moc"
