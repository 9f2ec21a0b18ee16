#pragma once

#include <QWidget>

namespace keywell::ui {

// One emoji shown as a picture (see emojiPicture): a label would shape it again, decoding its
// colour bitmap, each time its size is asked for.
class EmojiView final : public QWidget {
    Q_OBJECT
public:
    EmojiView(const QString& emoji, int pixelSize, QWidget* parent = nullptr);

    QString emoji() const { return _emoji; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _emoji;
    int _pixelSize;
};

} // namespace keywell::ui
