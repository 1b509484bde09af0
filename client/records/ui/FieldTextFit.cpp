#include "client/records/ui/FieldTextFit.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QVariant>

namespace {

constexpr const char* kOwnFont = "varnelOwnFont";
// QLineEdit keeps this many pixels free on each side of its text, besides
// its frame and text margins.
constexpr int kInnerMargin = 2;

} // namespace

void FitFieldText(QLineEdit* edit)
{
    if (!edit->property(kOwnFont).isValid())
        edit->setProperty(kOwnFont, QVariant::fromValue(edit->font()));
    const QFont own = edit->property(kOwnFont).value<QFont>();
    const QString text = edit->text();
    const QMargins margins = edit->textMargins();
    const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    const qreal room = edit->width() - 2 * frame - 2 * kInnerMargin - margins.left() - margins.right() - 1;
    QFont font = own;
    if (!text.isEmpty() && room > 0) {
        // A font in points shrinks by half points, one in pixels by pixels.
        const bool points = own.pointSizeF() > 0;
        const auto smaller = [&] {
            if (points && font.pointSizeF() - 0.5 >= kSmallestFieldPoints) {
                font.setPointSizeF(font.pointSizeF() - 0.5);
                return true;
            }
            if (!points && font.pixelSize() - 1 >= kSmallestFieldPixels) {
                font.setPixelSize(font.pixelSize() - 1);
                return true;
            }
            return false;
        };
        while (QFontMetricsF(font).horizontalAdvance(text) > room && smaller()) { }
    }
    if (edit->font() != font)
        edit->setFont(font);
}

void KeepFieldTextFitted(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { FitFieldText(edit); });
}
