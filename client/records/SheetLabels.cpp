#include "client/records/SheetLabels.h"

#include <QStringList>

namespace {

// Labels whose captions bring their own spacing: it is removed first and the
// label broken where a long label breaks.
const QStringList kOwnBreaks{"D0123", "D0144", "A0181", "A0144", "A0193", "C0221", "C0257", "C0904",
                             "C0911", "C0912", "C0914", "C0915", "C0917", "C1201", "C1251", "C6213"};
constexpr int kLineLength = 6; // characters of one label line

} // namespace

QString FormatSheetLabel(const QString& item, const QString& caption, const QString& businessName)
{
    const QString name = item.trimmed().toUpper();
    QString text = caption.trimmed();
    if (name == QLatin1String("A0162"))
        text = businessName == QLatin1String("PartyMember") ? QStringLiteral("组织关系所在单位")
                                                            : QStringLiteral("关系所在单位");
    if (kOwnBreaks.contains(name)) {
        text.remove(u' ');
        text.remove(u'\n');
        text.remove(u'\r');
    }
    if (text.size() == 2)
        return text.at(0) + QStringLiteral("    ") + text.at(1);
    if (text.size() == 3)
        return text.at(0) + QStringLiteral(" ") + text.at(1) + QStringLiteral(" ") + text.at(2);
    if (text.size() > kLineLength && !text.contains(u'\n')) {
        const int cut = (text.size() + 1) / 2;
        return text.left(cut) + u'\n' + text.mid(cut);
    }
    return text;
}
