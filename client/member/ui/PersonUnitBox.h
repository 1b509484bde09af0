#pragma once
// The drop-down of a person's unit (A0162): nothing can be typed into it,
// and it learns its entries (the units of the person's organization) just
// before it opens.

#include <QComboBox>

#include <functional>

class TPersonUnitBox : public QComboBox {
public:
    explicit TPersonUnitBox(QWidget* parent = nullptr) : QComboBox(parent) { setEditable(false); }
    std::function<void()> BeforePopup;
    void showPopup() override
    {
        if (BeforePopup)
            BeforePopup();
        QComboBox::showPopup();
    }
};
