#pragma once

#include "ui/row_button.h"

#include <QTextLayout>
#include <array>

namespace keywell {

// One family app on the apps page, as a single painted row: its emoji, its name over its
// description (both wrapped to the width), and the "opens outside" mark. Painted rather than
// built from labels: the page lists every app of the family, and a row of labels costs several
// widgets, their styling and repeated text shaping each.
class OlvaAppTile final : public ui::RowButton {
    Q_OBJECT
public:
    OlvaAppTile(const QString& emoji, const QString& name, const QString& about,
                QWidget* parent = nullptr);

    QString name() const { return _name.text(); }
    QString about() const { return _about.text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The texts in the row's font (its pixel sizes and weights); shaped again at the next layout.
    void takeFont();
    // Lays the texts out for the row's width, unless they already are.
    void layOut(int width) const;
    QRectF textBox(int width) const;
    static int rowHeight(qreal textHeight);

    QString _emoji;
    mutable QTextLayout _name;
    mutable QTextLayout _about;
    mutable int _laidOutWidth = -1;
    mutable qreal _textHeight = 0;
    // Row heights found for the last few widths.
    struct Known {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Known, 4> _known;
    mutable std::size_t _next = 0;
};

} // namespace keywell
