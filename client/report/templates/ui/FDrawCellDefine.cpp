/*
 * A modal dialog that edits one TDrawParams value: a print-direction choice, title and content
 * font sizes picked from a fixed list, four width fields limited to three digits, and an auto-fit
 * check box that disables the row and column width fields while it is on. The constructor fills
 * each control from the parameters given. Params() reads the controls back over a copy of those
 * parameters, so the caller reads it after exec() has returned Accepted.
 */
#include "client/report/templates/ui/FDrawCellDefine.h"

#include "client/report/templates/ui/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A size not in the list shows as the tenth entry.
void chooseSize(QComboBox* box, int size)
{
    // Sizes are compared as text against FontSizes(), so a size missing from the list (for example
    // 13) falls back to index 9, which is "16". Params() then returns 16 unless the user picks
    // another size.
    const int index = TFDrawCellDefine::FontSizes().indexOf(QString::number(size));
    box->setCurrentIndex(index >= 0 ? index : 9);
}

QLineEdit* widthField(QWidget* parent, const char* name, int value)
{
    auto* field = new QLineEdit(QString::number(value), parent);
    field->setObjectName(QLatin1String(name));
    field->setMaxLength(3);
    // The validator owns nothing else and is parented to the field, so it is deleted with it;
    // values outside 0..999 cannot be entered, and an emptied field reads back as 0 in Params().
    field->setValidator(new QIntValidator(0, 999, field));
    return field;
}

} // namespace

const QStringList& TFDrawCellDefine::FontSizes()
{
    // The string is built once on first use and split on '.', giving 21 entries shared by both
    // size boxes and by chooseSize.
    static const QStringList sizes =
        QStringLiteral("5.6.7.8.9.10.11.12.14.16.18.20.22.24.26.28.30.36.42.48.72").split(QLatin1Char('.'));
    return sizes;
}

TFDrawCellDefine::TFDrawCellDefine(const TDrawParams& params, QWidget* parent) : QDialog(parent), m_params(params)
{
    setObjectName(QStringLiteral("FDrawCellDefine"));
    setWindowTitle(QStringLiteral("设置生成参数"));
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("cmbDirection"));
    m_direction->addItems({QStringLiteral("横向打印"), QStringLiteral("纵向打印")});
    // Only a stored value of 1 selects the second entry; any other value shows the first entry and
    // is written back as 0.
    m_direction->setCurrentIndex(params.printAcross == 1 ? 1 : 0);
    m_titleSize = new QComboBox(this);
    m_titleSize->setObjectName(QStringLiteral("cmbTitleSize"));
    m_titleSize->addItems(FontSizes());
    chooseSize(m_titleSize, params.titleSize);
    m_contentSize = new QComboBox(this);
    m_contentSize->setObjectName(QStringLiteral("cmbContentSize"));
    m_contentSize->addItems(FontSizes());
    chooseSize(m_contentSize, params.contentSize);
    m_rowWidth = widthField(this, "edtRowWidth", params.rowItemWidth);
    m_rowNodeWidth = widthField(this, "edtRowNodeWidth", params.rowNodeWidth);
    m_columnWidth = widthField(this, "edtColumnWidth", params.columnItemWidth);
    m_sortWidth = widthField(this, "edtSortWidth", params.sortWidth);
    m_autoFit = new QCheckBox(QStringLiteral("自适应主宾栏宽度"), this);
    m_autoFit->setObjectName(QStringLiteral("chkAutoFit"));
    auto follow = [this](bool on) {
        m_rowWidth->setEnabled(!on);
        m_columnWidth->setEnabled(!on);
    };
    connect(m_autoFit, &QCheckBox::toggled, this, follow);
    m_autoFit->setChecked(params.autoFit);
    // The toggled signal fires only when the checked state actually changes, so for an unchecked
    // start the fields are enabled by this direct call.
    follow(params.autoFit);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("表方向"), m_direction);
    form->addRow(QStringLiteral("标题字号"), m_titleSize);
    form->addRow(QStringLiteral("内容字号"), m_contentSize);
    form->addRow(QStringLiteral("主栏宽度"), m_rowWidth);
    form->addRow(QStringLiteral("主栏节点宽度"), m_rowNodeWidth);
    form->addRow(QStringLiteral("宾栏宽度"), m_columnWidth);
    form->addRow(QStringLiteral("行序号宽度"), m_sortWidth);
    form->addRow(m_autoFit);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = OkCancelRow(this, &ok, QStringLiteral("确定"), QStringLiteral("取消"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

TDrawParams TFDrawCellDefine::Params() const
{
    // Starting from the stored copy keeps every field the dialog does not show (such as the title
    // and table number) unchanged in the result.
    TDrawParams p = m_params;
    p.printAcross = m_direction->currentIndex() == 1 ? 1 : 0;
    p.titleSize = m_titleSize->currentText().toInt();
    p.contentSize = m_contentSize->currentText().toInt();
    p.rowItemWidth = m_rowWidth->text().toInt();
    p.rowNodeWidth = m_rowNodeWidth->text().toInt();
    p.columnItemWidth = m_columnWidth->text().toInt();
    p.sortWidth = m_sortWidth->text().toInt();
    p.autoFit = m_autoFit->isChecked();
    return p;
}
