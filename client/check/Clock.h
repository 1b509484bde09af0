#pragma once
// Where the save-time rules take "today" from, so that the rules about the
// current year and about dates after today can be checked on any day.

#include <QDate>

class TClock {
public:
    virtual ~TClock() = default;
    virtual QDate Today() const { return QDate::currentDate(); }
};

class TFixedClock : public TClock {
public:
    explicit TFixedClock(QDate today) : m_today(today) { }
    QDate Today() const override { return m_today; }

private:
    QDate m_today;
};

// The computer's own date.
const TClock& SystemClock();
