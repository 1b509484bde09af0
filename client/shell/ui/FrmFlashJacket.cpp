/*
 * Builds the launcher window and routes its seven commands. The constructor makes one button per
 * entry of kCommands, and each click calls handleCommand with the entry's number and "show".
 * handleCommand checks what the command needs and maps the number to openManager, which asks the
 * shared command guard and then calls the opener registered for that command. Openers and the
 * guard live in function-local statics shared by every window and are filled through the static
 * SetOpener and SetCommandGuard, so a command finds its window only once its opener is installed.
 * Start relabels command 5 for the installation kind, and handleCommand reads the same kind to
 * pick the target.
 */
#include "client/shell/ui/FrmFlashJacket.h"

#include "client/shell/DMComPty.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/StatisticsProgram.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/Utilities.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/shell/ui/WindowPlace.h"
#include "common/errors/VarnelError.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// One table for the whole program, created on first call; a command without a key has no window to
// open.
QHash<int, TfrmFlashJacket::TCommandOpener>& openers()
{
    static QHash<int, TfrmFlashJacket::TCommandOpener> table;
    return table;
}

struct CommandInfo {
    int number;
    const char* caption;
};
constexpr CommandInfo kCommands[] = {
    {1, "党组织信息管理"}, {2, "党员信息管理"}, {3, "申请入党人信息管理"}, {4, "统计分析"},
    {5, "报表设计"},       {6, "系统管理"},     {7, "退出系统"},
};

} // namespace

// Counts the rows of D01 on the party connection; a single row is enough for the commands that
// work inside an organization.
bool HasAnyOrganization() { return QueryCount(ADOConParty(), QStringLiteral("SELECT COUNT(*) AS COUNT FROM D01")) > 0; }

void TfrmFlashJacket::SetOpener(int command, TCommandOpener opener)
{
    // An empty opener removes the entry, so openManager falls back to its "not provided" notice
    // for that command.
    if (opener)
        openers()[command] = std::move(opener);
    else
        openers().remove(command);
}

namespace {
TfrmFlashJacket::TCommandGuard& commandGuard()
{
    // Empty until SetCommandGuard installs one; while it is empty, openManager lets every command
    // through.
    static TfrmFlashJacket::TCommandGuard guard;
    return guard;
}
} // namespace

void TfrmFlashJacket::SetCommandGuard(TCommandGuard guard) { commandGuard() = std::move(guard); }

TfrmFlashJacket::TfrmFlashJacket(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmFlashJacket"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("FlashJacket"));
    central->setStyleSheet(QStringLiteral(
        "#FlashJacket { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #9b1c1c, stop:1 #f3e5d0); }"
        "QPushButton { font-size: 18px; padding: 18px; min-width: 220px; background: #fff8ee;"
        " border: 1px solid #9b1c1c; border-radius: 8px; }"
        "QPushButton:hover { background: #ffe9c7; }"));
    auto* grid = new QGridLayout(central);
    auto* title = new QLabel(QStringLiteral("Varnel 党员信息管理系统"), central);
    title->setStyleSheet(QStringLiteral("color: #fff8e1; font-size: 30px; font-weight: bold;"));
    grid->addWidget(title, 0, 0, 1, 2, Qt::AlignCenter);
    // Two buttons per row below the title: index 0 and 1 go on row 1 and so on, and the seventh
    // (index 6) stands alone on row 4, column 0.
    int index = 0;
    for (const CommandInfo& c : kCommands) {
        auto* button = new QPushButton(QString::fromUtf8(c.caption), central);
        button->setObjectName(QStringLiteral("btnCommand%1").arg(c.number));
        const QString command = QString::number(c.number);
        connect(button, &QPushButton::clicked, this,
                [this, command]() { handleCommand(command, QStringLiteral("show")); });
        grid->addWidget(button, 1 + index / 2, index % 2);
        m_buttons << button;
        ++index;
    }
    // Row 5 takes the spare height, which keeps the buttons together under the title.
    grid->setRowStretch(5, 1);
    setCentralWidget(central);
    resize(900, 600);
    new TWindowPlace(this, TWindowPlacement::Centred);
}

QPushButton* TfrmFlashJacket::commandButton(int command) const
{
    // Buttons are stored in kCommands order, numbered from 1: commandButton(5) gives m_buttons[4],
    // and 0 or 8 gives null.
    return command >= 1 && command <= m_buttons.size() ? m_buttons[command - 1] : nullptr;
}

