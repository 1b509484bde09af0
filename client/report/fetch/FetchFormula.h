#pragma once
// An analysis item's formula: a row of elements, each a cell of a
// statistical sub-table in a period, joined by "＋", "－" or at most one "／".

#include <QList>
#include <QString>

#include <optional>

inline const QString kFetchPlus = QStringLiteral("＋");
inline const QString kFetchMinus = QStringLiteral("－");
inline const QString kFetchDivide = QStringLiteral("／");
inline const QString kFetchCurrentPeriod = QStringLiteral("当前报告期（默认）");

struct TFetchElement {
    QString leftBrack;
    QString rightBrack;
    QString rptId; // the sub-table
    QString rptName;
    QString rowCol; // cell address, "B3"
    QString timeName; // the period's name
    QString timeBegin;
    QString timeEnd;
    bool customTime = false; // a named period rather than the current one
    QString relate; // operator to the next element; empty after the last
    bool isNeg = false; // follows a "－"
    bool isDiv = false; // after the "／"

    bool operator==(const TFetchElement&) const = default;
};

// Spreadsheet column letters of a 1-based column: A..Z, AA, AB, ...
QString FetchColumnLetters(int column);
QString FetchCellAddress(int column, int row);
struct TFetchCell {
    int column = 0;
    int row = 0;
    bool operator==(const TFetchCell&) const = default;
};
// The column and row of an address; nullopt for a text that is none.
std::optional<TFetchCell> ParseFetchCell(const QString& address);

// Renumbers nothing (the order is the list's); gives every element but the
// last "＋" when it has no operator, takes the last one's, sets the brackets
// around the two sides of a "／", and ISNEG / ISDIV.
void NormalizeFetchElements(QList<TFetchElement>& elements);
// Sets the element's operator ("／" turns an earlier "／" into "＋", so there
// is at most one division) and normalizes.
void SetFetchOperator(QList<TFetchElement>& elements, int index, const QString& op);
// The readable text: per element its left bracket, period, ".", sub-table,
// ".", address, ".", right bracket and operator.
QString FetchFormulaText(const QList<TFetchElement>& elements);
