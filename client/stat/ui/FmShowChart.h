#pragma once
// "图形分析": one row or column of a statistics result drawn as a chart of
// one of six kinds, with the look toggles, the text on each item, zoom in
// both directions, copying to the clipboard and saving as a picture.

#include "client/shell/ui/FmBasicForm.h"

#include <QImage>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QChart;
class QChartView;
class QPushButton;
class QSlider;

class TFmShowChart : public TFmBasicForm {
    Q_OBJECT
public:
    enum TChartKind : int { Bar = 0, HorizontalBar, Line, Area, Scatter, Pie };
    enum TLabelMode : int { Values = 0, Categories, CategoriesAndValues, CategoriesAndPercent, ValuesAndPercent };

    TFmShowChart(const QString& title, const QStringList& captions, const std::vector<double>& values,
                 QWidget* parent = nullptr);

    void SetKind(int kind);
    int Kind() const;
    void SetLabelMode(int mode);
    // The chart as drawn now, at its current zoom.
    QImage Picture() const;
    // Writes the picture; the format follows the file's ending (.png, .jpg,
    // .bmp; PNG otherwise). False when it cannot be written.
    bool SaveTo(const QString& path) const;
    bool CopyToClipboard() const;

    QComboBox* cmbKind = nullptr; // "图形种类"
    QCheckBox* chkLegend = nullptr; // "显示图例"
    QCheckBox* chk3D = nullptr; // "显示立体效果"
    QCheckBox* chkTitle = nullptr; // "显示标题"
    QCheckBox* chkBackground = nullptr; // "显示背景色"
    QComboBox* cmbLabels = nullptr; // "统计条目显示"
    QSlider* sldHorizontal = nullptr; // "横向缩放"
    QSlider* sldVertical = nullptr; // "纵向缩放"
    QPushButton* btnCopy = nullptr; // "拷贝到剪贴板"
    QPushButton* btnExport = nullptr; // "导　出"
    QPushButton* btnClose = nullptr;
    QChartView* ChartView = nullptr;

private:
    void rebuild();
    void applyZoom();
    void exportPicture();
    QString labelOf(int i) const;

    QString m_title;
    QStringList m_captions;
    std::vector<double> m_values;
};
