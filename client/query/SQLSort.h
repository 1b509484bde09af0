#pragma once
// One ORDER BY entry of a query.

#include <QString>

#include <memory>

class TDBField;
class TSQLField;

class TSQLSort {
public:
    explicit TSQLSort(std::shared_ptr<TSQLField> field, bool descending = false);
    explicit TSQLSort(TDBField* item, bool descending = false);

    // The column without alias + " DESC " or " ASC ".
    QString GetSQL() const;

    std::shared_ptr<TSQLField> SQLField;
    bool Descending = false;
};
