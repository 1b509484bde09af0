#pragma once
// "设置生成参数": the drawing parameters of a sub-table (orientation, font
// sizes, widths, auto-fit). "确定" hands back the values; "取消" keeps the old.

#include "client/report/templates/SubTableLayout.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

class TFDrawCellDefine : public QDialog {
    Q_OBJECT
public:
    TFDrawCellDefine(const TDrawParams& params, QWidget* parent = nullptr);
    // The shown values applied to the parameters given.
    TDrawParams Params() const;

    static const QStringList& FontSizes();

private:
    TDrawParams m_params;
    QComboBox *m_direction, *m_titleSize, *m_contentSize;
    QLineEdit *m_rowWidth, *m_rowNodeWidth, *m_columnWidth, *m_sortWidth;
    QCheckBox* m_autoFit;
};
