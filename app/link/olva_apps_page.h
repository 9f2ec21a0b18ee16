#pragma once

#include "link/olva_update.h"
#include "ui/page.h"

#include <QCoroTask>
#include <optional>

class QVBoxLayout;

namespace keywell {

// The family page over the current page: the updates card (this app's offer, "Check again")
// and the family's apps by section. Redrawn when the registry or the language changes.
class OlvaAppsPage final : public ui::Page {
    Q_OBJECT
public:
    explicit OlvaAppsPage(QWidget* anchor);

    bool isChecking() const { return _checking; }
    QCoro::Task<void> _checkUpdates();

private:
    void _redraw();
    QWidget* _updatesCard();
    QWidget* _sectionHeader(const OlvaSection& section, int count);
    QWidget* _tile(const OlvaApp& app);

    QVBoxLayout* _list;
    QWidget* _content = nullptr;
    std::optional<OlvaUpdate> _selfUpdate;
    bool _checking = false;
};

} // namespace keywell
