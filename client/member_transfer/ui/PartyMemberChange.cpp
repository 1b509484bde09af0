/*
 * Runs the member-change dialog on two pages of a stacked widget. Page 0 pairs the user's
 * organization tree with a list of that node's candidates, and page 1 holds the date, the type
 * buttons and, for leaving only, the reason, authority and level. Choosing a tree node refills the
 * list. next reads the chosen member into m_person and shows page 1. confirm builds a request from
 * the controls, checks it, asks the user, saves it and sets m_saved. With a person key given, the
 * dialog opens on page 1 and never returns to page 0.
 */
#include "client/member_transfer/ui/PartyMemberChange.h"

#include "client/rights/ui/OrgScopeTree.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Serves as both the window title and the prefix of the date label; a kind outside the switch
// gives an empty text.
QString title(TMemberChangeKind kind)
{
    switch (kind) {
    case TMemberChangeKind::Leave: return QStringLiteral("党员出党");
    case TMemberChangeKind::Death: return QStringLiteral("党员死亡");
    case TMemberChangeKind::Stop: return QStringLiteral("停止党籍");
    }
    return {};
}

// A code table's rows as name with the code as data, after an empty choice.
void fillCodes(QComboBox* box, const QSqlDatabase& db, const QString& sql)
{
    // The empty first entry carries empty data, so a combo left on it gives an empty code in
    // request(); column 0 of the query is the code, column 1 the name.
    box->addItem(QString(), QString());
    QSqlQuery q = ExecSql(db, sql);
    while (q.next())
        box->addItem(q.value(1).toString().trimmed(), q.value(0).toString().trimmed());
}

} // namespace

