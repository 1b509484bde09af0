/*
 * Shows a list of values under captions as a chart the user can restyle, zoom, copy or export.
 * Every change of chart kind, label mode or look check box calls rebuild. That makes a fresh
 * QChart from m_title, m_captions and m_values, swaps it into the view, deletes the old one and
 * reapplies the zoom; the sliders only resize the current chart. CopyToClipboard and SaveTo both
 * go through Picture, which renders the scene at the chart's size, so they capture the chart as
 * currently built and zoomed.
 */
#include "client/stat/ui/FmShowChart.h"

#include "client/shell/ui/MessageBoxes.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScatterSeries>
#include <QSlider>
#include <QValueAxis>

#include <algorithm>

TFmShowChart::TFmShowChart(const QString& title, const QStringList& captions, const std::vector<double>& values,
                           QWidget* parent)
    : TFmBasicForm(parent), m_title(title), m_captions(captions), m_values(values)
{
    setWindowTitle(QStringLiteral("图形分析"));
    setObjectName(QStringLiteral("FmShowChart"));
    auto* layout = new QHBoxLayout(this);
    auto* side = new QFormLayout;
    cmbKind = new QComboBox(this);
    cmbKind->addItems({QStringLiteral("柱状图"), QStringLiteral("条形图"), QStringLiteral("拆线图"),
                       QStringLiteral("区域图"), QStringLiteral("点图"), QStringLiteral("饼图")});
    side->addRow(QStringLiteral("图形种类"), cmbKind);
    auto* look = new QVBoxLayout;
    chkLegend = new QCheckBox(QStringLiteral("显示图例"), this);
    chk3D = new QCheckBox(QStringLiteral("显示立体效果"), this);
    chkTitle = new QCheckBox(QStringLiteral("显示标题"), this);
    chkBackground = new QCheckBox(QStringLiteral("显示背景色"), this);
    // Legend, title and background start on and the depth effect starts off; rebuild reads these
    // boxes each time.
    chkLegend->setChecked(true);
    chkTitle->setChecked(true);
    chkBackground->setChecked(true);
    for (QCheckBox* box : {chkLegend, chk3D, chkTitle, chkBackground})
        look->addWidget(box);
    side->addRow(QStringLiteral("外观效果"), look);
    cmbLabels = new QComboBox(this);
    cmbLabels->addItems({QStringLiteral("显示数值"), QStringLiteral("显示统计分类"), QStringLiteral("显示分类和数值"),
                         QStringLiteral("显示分类和百分比"), QStringLiteral("显示数值和百分比")});
    side->addRow(QStringLiteral("统计条目显示"), cmbLabels);
    sldHorizontal = new QSlider(Qt::Horizontal, this);
    sldVertical = new QSlider(Qt::Horizontal, this);
    for (QSlider* s : {sldHorizontal, sldVertical}) {
        // Slider values are percentages of the viewport size, from 50 to 300, starting at 100.
        s->setRange(50, 300);
        s->setValue(100);
    }
    side->addRow(QStringLiteral("横向缩放"), sldHorizontal);
    side->addRow(QStringLiteral("纵向缩放"), sldVertical);
    btnCopy = new QPushButton(QStringLiteral("拷贝到剪贴板"), this);
    btnExport = new QPushButton(QStringLiteral("导　出"), this);
    btnClose = new QPushButton(QStringLiteral("关  闭"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnExport->setObjectName(QStringLiteral("btnExport"));
    side->addRow(btnCopy);
    side->addRow(btnExport);
    side->addRow(btnClose);
    ChartView = new QChartView(this);
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMinimumSize(480, 360);
    layout->addWidget(ChartView, 1);
    layout->addLayout(side);

    // Connections are made before the first rebuild. A later SetKind to the index already chosen
    // emits no signal and so does not rebuild.
    connect(cmbKind, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(cmbLabels, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    for (QCheckBox* box : {chkLegend, chk3D, chkTitle, chkBackground})
        connect(box, &QCheckBox::toggled, this, [this] { rebuild(); });
    connect(sldHorizontal, &QSlider::valueChanged, this, [this] { applyZoom(); });
    connect(sldVertical, &QSlider::valueChanged, this, [this] { applyZoom(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] {
        if (CopyToClipboard())
            ShowInfo(this, QStringLiteral("成功复制到剪贴板！"));
    });
    connect(btnExport, &QPushButton::clicked, this, [this] { exportPicture(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Builds the first chart so the view already holds one when shown.
    rebuild();
}

void TFmShowChart::SetKind(int kind) { cmbKind->setCurrentIndex(kind); }
int TFmShowChart::Kind() const { return cmbKind->currentIndex(); }
void TFmShowChart::SetLabelMode(int mode) { cmbLabels->setCurrentIndex(mode); }

QString TFmShowChart::labelOf(int i) const
{
    // The total is summed again on each call, and the percent is of that total with two decimals:
    // values 1 and 3 give 25.00% and 75.00%. A zero total shows 0% instead of dividing by zero.
    double total = 0;
    for (double v : m_values)
        total += v;
    // i must be a valid index of m_values; a missing caption reads as an empty text through
    // QStringList::value.
    const QString value = QString::number(m_values[size_t(i)], 'g', 12);
    const QString percent = total == 0
        ? QStringLiteral("0%")
        : QString::number(m_values[size_t(i)] / total * 100.0, 'f', 2) + QLatin1Char('%');
    switch (cmbLabels->currentIndex()) {
    case Categories: return m_captions.value(i);
    case CategoriesAndValues: return m_captions.value(i) + QLatin1Char(' ') + value;
    case CategoriesAndPercent: return m_captions.value(i) + QLatin1Char(' ') + percent;
    case ValuesAndPercent: return value + QLatin1Char(' ') + percent;
    // The Values mode, and any other index, shows the value alone, with up to 12 significant
    // digits.
    default: return value;
    }
}

void TFmShowChart::rebuild()
{
    auto* chart = new QChart;
    const int n = int(m_values.size());
    // The value axis runs from 0 to 10% above the largest value (a top of 50 gives 0 to 55), or
    // from 0 to 1 when there are no values or none above zero.
    const double top = n ? *std::max_element(m_values.begin(), m_values.end()) : 0;
    // Adds a category axis of the first n captions and the value axis, putting the categories on
    // the left for horizontal charts and at the bottom otherwise.
    const auto axes = [&](QAbstractSeries* series, bool horizontal) {
        auto* categories = new QBarCategoryAxis;
        categories->append(m_captions.mid(0, n));
        auto* values = new QValueAxis;
        values->setRange(0, top > 0 ? top * 1.1 : 1);
        chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        series->attachAxis(categories);
        series->attachAxis(values);
    };
    switch (Kind()) {
    case Bar:
    case HorizontalBar: {
        auto* set = new QBarSet(m_title);
        for (double v : m_values)
            *set << v;
        QAbstractBarSeries* series = Kind() == Bar ? static_cast<QAbstractBarSeries*>(new QBarSeries)
                                                   : static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries);
        series->append(set);
        series->setLabelsVisible(true);
        // Bars label themselves with their value; other texts go on the axis.
        series->setLabelsFormat(cmbLabels->currentIndex() == Values ? QStringLiteral("@value") : QString());
        // In the other modes, the category axis carries labelOf's texts in place of the captions.
        if (cmbLabels->currentIndex() != Values) {
            QStringList labels;
            for (int i = 0; i < n; ++i)
                labels << labelOf(i);
            chart->addSeries(series);
            auto* categories = new QBarCategoryAxis;
            categories->append(labels);
            auto* values = new QValueAxis;
            values->setRange(0, top > 0 ? top * 1.1 : 1);
            chart->addAxis(categories, Kind() == Bar ? Qt::AlignBottom : Qt::AlignLeft);
            chart->addAxis(values, Kind() == Bar ? Qt::AlignLeft : Qt::AlignBottom);
            series->attachAxis(categories);
            series->attachAxis(values);
            break;
        }
        chart->addSeries(series);
        axes(series, Kind() == HorizontalBar);
        break;
    }
    case Line:
    case Area:
    case Scatter: {
        // Points at 0 .. n-1 under a category axis of the captions.
        auto* line = Kind() == Scatter ? static_cast<QXYSeries*>(new QScatterSeries) : new QLineSeries;
        // x is the position i, so the category axis's i-th label sits under the i-th point.
        for (int i = 0; i < n; ++i)
            line->append(i, m_values[size_t(i)]);
        line->setName(m_title);
        line->setPointLabelsVisible(true);
        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
        QAbstractSeries* series = line;
        if (Kind() == Area) {
            // The line becomes the area's upper boundary and is reparented to it, so it is deleted
            // with the area series.
            auto* area = new QAreaSeries(static_cast<QLineSeries*>(line));
            line->setParent(area);
            area->setName(m_title);
            area->setPointLabelsVisible(true);
            series = area;
        }
        chart->addSeries(series);
        auto* categories = new QBarCategoryAxis;
        QStringList labels;
        for (int i = 0; i < n; ++i)
            labels << (cmbLabels->currentIndex() == Values ? m_captions.value(i) : labelOf(i));
        categories->append(labels);
        auto* y = new QValueAxis;
        y->setRange(0, top > 0 ? top * 1.1 : 1);
        chart->addAxis(categories, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(categories);
        series->attachAxis(y);
        break;
    }
    default: {
        auto* pie = new QPieSeries;
        for (int i = 0; i < n; ++i) {
            // Each slice is labelled by the current label mode.
            QPieSlice* slice = pie->append(labelOf(i), m_values[size_t(i)]);
            slice->setLabelVisible(true);
        }
        pie->setName(m_title);
        chart->addSeries(pie);
        // The legend names the categories whatever the slices show.
        const QList<QLegendMarker*> markers = chart->legend()->markers(pie);
        for (int i = 0; i < markers.size() && i < n; ++i)
            markers[i]->setLabel(m_captions.value(i));
        break;
    }
    }
    chart->setTitle(chkTitle->isChecked() ? m_title : QString());
    chart->legend()->setVisible(chkLegend->isChecked());
    chart->setBackgroundVisible(chkBackground->isChecked());
    // The background colour is fixed; the check box only shows or hides it.
    chart->setBackgroundBrush(QColor(0xEE, 0xF3, 0xFA));
    // The depth effect: the chart's drop shadow, and the pie's slices lifted.
    chart->setDropShadowEnabled(chk3D->isChecked());
    // qobject_cast gives null for any series that is not a pie, so only a pie's slices are
    // exploded.
    if (auto* pie = qobject_cast<QPieSeries*>(chart->series().value(0)); pie && chk3D->isChecked())
        for (QPieSlice* slice : pie->slices())
            slice->setExploded(true);
    // QChartView::setChart releases ownership of the previous chart, so it is deleted here after
    // the swap; otherwise one chart would be kept per rebuild.
    QChart* old = ChartView->chart();
    ChartView->setChart(chart);
    if (old && old != chart)
        delete old;
    // A new chart has its own default size, so the slider zoom is applied again.
    applyZoom();
}

void TFmShowChart::applyZoom()
{
    const QSize base = ChartView->viewport() ? ChartView->viewport()->size() : QSize(480, 360);
    QChart* chart = ChartView->chart();
    if (!chart)
        return;
    const double sx = sldHorizontal->value() / 100.0;
    const double sy = sldVertical->value() / 100.0;
    // Scales the viewport size by the sliders, never below 100 pixels a side: a 600 by 400
    // viewport at 150 and 50 gives 900 by 200.
    chart->resize(std::max(100.0, base.width() * sx), std::max(100.0, base.height() * sy));
}

QImage TFmShowChart::Picture() const
{
    QChart* chart = ChartView->chart();
    // Falls back to 480 by 360 when there is no chart or its size is invalid or empty.
    const QSizeF size = chart && chart->size().isValid() && !chart->size().isEmpty() ? chart->size() : QSizeF(480, 360);
    QImage image(size.toSize(), QImage::Format_ARGB32);
    // The white fill makes areas the scene leaves transparent come out white, in JPG and BMP too.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Renders the scene from the origin at the chart's size, so the image holds the chart as
    // zoomed rather than the visible viewport.
    ChartView->scene()->render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

bool TFmShowChart::SaveTo(const QString& path) const
{
    const QString lower = path.toLower();
    // The format follows the extension, ignoring case: .jpg or .jpeg gives JPG and .bmp gives BMP.
    // Any other name, such as a.gif, is written as PNG data under that name.
    const char* format = lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")) ? "JPG"
        : lower.endsWith(QLatin1String(".bmp"))                                                          ? "BMP"
                                                                                                         : "PNG";
    return Picture().save(path, format);
}

bool TFmShowChart::CopyToClipboard() const
{
    const QImage image = Picture();
    // With a null image nothing goes on the clipboard, and the caller shows no success message.
    if (image.isNull())
        return false;
    QApplication::clipboard()->setImage(image);
    return true;
}

void TFmShowChart::exportPicture()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导　出"), m_title,
                                                QStringLiteral("PNG(*.png);;位图(*.bmp);;JPEG(*.jpg)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // A name typed without a suffix gets .png appended, so SaveTo's extension check picks PNG.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    if (!SaveTo(path))
        ShowInfo(this, QStringLiteral("导出文件失败,请重试！"));
}
