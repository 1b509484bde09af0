/*
 * Builds the shared state each organization window test runs against. The constructor makes a test
 * database, sends message boxes to a recorder that answers from a queue, and empties both static
 * lists. It then loads the global structures from that database and logs a user in. The destructor
 * clears the user and the structures before dropping the database they were loaded from.
 */
#include "tests/client/org/OrgWindowFixture.h"

#include "client/org/OrgReCode.h"
#include "client/records/OperationLog.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"

namespace {

// Records every text. A plain message, or a question asked when the queue is empty, counts as
// accepted; otherwise the front answer is taken, so answers are used up in order.
bool answer(const QString& text, bool isQuestion)
{
    TOrgWindowFixture::Messages() << text;
    if (!isQuestion || TOrgWindowFixture::Answers().isEmpty())
        return true;
    return TOrgWindowFixture::Answers().takeFirst();
}

} // namespace

QStringList& TOrgWindowFixture::Messages()
{
    static QStringList messages;
    return messages;
}

QList<bool>& TOrgWindowFixture::Answers()
{
    static QList<bool> answers;
    return answers;
}

TOrgWindowFixture::TOrgWindowFixture() : m_database(std::make_unique<TTestDatabase>())
{
    SetMessageBoxHook(&answer);
    Messages().clear();
    Answers().clear();
    CurrentStructure = TStructureDBManager(db()).LoadStructure();
    CurrentCustomStructure = TStructureDBManager(db()).LoadCustomStructure(CurrentStructure.get());
    SystemInfo().VersionType = TVersionType::vtSingle;
    ForgetNotedAction();
    Login();
}

TOrgWindowFixture::~TOrgWindowFixture()
{
    SystemInfo().CurrentUser = TUser();
    CurrentCustomStructure.reset();
    CurrentStructure.reset();
    m_database.reset();
}

void TOrgWindowFixture::Login(const QString& userLog)
{
    SystemInfo().CurrentUser = *TRightDBManager(db()).GetUserByLog(userLog);
    RefreshUserOrganization(db(), SystemInfo().CurrentUser);
}
