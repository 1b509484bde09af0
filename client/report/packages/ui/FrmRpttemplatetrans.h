#pragma once
// "下发报表模板": every report with a check mark; "下  发", enabled once one
// is checked, writes the template package of the checked reports to the
// chosen file.

#include <QDialog>
#include <QSqlDatabase>

class QListWidget;
class QPushButton;

class TFrmRpttemplatetrans : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRpttemplatetrans(QSqlDatabase db, QWidget* parent = nullptr);

    QListWidget* lstReports() const { return m_list; }
    QPushButton* btnOk() const { return m_ok; }
    QPushButton* btnCancel() const { return m_cancel; }

private:
    void updateOk();
    void issue();

    QSqlDatabase m_db;
    QListWidget* m_list;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