bool TfrmFlashJacket::Start(TVersionType kind)
{
    m_kind = kind;
    switch (kind) {
    case TVersionType::vtSingle: setWindowTitle(QStringLiteral("Varnel V2.0")); break;
    case TVersionType::vtNetWorkClient:
    case TVersionType::vtNetWorkServer: setWindowTitle(QStringLiteral("Varnel 网络版")); break;
    default: setWindowTitle(QStringLiteral("Varnel")); break;
    }
    // Command 5 is maintenance on a client installation, report design elsewhere.
    m_buttons[4]->setText(kind == TVersionType::vtNetWorkClient ? QStringLiteral("系统维护")
                                                                : QStringLiteral("报表设计"));
    return true;
}

void TfrmFlashJacket::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    const TUser& user = SystemInfo().CurrentUser;
    // m_passwordAsked limits the reminder to the first show of this window; later shows skip it.
    if (!m_passwordAsked && user.PasswordIsDefault) {
        m_passwordAsked = true;
        // Asked once the window stands, not while it is still being shown.
        QTimer::singleShot(0, this, [this]() {
            ShowInfo(this, QStringLiteral("为保证您的数据安全,请及时修改密码"));
            // Opens the password change directly, without the command guard; if no opener is
            // installed, only the reminder appears.
            if (openers().contains(LauncherCommand::PasswordChange))
                openers()[LauncherCommand::PasswordChange](this);
        });
    }
}

void TfrmFlashJacket::handleCommand(const QString& command, const QString& argument)
{
    if (argument != QLatin1String("show"))
        return;
    bool ok = false;
    const int number = command.toInt(&ok);
    // Buttons always pass digits, so other text can only come from another caller, and it is
    // thrown rather than ignored.
    if (!ok)
        throw EConvertError(QStringLiteral("“%1”不是有效的命令号。").arg(command));
    switch (number) {
    case LauncherCommand::Organizations:
        openManager(LauncherCommand::Organizations, QStringLiteral("党组织信息管理"));
        break;
    case LauncherCommand::Members:
    case LauncherCommand::Applicants:
    case LauncherCommand::Statistics:
        // Members, applicants and statistics all stop here with a notice while D01 has no rows.
        if (!HasAnyOrganization()) {
            ShowInfo(this, QStringLiteral("系统没有组织信息,请先录入组织信息！"));
            return;
        }
        // The outside statistics program where it is installed, otherwise
        // the system's own statistics.
        if (number == LauncherCommand::Statistics && !StatisticsProgramPath().isEmpty())
            startStatisticsProgram();
        else if (number == LauncherCommand::Statistics)
            openManager(number, QStringLiteral("统计分析"));
        else
            openManager(number,
                        number == LauncherCommand::Members ? QStringLiteral("党员信息管理")
                                                           : QStringLiteral("申请入党人信息管理"));
        break;
    case LauncherCommand::ReportDesign:
        // On a client installation command 5 opens the administration opener, matching the caption
        // Start gave the button.
        openManager(m_kind == TVersionType::vtNetWorkClient ? LauncherCommand::Administration
                                                            : LauncherCommand::ReportDesign,
                    m_kind == TVersionType::vtNetWorkClient ? QStringLiteral("系统维护") : QStringLiteral("报表设计"));
        break;
    case LauncherCommand::Administration:
        openManager(LauncherCommand::Administration, QStringLiteral("系统维护"));
        break;
    case LauncherCommand::Exit: close(); break;
    default: break;
    }
}

void TfrmFlashJacket::openManager(int command, const QString& caption)
{
    // The guard sees the command actually opened, so on a client command 5 is judged as
    // administration.
    if (commandGuard() && !commandGuard()(command, this))
        return;
    if (openers().contains(command)) {
        openers()[command](this);
        return;
    }
    ShowInfo(this, QStringLiteral("“%1”功能尚未提供。").arg(caption));
}

void TfrmFlashJacket::startStatisticsProgram()
{
    const TUser& user = SystemInfo().CurrentUser;
    try {
        // Only the program's own errors become a notice; other exceptions go on to the caller.
        StartStatisticsProgram(user.OrgCode, VersionTypeName(SystemInfo().VersionType), user.UserLog);
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
    }
}
