#pragma once
// The information grid: a list over an SQL builder's items (columns, code
// texts and lazy rows from TInformationListModel), odd and even rows in two
// colours, required columns marked, centred titles, and editing of the
// edited set's cells, coded items through the code editor factory.

#include "client/query/InformationListModel.h"
#include "client/query/ui/CodeEditorFactory.h"

#include <QTableView>

class TSQLBuilder;

class TInformationList : public QTableView {
    Q_OBJECT
public:
    explicit TInformationList(QWidget* parent = nullptr);

    TInformationListModel* ListModel() const { return m_model; }
    void SetConnection(QSqlDatabase db) { m_model->SetConnection(std::move(db)); }
    // Opens the builder's list and sizes the columns.
    void Open(TSQLBuilder& builder, bool useViews = true);
    void BuildColumns(const TSQLBuilder& builder);

    void SetBusinessName(const QString& name) { m_businessName = name; }
    const QString& BusinessName() const { return m_businessName; }
    void SetShowRowID(bool show);
    bool ShowRowID() const { return m_showRowId; }
    void SetOddEvenRowDifColor(bool on);
    bool OddEvenRowDifColor() const { return m_oddEven; }
    // The colour of a row with odd and even rows in two colours.
    static QColor RowColor(int row);
    // Editing of the cells of one set, rows addressed by its key item.
    void SetEditTarget(const QString& tableName, const QString& keyField, bool editable = true);
    void SetCodeEditorFactory(TCodeEditorFactory factory) { m_factory = std::move(factory); }
    const TCodeEditorFactory& CodeEditorFactory() const { return m_factory; }
    // Messages of refused or failed changes are shown in a message box
    // (on by default); errorOccurred is emitted either way.
    void SetShowErrors(bool show) { m_showErrors = show; }

signals:
    void errorOccurred(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Remembers the column widths for the next time the window opens.
    void hideEvent(QHideEvent* event) override;

private:
    void fitColumns();
    // Where the rows are: the shown columns' width, the rows' height.
    QRect rowsArea() const;
    // The rows shown (not hidden) from the top to the bottom of the area.
    QList<int> shownRows(const QRect& area) const;
    void paintGrid(const QRegion& region);
    QString settingsKey() const;

    TInformationListModel* m_model;
    TCodeEditorFactory m_factory;
    QString m_businessName;
    bool m_showRowId = true;
    bool m_oddEven = true;
    bool m_showErrors = true;
    bool m_errorShown = false;
};
