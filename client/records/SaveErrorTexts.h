#pragma once
// What record lists and registration cards say when the database refuses a
// save: a duplicate entry, a required item left empty, or (lists) a row
// another user changed meanwhile. Anything else is left to the application's
// handler ("" returned).

#include <QString>

#include <exception>

QString RecordListSaveErrorText(const std::exception& error);
QString RegCardSaveErrorText(const std::exception& error);
