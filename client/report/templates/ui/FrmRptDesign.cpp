/*
 * Builds the report-design window: a menu bar whose actions each open a modal window on the
 * window's database connection, above a centred hint label. Every action's object name is set to
 * its own text, which is what MenuAction looks up. showHelp reads the help page from the
 * compiled-in resource and shows it in a text browser inside a modal form. InstallReportDesign
 * registers an opener so the launcher's report-design command builds this window.
 */
#include "client/report/templates/ui/FrmRptDesign.h"

#include "client/report/fetch/ui/FFetch.h"
#include "client/report/packages/ui/FFetchOut.h"
#include "client/report/packages/ui/FrmRpttemplatetrans.h"
#include "client/report/templates/ui/FrmRptPrintModel.h"
#include "client/report/templates/ui/MeasureWindows.h"
#include "client/report/templates/ui/RptDialogs.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmAbout.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QTextBrowser>
#include <QVBoxLayout>

// The page lives in this static library: its resource is registered by hand.
static void registerHelp() { Q_INIT_RESOURCE(help); }

TFrmRptDesign::TFrmRptDesign(QWidget* parent, QSqlDatabase db) : TFmBasicForm(parent), m_db(std::move(db))
{
    // Registration happens before any menu item can open the help page.
    registerHelp();
    setWindowTitle(QStringLiteral("报表设计"));
    setWindowState(windowState() | Qt::WindowMaximized);
    m_menu = new QMenuBar(this);
    // Adds an action to a menu, names it after its text so MenuAction can find it, wires it to the
    // given callable and returns it.
    auto add = [this](QMenu* menu, const QString& text, auto&& slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu* measures = m_menu->addMenu(QStringLiteral("设定指标"));
    add(measures, QStringLiteral("设定指标"), [this] {
        // The third argument selects the window's mode: 0 for setting measures, 1 for the
        // fixed-measure view below.
        TFrmMainMeasure window(this, m_db, 0);
        window.exec();
    });
    add(measures, QStringLiteral("查看固定指标"), [this] {
        TFrmMainMeasure window(this, m_db, 1);
        window.exec();
    });
    QMenu* design = m_menu->addMenu(QStringLiteral("设计报表"));
    add(design, QStringLiteral("设计报表模板"), [this] {
        TFRptEdit window(this, m_db);
        window.exec();
    });
    add(design, QStringLiteral("设计分析表模板"), [this] {
        TFFetch window(m_db, SystemInfo().CurrentUser.OrgCode, this);
        window.exec();
    });
    QMenu* issue = m_menu->addMenu(QStringLiteral("下发模板"));
    add(issue, QStringLiteral("下发报表模板"), [this] {
        TFrmRpttemplatetrans window(m_db, this);
        window.exec();
    });
    add(issue, QStringLiteral("下发分析表模板"), [this] {
        TFFetchOut window(m_db, TFFetchOut::TMode::Export, this);
        // This window is started with Run rather than exec.
        window.Run();
    });
    // The two receive items exist with empty handlers but stay hidden; MenuAction can still find
    // them by text.
    add(issue, QStringLiteral("接收套表模板"), [] {})->setVisible(false);
    add(issue, QStringLiteral("接收分析表模板"), [] {})->setVisible(false);
    QMenu* output = m_menu->addMenu(QStringLiteral("打印/导出"));
    const QString outputs[] = {QStringLiteral("打印报表"), QStringLiteral("打印分析表"), QStringLiteral("导出报表"),
                               QStringLiteral("导出分析表")};
    // Modes 1 to 4 pick outputs[mode - 1], so 1 prints reports, 2 prints analysis tables, 3
    // exports reports and 4 exports analysis tables, as TFrmRptPrintModel reads them.
    for (int mode = 1; mode <= 4; ++mode)
        add(output, outputs[mode - 1], [this, mode] {
            TFrmRptPrintModel window(this, m_db, mode);
            window.exec();
        });
    QMenu* help = m_menu->addMenu(QStringLiteral("帮助"));
    add(help, QStringLiteral("使用说明"), [this] { showHelp(); });
    add(help, QStringLiteral("技术支持"), [this] { ShowSupportWindow(this, m_db); });
    add(help, QStringLiteral("版本版权"), [this] { ShowAboutWindow(this, m_db); });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menu);
    layout->addWidget(new QLabel(QStringLiteral("请从菜单中选择要进行的工作。"), this), 1, Qt::AlignCenter);
}

// Returns null when no action carries that text as its object name.
QAction* TFrmRptDesign::MenuAction(const QString& text) const { return m_menu->findChild<QAction*>(text); }

QString TFrmRptDesign::HelpPage() { return QStringLiteral(":/help/report-design.html"); }

void TFrmRptDesign::showHelp()
{
    QFile page(HelpPage());
    // An unreadable or missing page shows the message and no help window opens.
    if (!page.open(QIODevice::ReadOnly)) {
        ShowInfo(this, QStringLiteral("文件不存在或被破坏，请和服务商联系！"));
        return;
    }
    TFmBasicForm window(this);
    window.setObjectName(QStringLiteral("FrmHelp"));
    window.setWindowTitle(QStringLiteral("使用说明"));
    // The browser is parented to the help form, so it is destroyed with it when showHelp returns;
    // the page is read as UTF-8.
    auto* browser = new QTextBrowser(&window);
    browser->setObjectName(QStringLiteral("brwHelp"));
    browser->setHtml(QString::fromUtf8(page.readAll()));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(browser);
    window.resize(640, 480);
    window.exec();
}

void InstallReportDesign()
{
    // The opener builds the window with the default database argument, whatever owner the launcher
    // passes.
    TfrmFlashJacket::SetOpener(LauncherCommand::ReportDesign, [](QWidget* owner) {
        TFrmRptDesign window(owner);
        window.exec();
    });
}
