/*
 * Converts between 1-based column numbers and letter addresses, and keeps a formula's element list
 * consistent. Every edit to the list goes back through NormalizeFetchElements. It fixes the
 * operators, allows one division, and rebuilds the brackets and the ISNEG/ISDIV flags.
 * FetchFormulaText then renders the normalized list.
 */
#include "client/report/fetch/FetchFormula.h"

#include <QRegularExpression>

QString FetchColumnLetters(int column)
{
    QString letters;
    // Builds a base-26 number with no zero digit. For example, 28 gives (27 % 26) = 1, which is
    // 'B', then n = 27 / 26 = 1, which is 'A', so the result is "AB". A column of 0 or less gives
    // an empty string.
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString FetchCellAddress(int column, int row) { return FetchColumnLetters(column) + QString::number(row); }

std::optional<TFetchCell> ParseFetchCell(const QString& address)
{
    // Accepts 1 to 4 letters and a row from 1 to 9999999 with no leading zero. The input is
    // trimmed and upper-cased first, so " b3" parses as column 2, row 3.
    static const QRegularExpression pattern(QStringLiteral("^([A-Z]{1,4})([1-9][0-9]{0,6})$"));
    const auto m = pattern.match(address.trimmed().toUpper());
    if (!m.hasMatch())
        return std::nullopt;
    TFetchCell cell;
    for (QChar c : m.captured(1))
        cell.column = cell.column * 26 + (c.unicode() - u'A' + 1);
    cell.row = m.captured(2).toInt();
    return cell;
}

void NormalizeFetchElements(QList<TFetchElement>& elements)
{
    const qsizetype n = elements.size();
    qsizetype division = -1;
    // First pass: the last element loses its operator and empty operators become "＋". Only the
    // first "／" is kept, later ones become "＋", and brackets are cleared so they can be rebuilt.
    for (qsizetype i = 0; i < n; ++i) {
        TFetchElement& e = elements[i];
        if (i == n - 1)
            e.relate.clear();
        else if (e.relate.isEmpty())
            e.relate = kFetchPlus;
        e.leftBrack.clear();
        e.rightBrack.clear();
        if (e.relate == kFetchDivide && division < 0)
            division = i;
        else if (e.relate == kFetchDivide)
            e.relate = kFetchPlus;
    }
    // This runs after all operators are settled, because isNeg reads the previous element's final
    // operator.
    for (qsizetype i = 0; i < n; ++i) {
        elements[i].isNeg = i > 0 && elements[i - 1].relate == kFetchMinus;
        elements[i].isDiv = division >= 0 && i > division;
    }
    // For example, with four elements and the "／" on element 1, "(" goes on element 0, ")" on
    // element 1, "(" on element 2 and ")" on element 3.
    if (division >= 0) {
        elements[0].leftBrack = QStringLiteral("(");
        elements[division].rightBrack = QStringLiteral(")");
        if (division + 1 < n) {
            elements[division + 1].leftBrack = QStringLiteral("(");
            elements[n - 1].rightBrack = QStringLiteral(")");
        }
    }
}

void SetFetchOperator(QList<TFetchElement>& elements, int index, const QString& op)
{
    if (index < 0 || index >= elements.size())
        return;
    // Existing divisions are cleared first, because normalization keeps the earliest "／" and would
    // otherwise drop the new one.
    if (op == kFetchDivide)
        for (TFetchElement& e : elements)
            if (e.relate == kFetchDivide)
                e.relate = kFetchPlus;
    elements[index].relate = op;
    NormalizeFetchElements(elements);
}

QString FetchFormulaText(const QList<TFetchElement>& elements)
{
    QString text;
    for (const TFetchElement& e : elements)
        text += e.leftBrack + e.timeName + QLatin1Char('.') + e.rptName + QLatin1Char('.') + e.rowCol + QLatin1Char('.')
            + e.rightBrack + e.relate;
    return text;
}
