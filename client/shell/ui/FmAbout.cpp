/*
 * Builds the about or support dialog from the installation data read for the session's version
 * type. It shows a bold centred title over a selectable block of lines, with a close button. The
 * two entry functions differ only in the page they pass; both run the window modally through
 * ShowModalWindow, which frees it afterwards.
 */
#include "client/shell/ui/FmAbout.h"

#include "client/shell/InstallationInfo.h"
#include "client/shell/SystemInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmAbout::TFmAbout(TPage page, const QSqlDatabase& db, QWidget* parent) : TFmBasicForm(parent)
{
    const TVersionType kind = SystemInfo().VersionType;
    // Read once here; the labels keep only the text built from it.
    const TInstallationInfo info = ReadInstallationInfo(db, kind, StatisticsIniPath());
    setObjectName(page == TPage::About ? QStringLiteral("FmAbout") : QStringLiteral("FmSupport"));
    setWindowTitle(page == TPage::About ? QStringLiteral("关于") : QStringLiteral("技术支持"));

    QStringList lines;
    // Support puts the contact lines first, falling back to UnconfiguredSupportLines when none are
    // configured. The empty string after them becomes a blank line in the join.
    if (page == TPage::Support)
        lines << (info.SupportLines.isEmpty() ? UnconfiguredSupportLines() : info.SupportLines) << QString();
    lines << QStringLiteral("程序版本：") + info.ProgramVersion << QStringLiteral("安装方式：") + info.KindLabel
          << QStringLiteral("数  据  库：") + info.Database;
    // The schema line is left out when no schema version was read.
    if (!info.SchemaVersion.isEmpty())
        lines << QStringLiteral("数据库版本：") + info.SchemaVersion;

    LblTitle = new QLabel(page == TPage::About ? QStringLiteral("Varnel 党员信息管理系统") : SupportTitle(kind), this);
    LblTitle->setObjectName(QStringLiteral("LblTitle"));
    QFont big = LblTitle->font();
    // Three points larger than the font the label inherits from the dialog.
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    LblTitle->setFont(big);
    LblTitle->setAlignment(Qt::AlignCenter);
    LblInfo = new QLabel(lines.join(QLatin1Char('\n')), this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    // Selectable by mouse but not editable.
    LblInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblTitle);
    layout->addSpacing(12);
    layout->addWidget(LblInfo);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnClose = AddCommandButton(this, buttons, "BtnClose", QStringLiteral("关  闭"));
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);
    resize(460, 260);
}

void ShowAboutWindow(QWidget* owner, const QSqlDatabase& db)
{
    ShowModalWindow(std::make_unique<TFmAbout>(TFmAbout::TPage::About, db, owner), owner);
}

void ShowSupportWindow(QWidget* owner, const QSqlDatabase& db)
{
    ShowModalWindow(std::make_unique<TFmAbout>(TFmAbout::TPage::Support, db, owner), owner);
}
