#pragma once

#include <QWidget>

namespace keywell::host {

// The one top-level window. The app fills its content area; the window stays hidden until the
// app reports its first frame.
class HostWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int originX = 10;
    static constexpr int originY = 10;
    static constexpr int logicalWidth = 1280;
    static constexpr int logicalHeight = 720;

    HostWindow();
    ~HostWindow() override;

    QWidget* content() const { return _content; }

private:
    QWidget* _content;
};

} // namespace keywell::host