// A key of only blanks counts as no key; m_personGiven stays fixed for the dialog's life and
// decides whether back() may show page 0.
TPartyMemberChange::TPartyMemberChange(QSqlDatabase db, TMemberChangeKind kind, const QString& personKey,
                                       QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_kind(kind), m_personGiven(!personKey.trimmed().isEmpty())
{
    setObjectName(QStringLiteral("TPartyMemberChange"));
    setWindowTitle(title(kind));
    resize(640, 460);
    // The choice page is added first and the change page second, so the indices 0 and 1 used by
    // back() and showPerson() rely on this build order.
    m_pages = new QStackedWidget(this);
    buildChoicePage();
    buildChangePage();
    btnBack = new QPushButton(QStringLiteral("上一步"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("下一步"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnOk = new QPushButton(QStringLiteral("确  定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("取  消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnBack, btnNext, btnOk, cancel}) {
        // With auto-default off, a focused button does not become the default, so Enter typed in a
        // field presses none of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    connect(btnBack, &QPushButton::clicked, this, &TPartyMemberChange::back);
    connect(btnNext, &QPushButton::clicked, this, &TPartyMemberChange::next);
    connect(btnOk, &QPushButton::clicked, this, &TPartyMemberChange::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A given key reads the person and opens page 1 directly; otherwise back() opens page 0 with
    // only Next enabled.
    if (m_personGiven)
        showPerson(personKey);
    else
        back();
}

TPartyMemberChange::~TPartyMemberChange()
{
    // The tree is destroyed later, with the child widgets; disconnecting first keeps its
    // currentItemChanged from calling organizationChosen on a dialog already being torn down.
    if (tvOrg)
        tvOrg->disconnect(this);
}

bool TPartyMemberChange::Execute(QSqlDatabase db, TMemberChangeKind kind, const QString& personKey, QWidget* owner)
{
    // The dialog lives on the stack, and m_saved is read after exec() returns.
    TPartyMemberChange window(std::move(db), kind, personKey, owner);
    window.exec();
    return window.m_saved;
}

void TPartyMemberChange::buildChoicePage()
{
    auto* page = new QWidget(m_pages);
    tvOrg = new TFastTreeView(page);
    tvOrg->setObjectName(QStringLiteral("tvOrg"));
    tvOrg->setHeaderHidden(true);
    tvOrg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FillOrgScopeTree(*tvOrg, m_db, SystemInfo().CurrentUser);
    lstMembers = new QListWidget(page);
    lstMembers->setObjectName(QStringLiteral("lstMembers"));
    auto* row = new QHBoxLayout(page);
    row->addWidget(tvOrg, 1);
    row->addWidget(lstMembers, 1);
    m_pages->addWidget(page);
    // The lambda drops the signal's item arguments; organizationChosen reads the current node
    // itself.
    connect(tvOrg, &QTreeWidget::currentItemChanged, this, [this] { organizationChosen(); });
}

void TPartyMemberChange::buildChangePage()
{
    auto* page = new QWidget(m_pages);
    auto* form = new QFormLayout(page);
    lblPerson = new QLabel(page);
    lblPerson->setObjectName(QStringLiteral("lblPerson"));
    form->addRow(lblPerson);
    edtDate = new QLineEdit(page);
    edtDate->setObjectName(QStringLiteral("edtDate"));
    edtDate->setMaxLength(8);
    // The validator accepts up to eight digits, including partial input, so whether the date is
    // complete is left to MemberChangeRefusal in confirm().
    edtDate->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), edtDate));
    form->addRow(title(m_kind) + QStringLiteral("时间"), edtDate);
    // Each type's button carries its code as hint.
    m_types = new QButtonGroup(this);
    auto* types = new QVBoxLayout;
    for (const TMemberChangeType& t : MemberChangeTypes(m_kind)) {
        auto* b = new QRadioButton(t.Caption, page);
        // The tooltip is the only place the type's LeaveCode is kept; request() reads it back from
        // the checked button.
        b->setToolTip(t.LeaveCode);
        m_types->addButton(b);
        types->addWidget(b);
    }
    // Only Stop starts with its first type checked; for the other kinds no button is checked, and
    // LeaveCode stays empty until the user picks one.
    if (m_kind == TMemberChangeKind::Stop)
        m_types->buttons().first()->setChecked(true);
    form->addRow(QStringLiteral("类型"), types);
    // These three controls exist only for Leave; for other kinds they stay null, and request()
    // tests each before reading it.
    if (m_kind == TMemberChangeKind::Leave) {
        cbReason = new QComboBox(page);
        cbReason->setObjectName(QStringLiteral("cbReason"));
        fillCodes(
            cbReason, m_db,
            QStringLiteral("SELECT CODE, CODE_NAME FROM KZ43 WHERE CODE LIKE '2%' AND CODE <> '2' ORDER BY CODE"));
        form->addRow(QStringLiteral("出党原因"), cbReason);
        edtAuthority = new QLineEdit(page);
        edtAuthority->setObjectName(QStringLiteral("edtAuthority"));
        form->addRow(QStringLiteral("批准机关"), edtAuthority);
        cbLevel = new QComboBox(page);
        cbLevel->setObjectName(QStringLiteral("cbLevel"));
        fillCodes(cbLevel, m_db, QStringLiteral("SELECT CODE, CODE_NAME FROM KZ53 ORDER BY CODE"));
        form->addRow(QStringLiteral("批准机关级别"), cbLevel);
    }
    m_pages->addWidget(page);
}

void TPartyMemberChange::organizationChosen()
{
    // The list is cleared first, so a node without data leaves it empty.
    lstMembers->clear();
    if (const TNodeDataItem* node = tvOrg->CurrentNodeData())
        for (const auto& [key, name] : MemberChangeCandidates(m_db, node->Id)) {
            auto* item = new QListWidgetItem(name, lstMembers);
            // The person key rides in UserRole; next() reads it from the current item.
            item->setData(Qt::UserRole, key);
        }
}

void TPartyMemberChange::back()
{
    // A dialog opened for a given person never shows the choice page.
    if (m_personGiven)
        return;
    m_pages->setCurrentIndex(0);
    btnBack->setEnabled(false);
    btnNext->setEnabled(true);
    btnOk->setEnabled(false);
}

void TPartyMemberChange::next()
{
    const QListWidgetItem* chosen = lstMembers->currentItem();
    if (!chosen) {
        ShowInfo(this, MemberChangeMessages::ChooseMember);
        return;
    }
    showPerson(chosen->data(Qt::UserRole).toString());
}

void TPartyMemberChange::showPerson(const QString& key)
{
    m_person = ReadMemberChangePerson(m_db, key);
    lblPerson->setText(m_person.OrgName + QStringLiteral(":") + m_person.Name);
    // Today is filled in only when the field is empty, so a date typed before going back survives
    // the next call.
    if (edtDate->text().isEmpty())
        edtDate->setText(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    m_pages->setCurrentIndex(1);
    // Back stays disabled when the person was given, since there is no choice page to return to.
    btnBack->setEnabled(!m_personGiven);
    btnNext->setEnabled(false);
    btnOk->setEnabled(true);
}

TMemberChangeRequest TPartyMemberChange::request() const
{
    TMemberChangeRequest r;
    r.Kind = m_kind;
    r.PersonKey = m_person.Key;
    r.Date = edtDate->text();
    if (const QAbstractButton* type = m_types->checkedButton())
        r.LeaveCode = type->toolTip();
    if (cbReason)
        r.ReasonCode = cbReason->currentData().toString();
    if (edtAuthority)
        r.Authority = edtAuthority->text();
    if (cbLevel)
        r.AuthorityLevel = cbLevel->currentData().toString();
    return r;
}

void TPartyMemberChange::confirm()
{
    const TMemberChangeRequest r = request();
    // A non-empty refusal from MemberChangeRefusal stops before the question is asked and before
    // anything is saved.
    if (const QString refusal = MemberChangeRefusal(r, m_person); !refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return;
    }
    if (!AskConfirm(this, MemberChangeQuestion(m_kind, m_person.Name)))
        return;
    // On an EVarnelError the failure is shown and the dialog stays open with m_saved false; other
    // exceptions are not caught here.
    try {
        SaveMemberChange(m_db, r);
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    // m_saved is set before accept() so that Execute returns true.
    m_saved = true;
    ShowInfo(this, MemberChangeMessages::Saved);
    accept();
}
