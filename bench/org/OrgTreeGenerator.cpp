/*
 * Builds the whole tree in memory as three COPY text buffers: organizations, members, and
 * member-to-organization links. It then streams them into D01, A01 and C03 within one transaction.
 * addOrg writes one organization row followed by its members, so rows follow creation order: the
 * top, then each branch followed by its descendants breadth-first. Sibling section codes start at
 * "001" and advance through NextOrgSection.
 */
#include "bench/org/OrgTreeGenerator.h"

#include "client/org/OrgCode.h"
#include "common/database/PgConnection.h"

#include <QByteArray>
#include <QQueue>
#include <QStringList>
#include <QUuid>

namespace {

constexpr int kChildrenPerOrg = 10;

// Values are escaped, joined by tabs and ended with a newline, in the column order named by the
// matching COPY statement.
void appendRow(QByteArray& data, const QStringList& values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            data += '\t';
        data += TPgConnection::copyEscape(values.at(i), false);
    }
    data += '\n';
}

} // namespace

int GenerateOrgTree(TPgConnection& conn, const TOrgTreeShape& shape)
{
    QByteArray orgs, persons, relations;
    int written = 0, personNo = 0;
    // The written counter doubles as SORTID, so sort ids run from 1 to N in creation order. Only
    // the parentless top row gets "111" in the fourth column; every other row gets "631".
    auto addOrg = [&](const QString& code, const QString& parent) {
        appendRow(orgs,
                  {code, parent, QStringLiteral("党组织") + code,
                   parent.isEmpty() ? QStringLiteral("111") : QStringLiteral("631"), QString::number(++written)});
        for (int p = 0; p < shape.personsPerOrg; ++p) {
            // The same generated key is used for the A01 row and its C03 link.
            const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            appendRow(persons, {key, QStringLiteral("人员%1").arg(++personNo), QStringLiteral("5"), code});
            appendRow(relations, {key, code});
        }
    };

    const QString top = QStringLiteral("001");
    addOrg(top, QString());
    QString branchSection = QStringLiteral("001");
    for (int b = 0; b < shape.branches; ++b, branchSection = NextOrgSection(branchSection)) {
        const QString branch = top + u'.' + branchSection;
        addOrg(branch, top);
        // The branch itself counts as one organization. With a branchSize of 1000, the branch gets
        // 10 children and 100 grandchildren, and the remaining 889 organizations fill part of the
        // next level.
        int inBranch = 1;
        QQueue<QString> parents;
        parents.enqueue(branch);
        while (inBranch < shape.branchSize && !parents.isEmpty()) {
            const QString parent = parents.dequeue();
            QString section = QStringLiteral("001");
            for (int c = 0; c < kChildrenPerOrg && inBranch < shape.branchSize;
                 ++c, section = NextOrgSection(section)) {
                const QString child = parent + u'.' + section;
                addOrg(child, parent);
                parents.enqueue(child);
                ++inBranch;
            }
        }
    }

    conn.execScript(QStringLiteral("BEGIN"));
    conn.copyIn(QStringLiteral("COPY D01 (D0107, D0127, D0101, D0121, SORTID) FROM STDIN"), orgs);
    // With zero members per organization, both member buffers stay empty and their COPY statements
    // are skipped.
    if (!persons.isEmpty()) {
        conn.copyIn(QStringLiteral("COPY A01 (A0000, A0101, A0159, A0160) FROM STDIN"), persons);
        conn.copyIn(QStringLiteral("COPY C03 (A0000, C0301) FROM STDIN"), relations);
    }
    // ANALYZE runs after the commit, so later queries are planned with statistics that include the
    // new rows.
    conn.execScript(QStringLiteral("COMMIT; ANALYZE"));
    return written;
}
