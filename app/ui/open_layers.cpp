/*
 * Looks through the overlay host's direct children for a visible Overlay, or a visible Page that
 * is not closed, to tell whether a layer covers the home.
 */
#include "ui/open_layers.h"

#include "ui/overlay.h"
#include "ui/page.h"

#include <QWidget>

namespace keywell::ui {

bool hasOpenLayer(QWidget* host) {
    if (host == nullptr)
        return false;
    for (QWidget* child : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Skips hidden children, such as an overlay that has finished and hidden itself but is
        // still waiting for deleteLater.
        if (!child->isVisible())
            continue;
        if (qobject_cast<Overlay*>(child) != nullptr)
            return true;
        if (auto* page = qobject_cast<Page*>(child); page != nullptr && !page->isClosed())
            return true;
    }
    return false;
}

} // namespace keywell::ui
